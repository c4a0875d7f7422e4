/*
 * Checks what canvas cards draw and the arithmetic behind it. Many tests call functions for names,
 * durations, rings, waveform columns, zoom buckets and animation curves with fixed inputs, so
 * their results can be worked out by hand. Others paint a whole face into a QImage and sample
 * single pixels, chosen to fall inside the header, the picture, the ring or the shadow, or outside
 * the rounded corner. Faces take their render scale and chrome settings from a CanvasEnvironment
 * on the host widget, which the tests install before they build or refresh a face.
 */
#include "../media/FakeHardwareSignals.h"
#include "canvas/cards/AudioCardView.h"
#include "canvas/cards/CardChrome.h"
#include "canvas/cards/GenerationFaces.h"
#include "canvas/cards/ImageCardView.h"
#include "canvas/cards/ImageThumbnailCache.h"
#include "editor/CanvasEnvironment.h"
#include "media/HardwareProfile.h"

#include "support/TempDir.h"

#include <QAbstractButton>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>

namespace vorn {
namespace {

constexpr double kScale = 1.5;

TEST(CardChromeTest, ModelDisplayNames) {
  // The part up to a slash or colon goes, dashes become spaces and words are capitalised, with GPT
  // in full capitals. A trailing low or preview is dropped and v7 loses its v after another word,
  // yet a name that is nothing but v3.1 or preview keeps it.
  const std::pair<QString, QString> cases[] = {
      {QStringLiteral("studio/gpt-image-1"), QStringLiteral("GPT Image 1")},
      {QStringLiteral("alpha-v7-low"), QStringLiteral("Alpha 7")},
      {QStringLiteral("beta:gamma-preview"), QStringLiteral("Gamma")},
      {QStringLiteral("Mixed-CASE"), QStringLiteral("Mixed Case")},
      {QStringLiteral("v3.1"), QStringLiteral("V3.1")},
      {QStringLiteral("preview"), QStringLiteral("preview")},
      {QStringLiteral(" preview "), QStringLiteral(" preview ")},
  };
  for (const auto& [identifier, name] : cases)
    EXPECT_EQ(modelDisplayName(identifier), name) << identifier.toStdString();
}

TEST(CardChromeTest, DurationsRoundToWholeSeconds) {
  // Rounding comes before the split into units, so 59.5 becomes 60 and reads 1:00, not 0:60. Hours
  // appear from 3600 on: 3725 = 3600 + 2 * 60 + 5.
  const std::pair<double, QString> cases[] = {
      {59.5, QStringLiteral("1:00")},    {3599.4, QStringLiteral("59:59")}, {3599.6, QStringLiteral("1:00:00")},
      {3725, QStringLiteral("1:02:05")}, {0.4, QStringLiteral("0:00")},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(formattedCardDuration(seconds), text) << seconds;
}

TEST(CardChromeTest, DetailRowsListDurationOnlyForUsableDurations) {
  CanvasCard card;
  Asset asset;
  asset.duration = 65;
  EXPECT_EQ(CanvasCardDetail::rows(card, asset),
            (QList<CanvasCardDetail>{{QStringLiteral("Duration"), QStringLiteral("1:05")},
                                     {QStringLiteral("Model"), QStringLiteral("Imported")}}));
  for (const std::optional<double> duration :
       {std::optional<double>(), std::optional<double>(0.0), std::optional<double>(-3.0), std::optional<double>(NAN)}) {
    asset.duration = duration;
    EXPECT_EQ(CanvasCardDetail::rows(card, asset).size(), 1);
  }
  EXPECT_EQ(CanvasCardDetail::rows(card, std::nullopt).size(), 1);
  card.metadata.pendingRequest = GenerationRequest{};
  // Blank text counts as no model, and outer spaces are trimmed before the name is formed.
  card.metadata.pendingRequest->model = QStringLiteral("   ");
  EXPECT_EQ(modelDisplayLabel(card), QStringLiteral("Imported"));
  card.metadata.pendingRequest->model = QStringLiteral(" studio/gpt-image-1 ");
  EXPECT_EQ(modelDisplayLabel(card), QStringLiteral("GPT Image 1"));
}

TEST(CardChromeTest, LayerColoursAndLiveRegionIdentifier) {
  EXPECT_EQ(layerAccentColor(CardKind::image).rgb(), qRgb(93, 173, 117));
  EXPECT_EQ(layerAccentColor(CardKind::stickyNote).rgb(), qRgb(245, 207, 68));
  // QUuid prints lower case letters, so the capital A in the expected text shows that the
  // identifier is put in upper case.
  EXPECT_EQ(canvasLiveRegionIdentifier(QUuid(QStringLiteral("00000000-0000-0000-0000-00000000000a")),
                                       LiveRegionKind::imageMedia),
            QStringLiteral("canvas.liveRegion.00000000-0000-0000-0000-00000000000A.imageMedia"));
}

TEST(CardChromeTest, RingFollowsSelectionThenHover) {
  CardChromeStyle style;
  style.hoverColor = Qt::green;
  // Selection wins over hover with width 3. With selection chrome off the same card falls back to
  // the hover width 2.25, and without hover to the idle 1.5.
  style.isSelected = true;
  style.isHovered = true;
  EXPECT_EQ(cardChromeRing(style).width, 3);
  EXPECT_EQ(cardChromeRing(style).color, fallbackCardSelectionColor());
  style.drawsSelectionChrome = false;
  EXPECT_EQ(cardChromeRing(style).width, 2.25);
  style.isHovered = false;
  EXPECT_EQ(cardChromeRing(style).width, 1.5);
}

TEST(CardChromeTest, SurfaceKeepsFillAndShadowsWhenRingIsSuppressed) {
  CardChrome chrome;
  chrome.isGenerating = true;
  EXPECT_EQ(chrome.effectiveSelectionColor(), fallbackCardSelectionColor());
  const auto paint = [&](bool suppress) {
    QImage image(140, 140, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The card covers 20 to 120 in a 140 pixel image, which leaves 20 pixels around it for ring
    // and shadow; 124 is therefore just below the card and (21, 21) just inside its square corner.
    chrome.paint(painter, QRectF(20, 20, 100, 100), kScale, suppress, 0.0, {});
    return image;
  };
  const QImage ringed = paint(false);
  const QImage plain = paint(true);
  const QColor surface = QColor::fromRgbF(0.176f, 0.169f, 0.161f);
  EXPECT_EQ(QColor(plain.pixel(70, 70)).rgb(), surface.rgb());
  EXPECT_NE(ringed.pixel(70, 20), plain.pixel(70, 20)) << "the rainbow ring sits on the edge";
  EXPECT_GT(qAlpha(plain.pixel(70, 124)), 0) << "the drop shadow stays";
  EXPECT_LT(qAlpha(plain.pixel(21, 21)), 128) << "the corner is clipped";
}

WaveformEnvelope envelopeOf(QList<float> maxPeaks, QList<float> minPeaks) {
  WaveformEnvelope envelope;
  envelope.maxPeaks = std::move(maxPeaks);
  envelope.minPeaks = std::move(minPeaks);
  return envelope;
}

TEST(AudioCardFaceTest, WaveformColumns) {
  using Surface = AudioCardMediaSurface;
  EXPECT_TRUE(Surface::waveformColumns(envelopeOf({}, {}), 100, 10).isEmpty());
  EXPECT_TRUE(Surface::waveformColumns(envelopeOf({1}, {1}), 0, 10).isEmpty());
  EXPECT_TRUE(Surface::waveformColumns(envelopeOf({1}, {1}), 100, -1).isEmpty());
  EXPECT_TRUE(Surface::waveformColumns(envelopeOf({1}, {1}), NAN, 10).isEmpty());

  // A width of 1.5 leaves one column, which takes the largest of its three peaks. Height is 0.46 *
  // 10 * peak^1.05 * 0.96, so a peak of 1 gives 4.416 and the lower side, with 0.4, gives about
  // 1.687.
  const auto narrow = Surface::waveformColumns(envelopeOf({1, 0.2f, 0.3f}, {0.4f, 0.1f, 0}), 1.5, 10);
  ASSERT_EQ(narrow.size(), 1);
  EXPECT_EQ(narrow[0].x, 0);
  EXPECT_NEAR(narrow[0].topHeight, 4.416, 1e-9);
  EXPECT_NEAR(narrow[0].bottomHeight, 4.6 * std::pow(0.4, 1.05) * 0.96, 1e-6);
  EXPECT_NEAR(narrow[0].bottomHeight, 1.687, 1e-3);

  QList<float> ten;
  // Ten peaks over a hundred columns: each peak fills ten, so columns 30 to 39 show 0.3. The
  // integer division i / 10 below picks that peak.
  for (int k = 0; k < 10; ++k) ten.append(static_cast<float>(k) / 10);
  const auto hundred = Surface::waveformColumns(envelopeOf(ten, ten), 100, 100);
  ASSERT_EQ(hundred.size(), 100);
  for (int i = 0; i < 100; ++i) {
    EXPECT_DOUBLE_EQ(hundred[i].x, i);
    EXPECT_NEAR(hundred[i].topHeight, 46 * std::pow((i / 10) / 10.0, 1.05) * 0.96, 1e-4) << i;
  }

  // 1000 peaks on 400 columns are 2.5 per column. Column 0 spans 0 to 2.5 and column 1 spans 2.5
  // to 5, so peak 2, which fills 2 to 3, counts in both; peak 5 belongs to column 2, and column 3
  // is silent.
  QList<float> thousand(1000, 0.0f);
  thousand[2] = 1;  // on the boundary of columns 0 and 1
  thousand[5] = 0.5f;
  const auto four = Surface::waveformColumns(envelopeOf(thousand, thousand), 400, 100);
  ASSERT_EQ(four.size(), 400);
  EXPECT_NEAR(four[0].topHeight, 44.16, 1e-9);
  EXPECT_NEAR(four[1].topHeight, 44.16, 1e-9);
  EXPECT_NEAR(four[2].topHeight, 46 * std::pow(0.5, 1.05) * 0.96, 1e-6);
  EXPECT_EQ(four[3].topHeight, 0);

  // The number of columns stops at 400, so a wider area spreads them out: 1000 / 400 = 2.5 between
  // neighbours.
  const auto wide = Surface::waveformColumns(envelopeOf(thousand, thousand), 1000, 100);
  ASSERT_EQ(wide.size(), 400);
  EXPECT_EQ(wide[1].x, 2.5);
  EXPECT_EQ(wide[0].opacity, 0.55);

  // Peaks are held to the range 0 to 1 first: 3 draws as 1, the full 46 * 0.96 = 44.16 at height
  // 100, and -2 draws as silence.
  const auto clamped = Surface::waveformColumns(envelopeOf({3.0f}, {-2.0f}), 10, 100);
  EXPECT_NEAR(clamped[0].topHeight, 44.16, 1e-9);
  EXPECT_EQ(clamped[0].bottomHeight, 0);
}

TEST(AudioCardFaceTest, ShortMinimumPeaksCountAsSilence) {
  // One minimum for four maxima: the lower half has a value in column 0 and counts as 0 beyond it,
  // while the upper half is unaffected.
  const auto columns = AudioCardMediaSurface::waveformColumns(envelopeOf({1, 1, 1, 1}, {1}), 4, 100);
  ASSERT_EQ(columns.size(), 4);
  EXPECT_NEAR(columns[0].bottomHeight, 44.16, 1e-9);
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(columns[i].bottomHeight, 0);
    EXPECT_NEAR(columns[i].topHeight, 44.16, 1e-9);
  }
}

TEST(ImageCardFaceTest, EffectiveBucket) {
  using B = ImageZoomBucket;
  using F = CanvasCardFidelity;
  struct Case {
    bool panning, zooming;
    B last;
    F fidelity;
    bool reduce;
    B zoom, expected;
  };
  // While panning or zooming the last loaded bucket stays. At rest the larger of fidelity and zoom
  // bucket applies, with standard as the least. Reduced quality holds the result at standard even
  // for high fidelity and a full zoom bucket, but full fidelity still gets full.
  const Case cases[] = {
      {true, false, B::low, F::standard, false, B::standard, B::low},
      {false, true, B::standard, F::full, false, B::full, B::standard},
      {false, false, B::low, F::standard, false, B::low, B::standard},
      {false, false, B::low, F::standard, false, B::full, B::full},
      {false, false, B::low, F::full, false, B::low, B::full},
      {false, false, B::low, F::high, true, B::full, B::standard},
      {false, false, B::low, F::full, true, B::full, B::full},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(effectiveImageBucket(c.panning, c.zooming, c.last, c.fidelity, c.reduce, c.zoom), c.expected);
  }
  EXPECT_EQ(imageZoomBucketMaxPixels(B::low), 512);
  EXPECT_EQ(imageZoomBucketMaxPixels(B::standard), 1024);
  EXPECT_EQ(imageZoomBucketMaxPixels(B::full), 2048);
}

TEST(ImageCardFaceTest, EntryTierSavesMediaQuality) {
  HardwareProfile entry(test::FakeHardwareSignals::machine(8, 4));
  ASSERT_EQ(entry.tier(), HardwareProfile::HardwareTier::entry);
  EXPECT_TRUE(shouldReduceMediaQuality(entry));
  HardwareProfile balanced(test::FakeHardwareSignals::machine(16, 4));
  EXPECT_FALSE(shouldReduceMediaQuality(balanced));
  balanced.handleThermalStateChange(ThermalState::serious);
  EXPECT_TRUE(shouldReduceMediaQuality(balanced));
}

TEST(ImageCardFaceTest, CropRotateModifierSkipsDisabledOnes) {
  Modifier disabled;
  disabled.kindID = QStringLiteral("image.croprotate");
  disabled.isEnabled = false;
  Modifier enabled = disabled;
  enabled.isEnabled = true;
  // The copy needs its own id, or the check could not tell which of the two came back.
  enabled.id = QUuid::createUuid();
  EXPECT_EQ(imageCropRotateModifier({disabled, enabled})->id, enabled.id);
  EXPECT_FALSE(imageCropRotateModifier({disabled}));
}

TEST(ImageCardFaceTest, SurfaceStartedDuringAPanLoadsTheSmallThumbnailAtOnce) {
  test::TempDir dir;
  // Two to one and larger than the small bucket: at most 512 on the long side gives 512 by 256,
  // while the natural size reported is still 1600 by 800.
  QImage picture(1600, 800, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  const QString path = dir.path(QStringLiteral("wide.png"));
  ASSERT_TRUE(picture.save(path));

  QWidget host;
  CanvasEnvironment environment;
  environment.canvasIsPanning = true;
  environment.canvasImageZoomBucket = ImageZoomBucket::full;
  environment.assetURLResolver = [path](const QUuid&) { return std::optional<QUrl>(QUrl::fromLocalFile(path)); };
  CanvasEnvironment::install(&host, environment);
  QList<QSizeF> reported;
  ImageCardMediaInputs inputs;
  inputs.card.assetID = QUuid::createUuid();
  inputs.onNaturalSize = [&reported](QSizeF size) { reported.append(size); };
  ImageCardMediaSurface surface(&host, inputs);
  EXPECT_EQ(surface.effectiveBucket(), ImageZoomBucket::low);

  // The spy has to listen before refresh; the thumbnail arrives later, while wait runs the event
  // loop.
  QSignalSpy changed(&surface, &ImageCardMediaSurface::changed);
  surface.refresh();
  ASSERT_TRUE(changed.wait(5000));
  ASSERT_TRUE(surface.thumbnail().has_value());
  EXPECT_EQ(surface.thumbnail()->size(), QSize(512, 256));
  EXPECT_EQ(surface.lastLoadedBucket(), ImageZoomBucket::low);
  EXPECT_EQ(reported, QList<QSizeF>{QSizeF(1600, 800)});
  // Still panning: the bucket stays pinned, so nothing reloads.
  EXPECT_EQ(surface.effectiveBucket(), ImageZoomBucket::low);
}

TEST(ImageCardFaceTest, SurfaceWithoutPixelsOrCallbackLoadsNothing) {
  QWidget host;
  CanvasEnvironment environment;
  int resolved = 0;
  environment.assetURLResolver = [&resolved](const QUuid&) {
    ++resolved;
    return std::optional<QUrl>();
  };
  CanvasEnvironment::install(&host, environment);
  ImageCardMediaInputs inputs;
  // Neither pixels nor a natural size callback are wanted, so the asset is not even resolved. The
  // snapshot thumbnail is not painted either, which the clear pixel at the centre shows.
  inputs.rendersMediaPixels = false;
  inputs.snapshotThumbnail = QImage(8, 8, QImage::Format_RGB32);
  ImageCardMediaSurface surface(&host, inputs);
  surface.refresh();
  EXPECT_EQ(resolved, 0);
  QImage canvas(40, 40, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  surface.paint(painter, QRectF(0, 0, 40, 40));
  painter.end();
  EXPECT_EQ(qAlpha(canvas.pixel(20, 20)), 0);
}

TEST(ImageCardFaceTest, MetricsAtRenderScale) {
  const auto metrics = ImageCardView::Metrics::at(kScale);
  EXPECT_EQ(metrics.headerHeight, 72);
  EXPECT_EQ(metrics.cornerRadius, 24);
  EXPECT_EQ(metrics.ruleHeight, 0.75);
  EXPECT_EQ(metrics.hairlineWidth, 0.75);
  EXPECT_EQ(metrics.symbolSize, 24);
  EXPECT_EQ(metrics.symbolFrame, 30);
  EXPECT_EQ(metrics.titleSize, 21);
  // The rule's height has a floor of 0.5: at scale 1.5 it is 0.5 * 1.5 = 0.75, but here 0.25 is
  // raised to 0.5.
  EXPECT_EQ(ImageCardView::Metrics::at(0.5).ruleHeight, 0.5);
}

TEST(GenerationFaceTest, CreditLabels) {
  const std::pair<qint64, QString> cases[] = {{1, QStringLiteral("1 credit")},
                                              {0, QStringLiteral("0 credits")},
                                              {2, QStringLiteral("2 credits")},
                                              {1000, QStringLiteral("1000 credits")},
                                              {-1, QStringLiteral("-1 credits")}};
  for (const auto& [credits, label] : cases) EXPECT_EQ(generationCreditLabel(credits), label);
}

TEST(GenerationFaceTest, DecorationsArePureFunctionsOfTime) {
  // One turn takes 6 s: 1.5 s is a quarter, 90 degrees, and at 6 s the angle is back at 0.
  EXPECT_DOUBLE_EQ(rainbowWashAngle(0), 0);
  EXPECT_DOUBLE_EQ(rainbowWashAngle(1.5), 90);
  EXPECT_DOUBLE_EQ(rainbowWashAngle(6), 0);

  const SparklePulse start = sparklePulse(0);
  EXPECT_DOUBLE_EQ(start.haloScale, 1);
  EXPECT_DOUBLE_EQ(start.haloOpacity, 0.5);
  EXPECT_DOUBLE_EQ(start.coreScale, 0.9);
  EXPECT_DOUBLE_EQ(start.coreOpacity, 0.5);
  // By 1.8 s the halo has grown from 1 to 1.8 and faded out, while the core has swelled from 0.9
  // to 1.1 and brightened.
  const SparklePulse half = sparklePulse(1.8);
  EXPECT_NEAR(half.haloScale, 1.8, 1e-12);
  EXPECT_NEAR(half.haloOpacity, 0, 1e-12);
  EXPECT_NEAR(half.coreScale, 1.1, 1e-12);
  EXPECT_NEAR(half.coreOpacity, 0.9, 1e-12);

  EXPECT_FALSE(fieldSparkle(0, 0, 100, 100).visible) << "envelope 0 at the start of its cycle";
  const FieldSparkle sparkle = fieldSparkle(0, 0.5, 100, 100);
  ASSERT_TRUE(sparkle.visible);
  EXPECT_DOUBLE_EQ(sparkle.envelope, 1);
  EXPECT_DOUBLE_EQ(sparkle.centre.x(), 0);
  EXPECT_DOUBLE_EQ(sparkle.centre.y(), std::sin(0.3) * 7.5);
  EXPECT_DOUBLE_EQ(sparkle.hue, 0.075);
  EXPECT_DOUBLE_EQ(sparkle.opacity, 0.25);
  EXPECT_FALSE(fieldSparkle(0, 1.4, 100, 100).visible) << "past 0.65 of its 2 s period";
}

// Paints a face into an image with room around it for the shadows.
template <typename Face>
QImage paintWithMargin(const Face& face, QSize size, int margin = 24) {
  // A point (x, y) of the card lies at (margin + x, margin + y) in the image, hence the 24 added
  // in the pixel checks.
  QImage image(size + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  face.paintFace(painter, QRectF(QPointF(margin, margin), QSizeF(size)));
  return image;
}

// Compares red, green and blue separately and ignores alpha; the tolerance absorbs blending and
// rounding.
bool near(QRgb pixel, QColor expected, int tolerance = 6) {
  return std::abs(qRed(pixel) - expected.red()) <= tolerance &&
         std::abs(qGreen(pixel) - expected.green()) <= tolerance &&
         std::abs(qBlue(pixel) - expected.blue()) <= tolerance;
}

struct FaceHost {
  QWidget host;
  explicit FaceHost(bool suppress = false) {
    CanvasEnvironment environment;
    environment.canvasCardRenderScale = kScale;
    environment.canvasSuppressSnapshotChrome = suppress;
    CanvasEnvironment::install(&host, environment);
  }
};

QImage solidImage(QColor color) {
  QImage image(64, 64, QImage::Format_RGB32);
  image.fill(color);
  return image;
}

TEST(CardFaceGrabTest, ImageFaceDrawsHeaderPictureAndShadows) {
  FaceHost host;
  ImageCardFaceOptions options;
  options.card.label = QStringLiteral("Sunset");
  options.snapshotThumbnail = solidImage(Qt::red);
  // The face is a stack object with the host as its parent. Declared after the host, it is
  // destroyed first and detaches itself, so the host does not try to delete it.
  ImageCardView face(options, &host.host);
  EXPECT_EQ(face.title(), QStringLiteral("Sunset"));
  const QImage image = paintWithMargin(face, QSize(300, 300));
  // Header band: the fill under its 78 % tint, right of the title.
  EXPECT_TRUE(near(image.pixel(24 + 290, 24 + 36), QColor::fromRgbF(0.145f, 0.318f, 0.204f)));
  // Picture below the band.
  EXPECT_TRUE(near(image.pixel(24 + 150, 24 + 200), Qt::red, 12));
  // Ambient shadow below the card, nothing far outside.
  EXPECT_GT(qAlpha(image.pixel(24 + 150, 24 + 300 + 2)), 0);
  EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);
  // Rounded clip: the very corner of the card is not filled.
  EXPECT_LT(qAlpha(image.pixel(24 + 1, 24 + 1)), 128);
}

TEST(CardFaceGrabTest, SuppressedChromeKeepsFillClipAndShadows) {
  ImageCardFaceOptions options;
  options.snapshotThumbnail = solidImage(Qt::red);
  // Each host carries its own environment, so the two faces differ in the suppress flag alone.
  FaceHost plainHost;
  FaceHost suppressedHost(true);
  ImageCardView plain(options, &plainHost.host);
  ImageCardView suppressed(options, &suppressedHost.host);
  const QImage withRing = paintWithMargin(plain, QSize(300, 300));
  const QImage withoutRing = paintWithMargin(suppressed, QSize(300, 300));
  // The centred idle ring shows half outside the edge only when not suppressed.
  EXPECT_NE(withRing.pixel(24 + 150, 24 - 1), withoutRing.pixel(24 + 150, 24 - 1));
  EXPECT_GT(qAlpha(withoutRing.pixel(24 + 150, 24 + 300 + 2)), 0);
  EXPECT_LT(qAlpha(withoutRing.pixel(24 + 1, 24 + 1)), 128);
  EXPECT_TRUE(near(withoutRing.pixel(24 + 150, 24 + 200), Qt::red, 12));
}

TEST(CardFaceGrabTest, AudioFaceDrawsWaveformColumns) {
  FaceHost host;
  AudioCardFaceOptions options;
  options.card.kind = CardKind::music;
  options.snapshotEnvelope = envelopeOf(QList<float>(100, 1.0f), QList<float>(100, 1.0f));
  AudioCardView face(options, &host.host);
  const QImage image = paintWithMargin(face, QSize(300, 200));
  // Waveform area: 16.5 inset, header 36, spacing 15; a full-scale column covers the centre line region.
  const double top = 16.5 + 36 + 15;
  // The area runs from 67.5 to 183.5, so its middle is at 125.5. A full column reaches about 0.46
  // * 116 * 0.96 = 51 above it, which puts the sample 20 above well inside.
  const double mid = top + (200 - 16.5 - top) / 2;
  const QColor fill = QColor::fromRgbF(0.29f, 0.173f, 0.09f);
  // Neighbouring columns meet at fractional edges, so the pixel is a mix of the column colour and the body.
  const QRgb column = image.pixel(24 + 150, static_cast<int>(24 + mid - 20));
  EXPECT_GT(qRed(column), fill.red() + 60);
  EXPECT_GT(qGreen(column), fill.green() + 50);
  // Body fill between the header and the waveform's top.
  EXPECT_TRUE(near(image.pixel(24 + 150, static_cast<int>(24 + top - 5)), fill, 8))
      << std::hex << image.pixel(24 + 150, static_cast<int>(24 + top - 5)) << " " << fill.rgb();
}

TEST(CardFaceGrabTest, GeneratingFaceDrawsCreditPill) {
  FaceHost host;
  GenerationContentView face(QStringLiteral("a lighthouse"), 12, &host.host);
  // A fixed clock keeps the animated decoration the same on each run.
  face.setClock([] { return 0.0; });
  const QImage image = paintWithMargin(face, QSize(400, 400), 0);
  const QColor surface = QColor::fromRgbF(0.176f, 0.169f, 0.161f);
  // The surface under the faint rainbow wash.
  EXPECT_TRUE(near(image.pixel(3, 3), surface, 8));
  // The pill's fill shows just inside its left end, below the prompt.
  const QSizeF pill = generationCreditPillSize(generationCreditLabel(12), 2.5);
  const int x = static_cast<int>(200 - pill.width() / 2 + 5);
  // The pill's colour at 78 % over the surface, which contributes the other 22 %: red is 0.231 *
  // 0.78 + 0.176 * 0.22 = 0.219, about 11 steps of 255 above the surface. The two therefore stay
  // apart at a tolerance of 4.
  const QColor pillFill = QColor::fromRgbF(0.231f * 0.78f + 0.176f * 0.22f, 0.22f * 0.78f + 0.169f * 0.22f,
                                           0.208f * 0.78f + 0.161f * 0.22f);
  bool found = false;
  // The scan goes down the lower half until the pill turns up, so the test does not depend on its
  // exact position.
  for (int y = 200; y < 400 && !found; ++y)
    found = near(image.pixel(x, y), pillFill, 4) && !near(image.pixel(x, y), surface, 4);
  EXPECT_TRUE(found);
}

TEST(GenerationFaceTest, RetryButtonOnlyWithAnAction) {
  GenerationFailedView without(QStringLiteral("Failed"));
  EXPECT_EQ(without.findChild<QAbstractButton*>(QStringLiteral("canvas.generation.retry")), nullptr);
  int presses = 0;
  GenerationFailedView with(QStringLiteral("Failed"), [&] { ++presses; });
  with.resize(400, 400);
  with.show();
  auto* button = with.findChild<QAbstractButton*>(QStringLiteral("canvas.generation.retry"));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->accessibleName(), QStringLiteral("Retry generation"));
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(presses, 1);
}

TEST(GenerationFaceTest, AnimatesOnlyWhileShownAndStill) {
  QWidget host;
  CanvasEnvironment environment;
  CanvasEnvironment::install(&host, environment);
  // The host owns the face and deletes it. Nothing is shown yet, so nothing animates.
  auto* face = new GenerationContentView(std::nullopt, std::nullopt, &host);
  EXPECT_FALSE(face->isAnimating());
  host.show();
  EXPECT_TRUE(face->isAnimating());
  environment.canvasIsPanning = true;
  CanvasEnvironment::install(&host, environment);
  // Installing a changed environment is followed by an explicit refresh, while showing and hiding
  // the host take effect by themselves.
  face->refreshAnimation();
  EXPECT_FALSE(face->isAnimating());
  environment.canvasIsPanning = false;
  CanvasEnvironment::install(&host, environment);
  face->refreshAnimation();
  EXPECT_TRUE(face->isAnimating());
  host.hide();
  EXPECT_FALSE(face->isAnimating());
}

}  // namespace
}  // namespace vorn
