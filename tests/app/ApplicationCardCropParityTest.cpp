// A cropped, turned and mirrored image card: what the canvas draws for the card is what its still export writes.

#include "ApplicationEditorFixture.h"
#include "canvas/cards/CardMediaPicture.h"
#include "editor/CanvasState.h"
#include "editor/EditorExport.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"
#include "editor/view/EditorView.h"
#include "export/options/ExportPreviewParts.h"
#include "mediasupport/PictureDifference.h"
#include "model/CanvasCardDragPayload.h"
#include "render/export/ExportOptions.h"
#include "render/export/ExportScope.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>

namespace vorn {
namespace {

using test::ApplicationEditorFixture;

// A 16:9 picture, as a phone or camera still: red top left, green top right, blue bottom left, yellow bottom right.
constexpr int kCardPictureWidth = 128;
constexpr int kCardPictureHeight = 72;

QImage cardQuadrantPicture() {
  QImage picture(kCardPictureWidth, kCardPictureHeight, QImage::Format_RGB32);
  for (int y = 0; y < kCardPictureHeight; ++y)
    for (int x = 0; x < kCardPictureWidth; ++x) {
      const bool right = x >= kCardPictureWidth / 2, bottom = y >= kCardPictureHeight / 2;
      picture.setPixelColor(
          x, y,
          bottom ? (right ? QColor(Qt::yellow) : QColor(Qt::blue)) : (right ? QColor(Qt::green) : QColor(Qt::red)));
    }
  return picture;
}

// The colours at the centres of the four quadrants: top left, top right, bottom left, bottom right.
std::array<QRgb, 4> quadrantCentres(const QImage& image) {
  const int w = image.width(), h = image.height();
  return {image.pixel(w / 4, h / 4), image.pixel(3 * w / 4, h / 4), image.pixel(w / 4, 3 * h / 4),
          image.pixel(3 * w / 4, 3 * h / 4)};
}

bool sameColour(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= 24 && std::abs(qGreen(a) - qGreen(b)) <= 24 &&
         std::abs(qBlue(a) - qBlue(b)) <= 24;
}

std::string colourText(QRgb c) {
  return std::to_string(qRed(c)) + "," + std::to_string(qGreen(c)) + "," + std::to_string(qBlue(c));
}

struct CardCrop {
  CodableRect crop;
  int steps = 0;
  bool flipHorizontal = false;
  bool flipVertical = false;
  double straighten = 0;
};

Modifier cardCropModifier(const CardCrop& c) {
  Modifier modifier;
  modifier.id = QUuid::createUuid();
  modifier.kindID = QStringLiteral("image.croprotate");
  modifier.isEnabled = true;
  modifier.parameters.setValue(QStringLiteral("cropRect"), ModifierValue::makeRect(c.crop));
  modifier.parameters.setValue(QStringLiteral("orientationSteps"), ModifierValue::makeInt(c.steps));
  modifier.parameters.setValue(QStringLiteral("flipHorizontal"), ModifierValue::makeBool(c.flipHorizontal));
  modifier.parameters.setValue(QStringLiteral("flipVertical"), ModifierValue::makeBool(c.flipVertical));
  modifier.parameters.setValue(QStringLiteral("rotationDegrees"), ModifierValue::makeDouble(c.straighten));
  return modifier;
}

class ApplicationCardCropParity : public ApplicationEditorFixture {
 protected:
  // The editor opened on a canvas holding one image card per case, all of the same picture.
  void openCards(const QList<CardCrop>& crops) {
    Project made = project(QStringLiteral("Card crops"), {Track::TrackType::video});
    picture = cardQuadrantPicture();
    const Asset still = imageAsset(QStringLiteral("quadrants"), picture);
    made.assets = {still};
    for (int i = 0; i < crops.size(); ++i) {
      CanvasCard card = cardOf(still, CardKind::image, 400.0 * (i % 6), 300.0 * (i / 6));
      card.modifiers = {cardCropModifier(crops[i])};
      made.canvas.cards.append(card);
      cardIDs.append(card.id);
    }
    ASSERT_NE(open(made), nullptr);
  }

  // The card's picture as the canvas draws it, in a frame of the export's size over the export's black.
  QImage drawnCard(const QUuid& id) {
    const std::optional<CanvasCard> card = editor()->canvasState().card(id);
    EXPECT_TRUE(card.has_value());
    if (!card) return {};
    QImage drawn(kCardPictureWidth, kCardPictureHeight, QImage::Format_RGB32);
    drawn.fill(Qt::black);
    QPainter painter(&drawn);
    paintCardPicture(painter, QRectF(0, 0, kCardPictureWidth, kCardPictureHeight), picture, card->modifiers,
                     QStringLiteral("photo"), 22, QColor(Qt::gray), true);
    painter.end();
    return drawn;
  }

