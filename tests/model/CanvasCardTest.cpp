/*
 * Pins down the rules of a canvas card: its default size, how it may be resized, when it may be
 * dragged to the timeline, and how it, its metadata and its drag payload survive JSON and MIME
 * data. Most cards are decoded from one minimal JSON text and then given a generation phase and
 * tags, so they pass through the same reader as stored ones. The last test covers the document
 * that holds the cards, which needs its card list but can do without the rest.
 */
#include "model/CanvasCard.h"
#include "model/CanvasCardDragPayload.h"
#include "model/CanvasDocument.h"

#include <QJsonObject>
#include <QMimeData>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using Phase = CanvasCard::CardMetadata::GenerationPhase;
using Reason = CanvasCard::TimelineDragIneligibilityReason;

const QString kId = QStringLiteral("CA000000-0000-4000-8000-000000000001");
const QString kAsset = QStringLiteral("A5000000-0000-4000-8000-000000000001");

// Leaves out modifiers and tagIDs so that their defaults come into play. The three texts go in
// through one arg call, which replaces all markers together and does not scan inserted text for
// further ones.
QByteArray minimalCard(const QString& kind) {
  return QStringLiteral(R"({"id": "%1", "assetID": "%2", "worldPosition": {"x": 1, "y": 2},
                            "worldSize": {"width": 3, "height": 4}, "kind": "%3", "label": "L", "metadata": {}})")
      .arg(kId, kAsset, kind)
      .toUtf8();
}

// The two tags are random and their order counts in comparisons, so cards from two calls are never
// equal. A test that compares cards must copy one.
CanvasCard card(CardKind kind, std::optional<Phase> phase = std::nullopt) {
  CanvasCard c = decodeJsonText<CanvasCard>(minimalCard(toStoredText(kind)));
  c.metadata.generationPhase = phase;
  c.tagIDs = {QUuid::createUuid(), QUuid::createUuid()};
  return c;
}

TEST(CanvasCardTest, DefaultSizesFollowTheMediaShape) {
  struct Case {
    std::optional<WorldSize> media;
    double width;
    double height;
  };
  // For measured media the height is that of the picture at the given width plus 48: 1920 by 1080
  // at 533.33 wide is 300 high, giving 348. That row, 4000 by 3000 and 2 by 1 keep the area of a
  // 400 by 400 square. The 3000 by 1000 row stops at 680 wide and the portrait rows at 460 high,
  // or 508 with the 48. A zero width has no usable ratio and gets the size for no media.
  const Case cases[] = {
      {std::nullopt, 400, 448},
      {WorldSize{1024, 1024}, 400, 448},
      {WorldSize{0, 100}, 400, 448},
      {WorldSize{1920, 1080}, 533.3333333333334, 348},
      {WorldSize{4000, 3000}, 461.88021535170066, 394.41016151377545},
      {WorldSize{2, 1}, 565.685424949238, 330.842712474619},
      {WorldSize{680, 280}, 680, 328},
      {WorldSize{3000, 1000}, 680, 274.6666666666667},
      {WorldSize{1080, 1920}, 258.75, 508},
      {WorldSize{258, 460}, 258, 508},
      {WorldSize{1000, 3000}, 153.33333333333334, 508},
      {WorldSize{1, 2000}, 0.46, 508},
  };
  for (const Case& c : cases) {
    for (CardKind kind : {CardKind::video, CardKind::image}) {
      const WorldSize size = CanvasCard::defaultWorldSize(kind, c.media);
      // The sizes come from divisions and roots, so they are compared with a tolerance instead of
      // exactly.
      EXPECT_NEAR(size.width, c.width, 1e-9);
      EXPECT_NEAR(size.height, c.height, 1e-9);
    }
  }
  // Media given to a text card does not shape it: 440 by 450 is nowhere near 16:9.
  EXPECT_EQ(CanvasCard::defaultWorldSize(CardKind::text, WorldSize{1920, 1080}), (WorldSize{440, 450}));
  EXPECT_EQ(CanvasCard::defaultWorldSize(CardKind::stickyNote), (WorldSize{306, 268}));
  EXPECT_EQ(CanvasCard::defaultWorldSize(CardKind::music), (WorldSize{440, 142}));
}

