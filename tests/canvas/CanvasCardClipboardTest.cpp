/*
 * Copies cards into mime data and reads them back, to hold the clipboard code to what it may
 * write, offer and accept. On the way out, cards and a function that finds an asset's file go
 * through makeMimeData or writeCards; on the way in, the data goes through readCards, canPaste or
 * a CanvasState. The input cases build their data by hand, since canPaste accepts file URLs as
 * well as a card payload. The clipboard case uses the application's own clipboard and so needs a
 * running QGuiApplication.
 */
#include "canvas/board/CanvasCardClipboard.h"
#include "editor/CanvasCardsPayload.h"
#include "editor/CanvasState.h"
#include "model/JsonCoding.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// Has to equal the format name that readCards looks up; otherwise the one valid payload set by
// hand below would not be found.
const QString kPayloadType = QStringLiteral("studio.vorn.canvas-cards");

// Each call makes a fresh id and asset id, so a resolver can tell two cards of one kind apart. The
// size is fixed because a later case searches the encoded text for the width of 200.
CanvasCard clipboardCard(CardKind kind, double x, double y) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.assetID = QUuid::createUuid();
  card.kind = kind;
  card.worldPosition = {x, y};
  card.worldSize = {200, 150};
  return card;
}

// Nothing here creates a file at this path; the cases compare the URL or judge its extension.
QUrl mediaFile(const QString& name) { return QUrl::fromLocalFile(QStringLiteral("/tmp/media/") + name); }

// Resolves every asset to a file named after its card's kind; none for the assets listed as missing.
CanvasCardClipboard::AssetURLResolver resolverFor(const QList<CanvasCard>& cards, QList<QUuid> missing = {}) {
  // The lists are captured by value, because callers pass temporaries such as an empty list and
  // the function outlives them.
  return [cards, missing](const QUuid& assetID) -> std::optional<QUrl> {
    if (missing.contains(assetID)) return std::nullopt;
    for (const CanvasCard& card : cards) {
      if (card.assetID != assetID) continue;
      // A text card's asset resolves to the movie name too, so a copy that put files of text cards
      // into the URL list would show up as an extra clip.mov.
      return mediaFile(card.kind == CardKind::image ? QStringLiteral("still.png") : QStringLiteral("clip.mov"));
    }
    return std::nullopt;
  };
}

// The compact form has no spaces, which the text replacements in the hostile payloads depend on.
// Equal cards also give equal bytes, so payloads can be compared directly.
QByteArray payloadOf(const QJsonArray& cards) {
  return QJsonDocument(QJsonObject{{QStringLiteral("cards"), cards}}).toJson(QJsonDocument::Compact);
}

TEST(CanvasCardClipboard, ACopyWritesThePayloadAndTheMediaFilesInOrder) {
  const CanvasCard image = clipboardCard(CardKind::image, 0, 0);
  const CanvasCard text = clipboardCard(CardKind::text, 10, 0);
  const CanvasCard video = clipboardCard(CardKind::video, 20, 0);
  struct Case {
    const char* name;
    QList<CanvasCard> cards;
    QList<QUuid> missingAssets;
    QList<QUrl> urls;
    bool lazyImage;
  };
  const Case cases[] = {
      {"one image card", {image}, {}, {mediaFile("still.png")}, true},
      {"a text and a video card", {text, video}, {}, {mediaFile("clip.mov")}, false},
      {"assets without files", {image, video}, {image.assetID, video.assetID}, {}, false},
  };
  // The payload has to hold the cards of a case even where their files are missing; only the URLs
  // and the image formats depend on the resolver. The image formats are expected for the single
  // image card with a file.
  for (const Case& c : cases) {
    const auto data = CanvasCardClipboard::makeMimeData(c.cards, resolverFor(c.cards, c.missingAssets));
    ASSERT_NE(data, nullptr) << c.name;
    const std::optional<QList<CanvasCard>> read = CanvasCardsPayload::readCards(data.get());
    ASSERT_TRUE(read.has_value()) << c.name;
    EXPECT_EQ(*read, c.cards) << c.name;
    EXPECT_EQ(data->urls(), c.urls) << c.name;
    EXPECT_EQ(data->hasFormat(QStringLiteral("image/png")), c.lazyImage) << c.name;
    // Whether Qt can write TIFF depends on the image plugins installed, so the expectation is
    // taken from the writer at run time.
    const bool tiffWritable = QImageWriter::supportedImageFormats().contains(QByteArrayLiteral("tiff"));
    EXPECT_EQ(data->hasFormat(QStringLiteral("image/tiff")), c.lazyImage && tiffWritable) << c.name;
  }
  // With no cards the result is null, not an empty data object.
  EXPECT_EQ(CanvasCardClipboard::makeMimeData({}, resolverFor({})), nullptr);
}