  // The card's still export, as the export dialog prepares it for the card, at the card's native size.
  QImage exportedCard(const QUuid& id) {
    editor()->exports().requestExportDialog(ExportScope::canvasCard(id));
    EXPECT_TRUE(editor()->exports().pendingExportOptions().has_value());
    if (!editor()->exports().pendingExportOptions()) return {};
    ExportOptions options = *editor()->exports().pendingExportOptions();
    EXPECT_EQ(options.outputType, ExportOutputType::image);
    options.useNativeAssetSize = true;
    options.image.includeAlpha = false;
    QDir().mkpath(home.path("out"));
    const QString path = home.path(QStringLiteral("out/card-%1.png").arg(id.toString(QUuid::WithoutBraces)));
    editor()->exports().beginExport(QUrl::fromLocalFile(path), options);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !editor()->exports().exportState().isRunning(); }, 60000));
    EXPECT_EQ(editor()->exports().exportState().kind, EditorExport::ExportState::Kind::finished)
        << editor()->exports().exportState().message.toStdString();
    return QImage(path).convertToFormat(QImage::Format_RGB32);
  }

  QImage picture;
  QList<QUuid> cardIDs;
};

// The case a person met: half the picture kept, a quarter turn and a mirror. The export used to leave the crop where
// it lay in the frame (red, black, green, black) while the card filled itself with it (black, red, black, green).
TEST_F(ApplicationCardCropParity, AHalfCropTurnedAndMirroredFillsTheCardAndItsExportAlike) {
  openCards({CardCrop{{0, 0, 0.5, 1}, 1, true}});
  const QImage drawn = drawnCard(cardIDs[0]);
  const QImage exported = exportedCard(cardIDs[0]);
  ASSERT_EQ(exported.size(), QSize(kCardPictureWidth, kCardPictureHeight));
  const std::array<QRgb, 4> expected = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 0, 0), qRgb(0, 255, 0)};
  const std::array<QRgb, 4> onCard = quadrantCentres(drawn), inExport = quadrantCentres(exported);
  for (int q = 0; q < 4; ++q) {
    EXPECT_TRUE(sameColour(onCard[q], expected[q])) << "card quadrant " << q << ": " << colourText(onCard[q]);
    EXPECT_TRUE(sameColour(inExport[q], expected[q])) << "export quadrant " << q << ": " << colourText(inExport[q]);
  }
}

// Crops in every part of the picture, every quarter turn and both mirrors: the card and its export agree at the
// quadrant centres and over the whole picture.
TEST_F(ApplicationCardCropParity, EveryCropTurnAndMirrorDrawsTheCardAsItsExportWritesIt) {
  QList<CardCrop> crops;
  for (const CodableRect crop :
       {CodableRect{0, 0, 0.5, 1}, CodableRect{0.25, 0.25, 0.5, 0.5}, CodableRect{0.1, 0.5, 0.6, 0.4}})
    for (const int steps : {0, 1, 2, -1})
      for (const bool flip : {false, true}) crops.append(CardCrop{crop, steps, flip});
  crops.append(CardCrop{{0.5, 0, 0.5, 0.75}, 1, false, true});
  crops.append(CardCrop{{0.2, 0.1, 0.7, 0.8}, 0, false, false, 8});
  openCards(crops);
  for (int i = 0; i < crops.size(); ++i) {
    const CardCrop& c = crops[i];
    SCOPED_TRACE(testing::Message() << "crop " << c.crop.x << "," << c.crop.y << "," << c.crop.width << ","
                                    << c.crop.height << " steps " << c.steps << " flips " << c.flipHorizontal
                                    << c.flipVertical << " straighten " << c.straighten);
    const QImage drawn = drawnCard(cardIDs[i]);
    const QImage exported = exportedCard(cardIDs[i]);
    ASSERT_EQ(exported.size(), drawn.size());
    const std::array<QRgb, 4> onCard = quadrantCentres(drawn), inExport = quadrantCentres(exported);
    for (int q = 0; q < 4; ++q)
      EXPECT_TRUE(sameColour(onCard[q], inExport[q]))
          << "quadrant " << q << ": card " << colourText(onCard[q]) << " export " << colourText(inExport[q]);
    const double psnr = test::picturePSNR(drawn, exported);
    RecordProperty(QStringLiteral("psnr_%1").arg(i).toStdString(), QString::number(psnr).toStdString());
    // Flat quadrants differ only along their edges, where the card's painter and the render kernel resample apart.
    EXPECT_GE(psnr, 30) << psnr;
  }
}