TEST(CanvasCardTest, ResizeConstraintByKind) {
  EXPECT_EQ(card(CardKind::image).resizeConstraint(), CanvasCard::ResizeConstraint::proportional);
  EXPECT_EQ(card(CardKind::video).resizeConstraint(), CanvasCard::ResizeConstraint::proportional);
  EXPECT_EQ(card(CardKind::audio).resizeConstraint(), CanvasCard::ResizeConstraint::horizontalOnly);
  EXPECT_EQ(card(CardKind::music).resizeConstraint(), CanvasCard::ResizeConstraint::horizontalOnly);
  EXPECT_EQ(card(CardKind::text).resizeConstraint(), CanvasCard::ResizeConstraint::free);
  EXPECT_EQ(card(CardKind::stickyNote).resizeConstraint(), CanvasCard::ResizeConstraint::free);
}

TEST(CanvasCardTest, TimelineEligibilityAndDragPayload) {
  struct Case {
    CanvasCard card;
    bool assetExists;
    std::optional<Reason> reason;
  };
  // Some rows meet two reasons at once to fix which one wins. A generating text card reports its
  // kind, and a generating video without an asset reports the generation. A completed phase blocks
  // nothing, so only the asset decides there.
  const Case cases[] = {
      {card(CardKind::text, Phase::generating(0)), true, Reason::unsupportedKind},
      {card(CardKind::stickyNote), true, Reason::unsupportedKind},
      {card(CardKind::video, Phase::generating(0.5)), false, Reason::generationInProgress},
      {card(CardKind::image, Phase::failed("no")), true, Reason::generationFailed},
      {card(CardKind::video), false, Reason::missingAsset},
      {card(CardKind::video), true, std::nullopt},
      {card(CardKind::audio, Phase::complete()), true, std::nullopt},
      {card(CardKind::audio, Phase::complete()), false, Reason::missingAsset},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.card.timelineDragIneligibilityReason(c.assetExists), c.reason);
    const std::optional<CanvasCardDragPayload> payload = c.card.timelineDragPayload(c.assetExists);
    // A payload exists exactly when there is no reason against the drag, so the two methods must
    // not drift apart.
    EXPECT_EQ(payload.has_value(), !c.reason.has_value());
    if (payload) {
      EXPECT_EQ(payload->cardID, c.card.id);
      EXPECT_EQ(payload->assetID, c.card.assetID);
      EXPECT_EQ(payload->kind, c.card.kind);
      EXPECT_EQ(payload->tagIDs, c.card.tagIDs);
    }
  }
  EXPECT_EQ(toStoredText(Reason::generationInProgress), "generationInProgress");
}

TEST(CanvasCardTest, MinimalCardReadsAndGainsItsDefaultListsWhenWritten) {
  const CanvasCard read = decodeJsonText<CanvasCard>(minimalCard("stickyNote"));
  EXPECT_EQ(read.kind, CardKind::stickyNote);
  EXPECT_TRUE(read.modifiers.isEmpty());
  EXPECT_EQ(read.metadata, CanvasCard::CardMetadata{});
  const QJsonObject written = encodeJson(read).toObject();
  EXPECT_EQ(written["modifiers"].toArray().size(), 0);
  // The input had no tagIDs; writing adds the list, and the card still reads back equal.
  EXPECT_TRUE(written["tagIDs"].isArray());
  EXPECT_EQ(written["metadata"].toObject(), QJsonObject());
  EXPECT_EQ(decodeJson<CanvasCard>(written), read);

  CanvasCard reordered = card(CardKind::video);
  CanvasCard original = reordered;
  std::swap(reordered.tagIDs[0], reordered.tagIDs[1]);
  EXPECT_NE(reordered, original);
}