TEST(CanvasCardClipboard, ImageDataIsMadeOnlyWhenAskedFor) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath(QStringLiteral("still.png"));
  CanvasCard image = clipboardCard(CardKind::image, 0, 0);
  const auto resolver = [&](const QUuid&) -> std::optional<QUrl> { return QUrl::fromLocalFile(path); };
  // The file does not exist yet at copy time: the copy must not read it.
  const auto data = CanvasCardClipboard::makeMimeData({image}, resolver);
  ASSERT_NE(data, nullptr);
  // The missing file gives empty bytes. That failure must not be remembered, as the same data
  // object is asked again below once the file exists.
  EXPECT_TRUE(data->data(QStringLiteral("image/png")).isEmpty());

  // The unequal sides, 4 and 3, make the decoded size a real check that this picture was read.
  QImage still(4, 3, QImage::Format_RGB32);
  still.fill(Qt::red);
  ASSERT_TRUE(still.save(path));
  const QByteArray png = data->data(QStringLiteral("image/png"));
  QBuffer buffer;
  buffer.setData(png);
  QImageReader reader(&buffer, "png");
  EXPECT_EQ(reader.read().size(), QSize(4, 3));
}

TEST(CanvasCardClipboard, WritingReplacesTheClipboardOnlyWithCards) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  // The clipboard takes ownership in setMimeData, so this object is not deleted here.
  auto* previous = new QMimeData;
  previous->setText(QStringLiteral("kept"));
  clipboard->setMimeData(previous);
  // An empty list returns false before the clipboard is touched, so the earlier text survives.
  EXPECT_FALSE(CanvasCardClipboard::writeCards({}, clipboard, resolverFor({})));
  EXPECT_EQ(clipboard->text(), QStringLiteral("kept"));

  const QList<CanvasCard> cards{clipboardCard(CardKind::video, 0, 0)};
  ASSERT_TRUE(CanvasCardClipboard::writeCards(cards, clipboard, resolverFor(cards)));
  EXPECT_EQ(CanvasCardsPayload::readCards(clipboard->mimeData()), cards);
  EXPECT_TRUE(CanvasCardClipboard::canPaste(clipboard->mimeData()));
}

// The positions are card centres at x 0 and 100, so the middle of the group is at 50. Moving that
// to the pointer at 500 adds 450, which gives 450 and 550; y goes from 0 to 500 for both.
TEST(CanvasCardClipboard, PastedCopiesKeepTheirLayoutAroundThePointer) {
  const QList<CanvasCard> cards{clipboardCard(CardKind::image, 0, 0), clipboardCard(CardKind::video, 100, 0)};
  const auto data = CanvasCardClipboard::makeMimeData(cards, resolverFor(cards));
  ASSERT_NE(data, nullptr);
  CanvasState state;
  state.cursorScreenPoint = QPointF(500, 500);
  ASSERT_TRUE(state.pasteFromPasteboard(data.get()));
  ASSERT_EQ(state.cards().size(), 2);
  EXPECT_EQ(state.cards().at(0).worldPosition, (WorldPoint{450, 500}));
  EXPECT_EQ(state.cards().at(1).worldPosition, (WorldPoint{550, 500}));
}

TEST(CanvasCardClipboard, PastableMediaFilesGoByTheLowerCaseExtension) {
  struct Case {
    const char* name;
    bool pastable;
  };
  const Case cases[] = {
      {"photo.JPG", true}, {"shot.png", true},   {"raw.nef", true},    {"raw.IIQ", true}, {"clip.mov", true},
      {"take.wav", true},  {"notes.txt", false}, {"readme.md", false}, {"README", false}, {"archive.zip", false},
  };
  for (const Case& c : cases) {
    // No such files exist, so the answer has to come from the name alone.
    EXPECT_EQ(CanvasCardClipboard::isPastableMediaFile(mediaFile(QString::fromLatin1(c.name))), c.pastable) << c.name;
  }
}