// The export screen of a cropped, turned and mirrored card previews the still it is about to write, not the
// picture as it lies on disk.
TEST_F(ApplicationCardCropParity, TheExportScreenPreviewsTheCroppedStillItWrites) {
  openCards({CardCrop{{0, 0, 0.5, 1}, 1, true}});
  editor()->exports().requestExportDialog(ExportScope::canvasCard(cardIDs[0]));
  ExportCardPreview* preview = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        preview = view->findChild<ExportCardPreview*>(QStringLiteral("editor.export.preview.card"));
        return preview && preview->isVisible() && preview->placeholderSymbol().isEmpty() && !preview->size().isEmpty();
      },
      20000))
      << "the export screen never showed the card's still";
  const QImage previewed = preview->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QImage written = exportedCard(cardIDs[0]);
  ASSERT_FALSE(written.isNull());
  // The preview frame has the shape of the output, so its picture scaled to the still's size is the still.
  const QImage scaled = previewed.scaled(written.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const std::array<QRgb, 4> expected = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 0, 0), qRgb(0, 255, 0)};
  const std::array<QRgb, 4> shown = quadrantCentres(scaled), inStill = quadrantCentres(written);
  for (int q = 0; q < 4; ++q) {
    EXPECT_TRUE(sameColour(inStill[q], expected[q])) << "still quadrant " << q << ": " << colourText(inStill[q]);
    EXPECT_TRUE(sameColour(shown[q], inStill[q]))
        << "quadrant " << q << ": preview " << colourText(shown[q]) << " still " << colourText(inStill[q]);
  }
}

// The same card dropped on the timeline is a new clip placed the way the card shows itself: the timeline's still of
// the clip writes the card's own still export, turned, mirrored and with its crop filling the frame.
TEST_F(ApplicationCardCropParity, ACardDroppedOnTheTimelineExportsTheCardsPicture) {
  openCards({CardCrop{{0, 0, 0.5, 1}, 1, true}, CardCrop{{0.25, 0.25, 0.5, 0.5}, 2, false, true}});
  for (const QUuid& id : cardIDs) {
    SCOPED_TRACE(id.toString().toStdString());
    const QImage card = exportedCard(id);
    const std::optional<CanvasCard> shown = editor()->canvasState().card(id);
    ASSERT_TRUE(shown.has_value());
    CanvasCardDragPayload payload;
    payload.cardID = shown->id;
    payload.kind = shown->kind;
    payload.assetID = shown->assetID;
    payload.label = shown->label;
    payload.modifiers = shown->modifiers;
    ASSERT_TRUE(editor()->dropCanvasCard(payload, std::nullopt, 0).has_value());
    editor()->timelineState().pause();
    editor()->timelineState().seek(0, false);

    // The timeline's own still, not the card's export asked for above.
    editor()->exports().requestExportDialog(ExportScope::project());
    ExportOptions options(editor()->fullProject().resolution, ExportRange{});
    options.outputType = ExportOutputType::image;
    options.image.format = ExportImageFormat::png;
    options.image.includeAlpha = false;
    options.playheadTime = 0;
    options.useNativeAssetSize = true;
    options.nativeAssetSize = QSizeF(kCardPictureWidth, kCardPictureHeight);
    const QString path = home.path(QStringLiteral("out/timeline-%1.png").arg(id.toString(QUuid::WithoutBraces)));
    editor()->exports().beginExport(QUrl::fromLocalFile(path), options);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor()->exports().exportState().isRunning(); }, 60000));
    ASSERT_EQ(editor()->exports().exportState().kind, EditorExport::ExportState::Kind::finished)
        << editor()->exports().exportState().message.toStdString();
    const QImage timeline = QImage(path).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(timeline.size(), card.size());
    const std::array<QRgb, 4> fromCard = quadrantCentres(card), fromTimeline = quadrantCentres(timeline);
    for (int q = 0; q < 4; ++q)
      EXPECT_TRUE(sameColour(fromCard[q], fromTimeline[q]))
          << "quadrant " << q << ": card " << colourText(fromCard[q]) << " timeline " << colourText(fromTimeline[q]);
    const double psnr = test::picturePSNR(card, timeline);
    RecordProperty(QStringLiteral("psnr_%1").arg(id.toString(QUuid::WithoutBraces)).toStdString(),
                   QString::number(psnr).toStdString());
    EXPECT_GE(psnr, 40) << psnr;

    // The next card goes onto an empty timeline.
    Timeline cleared = editor()->timelineState().timeline();
    for (Track& track : cleared.tracks) track.clips.clear();
    editor()->timelineState().commitTimeline(cleared);
  }
}

}  // namespace
}  // namespace vorn