TEST(CanvasCardTest, MetadataPhasesAndOptionalFields) {
  using Metadata = CanvasCard::CardMetadata;
  // The member name alone selects the phase. What complete holds is ignored, and so is an unknown
  // sibling next to generating.
  EXPECT_EQ(decodeJsonText<Metadata>(R"({"generationPhase": {"complete": {"x": 1}}})").generationPhase,
            Phase::complete());
  EXPECT_EQ(
      decodeJsonText<Metadata>(R"({"generationPhase": {"generating": {"progress": 0}, "other": 1}})").generationPhase,
      Phase::generating(0));
  EXPECT_NE(Phase::generating(0.5), Phase::generating(0.25));
  // Nulls read as unset, and unset members are not written back, so the object comes out empty.
  const Metadata nulls = decodeJsonText<Metadata>(R"({"prompt": null, "jobID": null})");
  EXPECT_EQ(nulls, Metadata{});
  EXPECT_EQ(encodeJson(nulls).toObject(), QJsonObject());

  Metadata a;
  // A whole number of seconds, 1700000000, is written as 2023-11-14T22:13:20Z without a fraction,
  // so nothing is lost on the way back.
  a.generationInspectorFirstOpenedAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
  EXPECT_NE(a, Metadata{});
  const QJsonObject written = encodeJson(a).toObject();
  EXPECT_EQ(written["generationInspectorFirstOpenedAt"].toString(), "2023-11-14T22:13:20Z");
  EXPECT_EQ(decodeJson<Metadata>(written), a);
  CanvasCard generated = card(CardKind::video, Phase::failed("busy"));
  generated.metadata = a;
  const CanvasCard reread = decodeJson<CanvasCard>(encodeJson(generated));
  EXPECT_EQ(reread, generated);
  // Equal cards must hash equally even when one was rebuilt from JSON.
  EXPECT_EQ(qHash(reread), qHash(generated));
}

TEST(CanvasCardDragPayloadTest, ReadsWithDefaultListsAndTravelsAsDragData) {
  const QByteArray text =
      QStringLiteral(R"({"cardID": "%1", "kind": "music", "assetID": "%2", "label": "x"})").arg(kId, kAsset).toUtf8();
  const CanvasCardDragPayload payload = CanvasCardDragPayload::decode(text);
  EXPECT_EQ(payload.kind, CardKind::music);
  EXPECT_TRUE(payload.modifiers.isEmpty());
  const QJsonObject written = encodeJson(payload).toObject();
  EXPECT_TRUE(written["modifiers"].isArray());
  EXPECT_TRUE(written["tagIDs"].isArray());

  QMimeData mime;
  payload.writeTo(mime);
  EXPECT_TRUE(mime.hasFormat("studio.vorn.canvascard"));
  EXPECT_EQ(CanvasCardDragPayload::readFrom(mime), payload);

  QMimeData broken;
  // The format is present but the content does not decode. Reading then gives an empty result, the
  // same as for data without the format, so a drop target need not catch anything here.
  broken.setData(CanvasCardDragPayload::contentType(), R"({"cardID": "x"})");
  EXPECT_FALSE(CanvasCardDragPayload::readFrom(broken));
  EXPECT_FALSE(CanvasCardDragPayload::readFrom(QMimeData()));

  CanvasCardDragPayload reordered = payload;
  // Tag order counts in the payload as it does in the card.
  reordered.tagIDs = {QUuid::createUuid(), QUuid::createUuid()};
  CanvasCardDragPayload swapped = reordered;
  std::swap(swapped.tagIDs[0], swapped.tagIDs[1]);
  EXPECT_NE(reordered, swapped);
}

TEST(CanvasDocumentTest, CardsAloneMakeAnEmptyCanvas) {
  // Null for the viewport or the strokes reads like a default document.
  const CanvasDocument document =
      decodeJsonText<CanvasDocument>(R"({"cards": [], "savedViewport": null, "strokes": null})");
  EXPECT_EQ(document, CanvasDocument{});
  const QJsonObject written = encodeJson(document).toObject();
  // The lists are written even when empty, while an unset viewport is left out.
  EXPECT_EQ(written.keys(), (QStringList{"cards", "planningArrows", "regionBoards", "strokes"}));
  EXPECT_THROW(decodeJsonText<CanvasDocument>(R"({"strokes": []})"), JsonDecodingError);
  // A viewport with only its offsets is refused, not filled in with defaults.
  EXPECT_THROW(decodeJsonText<CanvasDocument>(R"({"cards": [], "savedViewport": {"offsetX": 0, "offsetY": 0}})"),
               JsonDecodingError);
}

}  // namespace
}  // namespace vorn