TEST(CanvasCardClipboard, WhatCanBePasted) {
  const QJsonArray oneCard{encodeJson(clipboardCard(CardKind::image, 0, 0))};
  struct Case {
    const char* name;
    // No value means the format is absent, which is a different case from a payload with an empty
    // card list.
    std::optional<QByteArray> payload;
    QList<QUrl> urls;
    QString text;
    bool pastable;
  };
  // A payload with a card is enough by itself. An empty or unreadable one counts as absent, and
  // the files decide; then one file of the wrong type, such as b.txt beside a.png, rules out the
  // whole list.
  const Case cases[] = {
      {"nothing", std::nullopt, {}, {}, false},
      {"text only", std::nullopt, {}, QStringLiteral("hello"), false},
      {"a card payload", payloadOf(oneCard), {}, {}, true},
      {"an empty payload falls back to files", payloadOf({}), {mediaFile("a.png")}, {}, true},
      {"an empty payload alone", payloadOf({}), {}, {}, false},
      {"a foreign payload falls back to files", QByteArrayLiteral("{\"cards\": 3}"), {mediaFile("a.png")}, {}, true},
      {"png and text file", std::nullopt, {mediaFile("a.png"), mediaFile("b.txt")}, {}, false},
      {"png and camera raw", std::nullopt, {mediaFile("a.png"), mediaFile("b.nef")}, {}, true},
  };
  for (const Case& c : cases) {
    QMimeData data;
    if (c.payload) data.setData(kPayloadType, *c.payload);
    if (!c.urls.isEmpty()) data.setUrls(c.urls);
    if (!c.text.isEmpty()) data.setText(c.text);
    EXPECT_EQ(CanvasCardClipboard::canPaste(&data), c.pastable) << c.name;
    // Only the payload with one card reads back. An absent payload compares unequal to it, and an
    // empty card list has to give no value rather than an empty list.
    EXPECT_EQ(CanvasCardsPayload::readCards(&data).has_value(), c.payload == payloadOf(oneCard)) << c.name;
  }
}

// The payload comes from other programs: a hostile one must not change the canvas nor offer a paste.
TEST(CanvasCardClipboard, HostilePayloadsAreRefusedWhole) {
  const QJsonObject good = encodeJson(clipboardCard(CardKind::image, 0, 0)).toObject();
  QJsonObject farAway = good;
  farAway[QStringLiteral("id")] = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // The sound card comes first, so a reader that kept the cards before the bad one would be
  // caught.
  QByteArray nonFinitePosition = payloadOf({good, farAway});
  // JSON has no infinity; a number past the double range is the way to write one.
  const QByteArray position =
      QJsonDocument(farAway.value(QStringLiteral("worldPosition")).toObject()).toJson(QJsonDocument::Compact);
  // Both cards encode the same position text, so the last match is the one in the second card.
  nonFinitePosition.replace(nonFinitePosition.lastIndexOf(position), position.size(),
                            QByteArrayLiteral("{\"x\":1e999,\"y\":0}"));
  QByteArray nonFiniteSize = payloadOf({good});
  nonFiniteSize.replace(QByteArrayLiteral("\"width\":200"), QByteArrayLiteral("\"width\":-1e400"));
  QJsonArray manyCards;
  // The loop includes the limit itself, which makes kMaximumCards + 1 cards.
  for (int i = 0; i <= CanvasCardsPayload::kMaximumCards; ++i) manyCards.append(good);
  QByteArray huge = payloadOf({good});
  // Spaces after the opening brace are valid JSON, so only the length is wrong here: the limit
  // plus the bytes of the original payload.
  huge.insert(1, QByteArray(CanvasCardsPayload::kMaximumBytes, ' '));

  struct Case {
    const char* name;
    QByteArray payload;
  };
  const Case cases[] = {
      {"non-finite position", nonFinitePosition},
      {"non-finite size", nonFiniteSize},
      {"too many cards", payloadOf(manyCards)},
      {"too many bytes", huge},
  };
  for (const Case& c : cases) {
    // A replacement that matched nothing would leave the sound payload in place; this stops the
    // case before it tests the wrong thing.
    ASSERT_NE(c.payload, payloadOf({good})) << c.name;
    QMimeData data;
    data.setData(kPayloadType, c.payload);
    CanvasState state;
    EXPECT_FALSE(CanvasCardsPayload::readCards(&data).has_value()) << c.name;
    EXPECT_FALSE(CanvasCardClipboard::canPaste(&data)) << c.name;
    EXPECT_FALSE(state.pasteFromPasteboard(&data)) << c.name;
    EXPECT_TRUE(state.cards().isEmpty()) << c.name;
  }
}

}  // namespace
}  // namespace vorn
