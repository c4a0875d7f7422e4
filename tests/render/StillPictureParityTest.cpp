// A picture (a still image) placed on the timeline is drawn the same way by the paused preview and by the export:
// the same rows and columns filled, whatever the picture's and the frame's sizes, and fine detail filtered alike.
// A preview rendered at a reduced tier is held to the export scaled down to the tier's size. A camera's JPEG, which
// is decoded straight to the size it is held at, agrees as closely.

#include "TimelineFixtures.h"
#include "mediasupport/PictureDifference.h"
#include "mediasupport/TestClip.h"
#include "mediasupport/TestPicture.h"
#include "model/SpatialConformMode.h"
#include "modifiers/visual/TransformModifier.h"
#include "platform/image/PictureReader.h"
#include "render/export/RenderFrame.h"
#include "render/export/TimelineExport.h"
#include "render/frame/FrameRenderer.h"
#include "render/frame/StillPicture.h"
#include "render/plan/RenderPlanBuilder.h"
#include "render/preview/PreviewEngine.h"
#include "support/TempDir.h"

#include <QImage>
#include <QPainter>
#include <QSet>

#include <gtest/gtest.h>

#include <cmath>

namespace vorn {
namespace {

using test::fixedId;
using test::makeClip;
using test::makeTimeline;
using test::makeTrack;

// Photo changes gently across the picture, while checker and lines change at every pixel or row,
// where a different filter or a shift of part of a pixel moves the result far more. A scaler that
// is only roughly right can pass with photo and still fail with the other two.
enum class Pattern { photo, checker, lines };

// Computes every pixel from its coordinates alone, so a size and pattern give the same opaque
// picture each time. The zoom test relies on this when it cuts its reference out of the very image
// it saved.
QImage patternPicture(QSize size, Pattern pattern) {
  QImage image(size, QImage::Format_RGB32);
  for (int y = 0; y < size.height(); ++y) {
    for (int x = 0; x < size.width(); ++x) {
      QColor color;
      switch (pattern) {
        // Red runs 0 to 255 across and green 0 to 255 down: at width 1281 the last column is 1280
        // * 255 / 1280 = 255. The max(1, ...) keeps a picture one pixel wide or high from dividing
        // by zero. Blue jumps between 60 and 200 in tiles 37 by 29 pixels, which gives the edges.
        case Pattern::photo:
          // Smooth gradients with a few edges, as a photograph has.
          color = QColor((x * 255) / std::max(1, size.width() - 1), (y * 255) / std::max(1, size.height() - 1),
                         ((x / 37 + y / 29) % 2) ? 200 : 60);
          break;
        case Pattern::checker:
          // Side neighbours differ by 215 levels, so halving the picture with an even average
          // gives a flat grey near 127, while a filter that skips pixels leaves 20s and 235s or a
          // moiré.
          color = ((x + y) % 2) ? QColor(235, 235, 235) : QColor(20, 20, 20);
          break;
        case Pattern::lines:
          // Even rows are blue and odd rows red, so a picture placed one row too high or low swaps
          // the two colours throughout.
          color = (y % 2) ? QColor(230, 40, 40) : QColor(30, 30, 200);
          break;
      }
      image.setPixelColor(x, y, color);
    }
  }
  return image;
}

struct StillCase {
  // Becomes the last part of the test's name through the lambda at the instantiation, so it must
  // be unique in the suite and hold nothing but letters, digits and underscores.
  const char* name;
  QSize picture;
  QSize frame;
  Pattern pattern;
  PreviewQuality tier;
  // The file's suffix: "png", or "jpg" for a camera's photo, which is decoded at the size it is held at.
  const char* suffix;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StillCase; without it a failing case is reported as a dump of the struct's bytes.
void PrintTo(const StillCase& c, std::ostream* os) { *os << c.name; }

class StillPictureParityTest : public ::testing::TestWithParam<StillCase> {};

// Draws one timeline along two paths, FrameRenderer for the paused preview and buildComposition
// with renderFrame for the export, then compares the pixels. The still looks the same throughout
// its one-second clip, so the frame number and the time passed to the two paths need only fall
// inside it.
TEST_P(StillPictureParityTest, PreviewAndExportFillTheSameRowsAndFilterAlike) {
  const StillCase& c = GetParam();
  test::TempDir dir;
  const QString path = dir.path(QStringLiteral("picture.") + QLatin1String(c.suffix));
  // QImage picks the encoder from the path's suffix. The jpg cases therefore lose some detail
  // here, which does no harm: both paths read this same file, and neither result is compared with
  // the pattern itself.
  ASSERT_TRUE(patternPicture(c.picture, c.pattern).save(path));

  Timeline timeline =
      makeTimeline({makeTrack(1, Track::TrackType::video, {makeClip(1, 0, 1, ClipKind::media, CardKind::image)})});
  timeline.settings.resolution = {c.frame.width(), c.frame.height()};
  // Both paths are given this one resolver, so they cannot differ by reading different files. It
  // captures path by reference and must not be used after the test body ends.
  const auto assetURL = [&](const QUuid& id) -> std::optional<QUrl> {
    if (id != fixedId(1001)) return std::nullopt;
    return QUrl::fromLocalFile(path);
  };

  // The renderer is built on the decoder and the probes, and the decoder on the probes. Declared
  // in this order, they are destroyed in reverse, so neither is left using something already gone.
  AssetProbeCache probes(2);
  SourceFrameDecoder decoder(probes, 2);
  FrameRenderer renderer(probes, decoder);
  const RenderPlan plan = RenderPlanBuilder::build(timeline);
  const std::optional<Image> paused = renderer.render(plan, 3, c.tier, FrameSourceIndex(timeline, assetURL));
  ASSERT_TRUE(paused);
  const QSizeF tierSize = renderSizeAt(QSizeF(c.frame), c.tier);
  // The rectangle starts at the origin and spans the whole tier size, so bars beside the picture
  // are compared too. Both sides end as RGB32, which leaves alpha out of the comparison.
  const QImage preview = renderer.context()
                             .createQImage(*paused, {0, 0, tierSize.width(), tierSize.height()}, QImage::Format_ARGB32)
                             .convertToFormat(QImage::Format_RGB32);

  // The build returns a variant, and get_if gives null when it holds something other than a
  // composition. The pointer refers into built, which therefore has to outlive every use of
  // result.
  auto built = PreviewEngine::buildComposition(timeline, assetURL);
  const auto* result = std::get_if<CompositionResult>(&built);
  ASSERT_NE(result, nullptr);
  const std::optional<QImage> exported = renderFrame(*result, MediaTime::fromSeconds(0.125));
  ASSERT_TRUE(exported);
  ASSERT_EQ(exported->size(), c.frame);
  // The export is always drawn at full frame size and averaged down by a whole factor. With a tier
  // scale of 0.5 the factor is 2, and 1920 by 1080 becomes 960 by 540; the rounding absorbs any
  // floating-point error in the reciprocal. At full size the factor is 1.
  const QImage compared =
      test::boxScaled(exported->convertToFormat(QImage::Format_RGB32), int(std::lround(1 / scale(c.tier))));
  ASSERT_EQ(compared.size(), preview.size());
  const double psnr = test::picturePSNR(preview, compared);
  RecordProperty("psnr", std::to_string(psnr));
  // By the usual 8-bit definition, 50 dB is a mean squared error of about 0.65, less than one
  // level of difference per channel on average. One edge row filled on one side alone is enough to
  // endanger that.
  EXPECT_GE(psnr, 50) << psnr << " dB";
}

// The odd sizes put the picture's edge inside a pixel. Fitted into 1280 by 720, a 1281 by 719
// picture is about 718.44 rows high, leaving 0.78 of a row above and below; a 720 by 1280 portrait
// is 405 columns wide, leaving 437.5 on each side. Both paths must round such edges alike. A case
// at half or quarter needs a frame divisible by 2 or 4, so the odd frame is drawn at full size.
INSTANTIATE_TEST_SUITE_P(
    Sizes, StillPictureParityTest,
    ::testing::Values(
        StillCase{"OddPictureIn720p", {1281, 719}, {1280, 720}, Pattern::photo, PreviewQuality::full, "png"},
        StillCase{"OddPictureEnlargedIn1080p", {1281, 719}, {1920, 1080}, Pattern::photo, PreviewQuality::full, "png"},
        StillCase{
            "OddPictureEnlargedIn1080pHalf", {1281, 719}, {1920, 1080}, Pattern::photo, PreviewQuality::half, "png"},
        StillCase{"OddPictureIn720pQuarter", {1281, 719}, {1280, 720}, Pattern::photo, PreviewQuality::quarter, "png"},
        StillCase{"OddPictureIn1080pHalf", {2561, 1439}, {1920, 1080}, Pattern::photo, PreviewQuality::half, "png"},
        StillCase{"OddPictureInOddFrame", {1281, 719}, {1281, 719}, Pattern::photo, PreviewQuality::full, "png"},
        StillCase{"CheckerPortraitIn720p", {720, 1280}, {1280, 720}, Pattern::checker, PreviewQuality::full, "png"},
        StillCase{"CheckerPortraitIn720pHalf", {720, 1280}, {1280, 720}, Pattern::checker, PreviewQuality::half, "png"},
        StillCase{
            "CheckerPortraitIn720pQuarter", {720, 1280}, {1280, 720}, Pattern::checker, PreviewQuality::quarter, "png"},
        StillCase{"LinesPortraitIn720p", {721, 1281}, {1280, 720}, Pattern::lines, PreviewQuality::full, "png"},
        StillCase{"LinesPortraitIn720pHalf", {721, 1281}, {1280, 720}, Pattern::lines, PreviewQuality::half, "png"},
        StillCase{"SmallCheckerUpscaled", {101, 57}, {1280, 720}, Pattern::checker, PreviewQuality::full, "png"},
        StillCase{"CameraPhotoIn1080p", {2000, 1500}, {1920, 1080}, Pattern::photo, PreviewQuality::full, "jpg"},
        StillCase{"CameraPhotoIn1080pHalf", {2000, 1500}, {1920, 1080}, Pattern::photo, PreviewQuality::half, "jpg"},
        StillCase{
            "CameraPhotoIn720pQuarter", {2000, 1500}, {1280, 720}, Pattern::photo, PreviewQuality::quarter, "jpg"}),
    [](const ::testing::TestParamInfo<StillCase>& info) { return std::string(info.param.name); });

// A picture larger than the frame that the clip zooms into, or fills the frame with, keeps the detail it shows:
// each case draws one picture pixel per frame pixel, so the frame is the middle of the picture itself. The export
// and the paused preview both hold it so, and agree with each other.
struct ZoomCase {
  const char* name;
  // The scale that conforms the picture to the 320 by 180 frame, times transformScale, times
  // cropZoom, must come to 1 in every case, and the picture must exceed the frame by an even
  // number of pixels in each direction. Otherwise the centred cut-out used as reference no longer
  // lines up pixel for pixel.
  QSize picture;
  double transformScale;  // 1: no transform
  double cropZoom;        // 1: no crop and rotate
  SpatialConformMode conform;
};

void PrintTo(const ZoomCase& c, std::ostream* os) { *os << c.name; }

class ZoomedStillDetailTest : public ::testing::TestWithParam<ZoomCase> {};

// The checker makes lost detail plain. Were a 640 by 360 picture held at the frame's 320 by 180
// before the 2x zoom, each block of four pixels would merge into one grey, and no enlargement
// could bring the checker back.
TEST_P(ZoomedStillDetailTest, AZoomedPictureKeepsItsDetailInExportAndPreview) {
  const ZoomCase& c = GetParam();
  const QSize frame(320, 180);
  test::TempDir dir;
  const QString path = dir.path(QStringLiteral("picture.png"));
  const QImage picture = patternPicture(c.picture, Pattern::checker);
  ASSERT_TRUE(picture.save(path));

  Clip clip = makeClip(1, 0, 1, ClipKind::media, CardKind::image);
  // A scale of 1 adds no modifier at all, so the cases without a zoom go through the path of an
  // untouched clip rather than that of an identity transform.
  if (c.transformScale != 1) {
    Modifier transform{fixedId(2001), QStringLiteral("transform.2d"), true, {}};
    TransformModifier::write({c.transformScale, c.transformScale, 0, 0, 0}, transform.parameters);
    clip.modifiers.append(transform);
  }
  if (c.cropZoom != 1) {
    Modifier crop{fixedId(2002), QStringLiteral("image.croprotate"), true, {}};
    crop.parameters.setValue(QStringLiteral("zoom"), ModifierValue::makeDouble(c.cropZoom));
    clip.modifiers.append(crop);
  }
  // Set for every case, fit included, so that no case depends on the clip's default mode.
  Clip::setBaseModifierMode(clip.modifiers, Clip::kSpatialConformKindID, c.conform);
  Timeline timeline = makeTimeline({makeTrack(1, Track::TrackType::video, {clip})});
  timeline.settings.resolution = {frame.width(), frame.height()};
  const auto assetURL = [&](const QUuid& id) -> std::optional<QUrl> {
    if (id != fixedId(1001)) return std::nullopt;
    return QUrl::fromLocalFile(path);
  };
  // The picture drawn at full resolution at that zoom: its middle, one pixel for one.
  const QImage reference = picture.copy((c.picture.width() - frame.width()) / 2,
                                        (c.picture.height() - frame.height()) / 2, frame.width(), frame.height());

  auto built = PreviewEngine::buildComposition(timeline, assetURL);
  const auto* result = std::get_if<CompositionResult>(&built);
  ASSERT_NE(result, nullptr);
  const std::optional<QImage> exported = renderFrame(*result, MediaTime::fromSeconds(0.125));
  ASSERT_TRUE(exported);
  ASSERT_EQ(exported->size(), frame);
  const QImage exportedRGB = exported->convertToFormat(QImage::Format_RGB32);
  const double detail = test::picturePSNR(exportedRGB, reference);
  RecordProperty("export_vs_full_resolution_psnr", std::to_string(detail));
  // This compares with the original picture, so it allows more error than the preview and export
  // may have between themselves. A checker flattened to grey would be about 107 levels off
  // everywhere, near 7.5 dB, far below the bound.
  EXPECT_GE(detail, 40) << detail << " dB";

  AssetProbeCache probes(2);
  SourceFrameDecoder decoder(probes, 2);
  FrameRenderer renderer(probes, decoder);
  const RenderPlan plan = RenderPlanBuilder::build(timeline);
  const std::optional<Image> paused =
      renderer.render(plan, 3, PreviewQuality::full, FrameSourceIndex(timeline, assetURL));
  ASSERT_TRUE(paused);
  const QImage preview =
      renderer.context()
          .createQImage(*paused, {0, 0, double(frame.width()), double(frame.height())}, QImage::Format_ARGB32)
          .convertToFormat(QImage::Format_RGB32);
  // The export has already been matched to the picture, so agreement with the export also ties the
  // preview to the picture's own detail.
  const double parity = test::picturePSNR(preview, exportedRGB);
  RecordProperty("preview_vs_export_psnr", std::to_string(parity));
  EXPECT_GE(parity, 50) << parity << " dB";
}

INSTANTIATE_TEST_SUITE_P(Zooms, ZoomedStillDetailTest,
                         ::testing::Values(ZoomCase{"Transform2x", {640, 360}, 2, 1, SpatialConformMode::fit},
                                           ZoomCase{"CropZoom3x", {960, 540}, 1, 3, SpatialConformMode::fit},
                                           ZoomCase{
                                               "Transform2xCropZoom2x", {1280, 720}, 2, 2, SpatialConformMode::fit},
                                           ZoomCase{"FilledTallPicture", {320, 720}, 1, 1, SpatialConformMode::fill}),
                         [](const ::testing::TestParamInfo<ZoomCase>& info) { return std::string(info.param.name); });

// The size a still is held to: the frame for a fitted picture the clip leaves alone, enlarged by what the clip's
// switched-on geometry magnifies, and never beyond the picture itself.
TEST(StillPictureLimitTest, TheLimitAllowsForTheClipsLargestEnlargement) {
  // The 30 and 0.2 go into every transform, yet the expected sizes follow from the scales alone,
  // so those two values must not alter the limit.
  const auto transform = [](double scaleX, double scaleY, bool enabled = true) {
    Modifier modifier{fixedId(2001), QStringLiteral("transform.2d"), enabled, {}};
    TransformModifier::write({scaleX, scaleY, 30, 0.2, 0}, modifier.parameters);
    return modifier;
  };
  const auto cropZoom = [](double zoom) {
    Modifier modifier{fixedId(2002), QStringLiteral("image.croprotate"), true, {}};
    modifier.parameters.setValue(QStringLiteral("zoom"), ModifierValue::makeDouble(zoom));
    return modifier;
  };
  struct Case {
    const char* name;
    QList<Modifier> modifiers;
    SpatialConformMode conform;
    QSizeF expected;
  };
  // The two shapes differ on purpose. Width asks for 1920/4000 = 0.48 and height for 1080/3000 =
  // 0.36, so fit uses 0.36 and gives 1440 by 1080, while fill uses 0.48 and gives 1920 by 1440.
  const QSizeF natural(4000, 3000), frame(1920, 1080);
  // Doubling the fitted 1440 by 1080 gives 2880 by 2160, and 1.25 * 2 = 2.5 gives 3600 by 2700. Of
  // two scales the larger magnitude counts, so -2 outweighs 1.5. Four times would be 5760 by 4320
  // and is cut to the picture's 4000 by 3000. Stretch takes the larger axis scale for both
  // directions: 0.48 * 2 = 0.96, hence 3840 by 2880. Shrinking, a switched-off transform and NaN
  // all leave the limit at the frame.
  const QList<Case> cases = {
      {"untouched", {}, SpatialConformMode::fit, frame},
      {"shrunk", {transform(0.5, 0.5)}, SpatialConformMode::fit, frame},
      {"doubled", {transform(2, 2)}, SpatialConformMode::fit, {2880, 2160}},
      {"wider of the two scales", {transform(1.5, -2)}, SpatialConformMode::fit, {2880, 2160}},
      {"switched off", {transform(2, 2, false)}, SpatialConformMode::fit, frame},
      {"crop zoom times transform", {transform(1.25, 1.25), cropZoom(2)}, SpatialConformMode::fit, {3600, 2700}},
      {"beyond the picture", {transform(4, 4)}, SpatialConformMode::fit, natural},
      {"not a number", {transform(qQNaN(), qQNaN())}, SpatialConformMode::fit, frame},
      {"filled", {}, SpatialConformMode::fill, {1920, 1440}},
      {"stretched and doubled", {transform(2, 2)}, SpatialConformMode::stretch, {3840, 2880}},
  };
  for (const Case& c : cases) {
    Clip clip = makeClip(1, 0, 1, ClipKind::media, CardKind::image);
    clip.modifiers = c.modifiers;
    // Has to follow the assignment above: the conform mode is kept in the same modifier list, and
    // replacing the list afterwards would drop it.
    Clip::setBaseModifierMode(clip.modifiers, Clip::kSpatialConformKindID, c.conform);
    const QSizeF limit = StillPicture::limitFor(clip, natural, frame);
    EXPECT_NEAR(limit.width(), c.expected.width(), 1e-6) << c.name;
    EXPECT_NEAR(limit.height(), c.expected.height(), 1e-6) << c.name;
  }
}

// A landscape movie dissolving into a one-pixel checker portrait picture larger than the frame: the export draws
// the dissolve's incoming side from its own copy of the picture, which must be filtered as the preview's is.
TEST(StillPictureDissolveParityTest, ADissolveIntoAFineGridPortraitLooksTheSameInPreviewAndExport) {
  test::TempDir dir;
  const QString moviePath = dir.path(QStringLiteral("landscape.mkv"));
  // FFV1 is lossless, so the movie's fine pattern reaches the renderers without compression noise.
  // Its 48 frames at 24 per second last exactly the two seconds of the first clip.
  test::TestClipRecipe recipe;
  recipe.codec = QStringLiteral("ffv1");
  recipe.size = {960, 540};
  recipe.frameCount = 48;
  recipe.framesPerSecond = 24;
  // The frame index is ignored, so all movie frames look alike and the comparison measures
  // filtering and blending, not which source frame was picked. Red, green and blue repeat at
  // different spacings and directions, so an error along either axis shows.
  recipe.pixel = [](int, int x, int y) {
    return QColor((x / 2) % 2 ? 230 : 30, (y / 3) % 2 ? 200 : 40, ((x + y) / 5) % 2 ? 180 : 60);
  };
  ASSERT_EQ(test::writeTestClip(moviePath, recipe), QString());
  const QString picturePath = dir.path(QStringLiteral("portrait.png"));
  // Fitted into 640 by 360, this picture is about 202.7 columns wide, so its left and right edges
  // fall inside a pixel while the dissolve is blending it.
  ASSERT_TRUE(patternPicture({361, 641}, Pattern::checker).save(picturePath));

  Timeline timeline = makeTimeline(
      {makeTrack(1, Track::TrackType::video, {makeClip(1, 0, 2), makeClip(2, 2, 2, ClipKind::media, CardKind::image)},
                 {test::makeTransition(10, 1, 2, 0.5)})});
  timeline.settings.resolution = {640, 360};
  // The loop below names moments by frame number for the preview and by frame / 24.0 seconds for
  // the export. The two agree only while the timeline runs at this rate.
  timeline.settings.frameRate = FrameRate::fps24;
  const auto assetURL = [&](const QUuid& id) -> std::optional<QUrl> {
    if (id == fixedId(1001)) return QUrl::fromLocalFile(moviePath);
    if (id == fixedId(1002)) return QUrl::fromLocalFile(picturePath);
    return std::nullopt;
  };

  auto built = PreviewEngine::buildComposition(timeline, assetURL);
  const auto* result = std::get_if<CompositionResult>(&built);
  ASSERT_NE(result, nullptr);
  AssetProbeCache probes(2);
  SourceFrameDecoder decoder(probes, 2);
  FrameRenderer renderer(probes, decoder);
  // The set holds the id of the transition made above; the two must be changed together.
  const RenderPlan plan = RenderPlanBuilder::build(timeline, QSet<QUuid>{fixedId(10)});
  // The cut is at 2 s, frame 48. Frames 45 and 51 lie three frames to either side of it, within
  // the half-second dissolve, and frame 72 is a second later, when the picture stands alone.
  for (const std::int64_t frame : {45, 48, 51, 72}) {
    const std::optional<QImage> exported = renderFrame(*result, MediaTime::fromSeconds(frame / 24.0));
    ASSERT_TRUE(exported) << frame;
    // The export is drawn once per frame and reduced afresh for each tier, so all tiers are held
    // to the same pixels.
    for (const PreviewQuality tier : allPreviewQualities()) {
      SCOPED_TRACE(testing::Message() << "frame " << frame << " at " << toString(tier).toStdString());
      const std::optional<Image> paused = renderer.render(plan, frame, tier, FrameSourceIndex(timeline, assetURL));
      ASSERT_TRUE(paused);
      const QSizeF size = renderSizeAt(QSizeF(640, 360), tier);
      const QImage preview = renderer.context()
                                 .createQImage(*paused, {0, 0, size.width(), size.height()}, QImage::Format_ARGB32)
                                 .convertToFormat(QImage::Format_RGB32);
      const QImage compared = test::boxScaled(*exported, int(std::lround(1 / scale(tier))));
      ASSERT_EQ(compared.size(), preview.size());
      const double psnr = test::picturePSNR(preview, compared);
      // The key carries the frame and the tier because GoogleTest keeps just the last value
      // recorded under a key.
      RecordProperty(QStringLiteral("psnr_%1_%2").arg(frame).arg(toString(tier)).toStdString(), std::to_string(psnr));
      EXPECT_GE(psnr, 50) << psnr << " dB";
    }
  }
}

// Every picture format a person brings, each turned by its orientation tag: the paused preview, the composition
// the player and the export draw, and the still the export writes all show it upright, at its depth where the
// still keeps it, and close to the picture it was made from.
struct FormatCase {
  const char* name;
  test::TestPictureFormat format;
  int orientation;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class StillPictureFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(StillPictureFormatTest, PreviewExportAndTheWrittenStillShowThePictureUpright) {
  const FormatCase& c = GetParam();
  // Deliberately not square: orientations 5 to 8 swap width and height, so a picture left unturned
  // would be 128 by 192 and show bars in this frame.
  const QSize size(192, 128);
  test::TempDir dir;
  const QString path = dir.path(QStringLiteral("picture.") + test::testPictureSuffix(c.format));
  const QImage reference = test::testPictureReference(size, test::testPictureHasAlpha(c.format));
  ASSERT_EQ(test::writeTestPicture(path, reference, c.format, c.orientation), QString());
  // What the frame shows of it: laid over black.
  QImage overBlack(size, QImage::Format_RGB32);
  // A new QImage has undefined pixels, so the fill must come before the drawing. The painter is a
  // temporary that ends with its statement, which finishes the painting before overBlack is read.
  overBlack.fill(Qt::black);
  QPainter(&overBlack).drawImage(0, 0, reference);

  Timeline timeline =
      makeTimeline({makeTrack(1, Track::TrackType::video, {makeClip(1, 0, 1, ClipKind::media, CardKind::image)})});
  // The frame is the picture's own size, so nothing is rescaled, and what differs from the
  // reference comes from the format's coding and the colour and alpha handling.
  timeline.settings.resolution = {size.width(), size.height()};
  const auto assetURL = [&](const QUuid& id) -> std::optional<QUrl> {
    if (id != fixedId(1001)) return std::nullopt;
    return QUrl::fromLocalFile(path);
  };

  AssetProbeCache probes(2);
  SourceFrameDecoder decoder(probes, 2);
  FrameRenderer renderer(probes, decoder);
  const std::optional<Image> paused = renderer.render(RenderPlanBuilder::build(timeline), 3, PreviewQuality::full,
                                                      FrameSourceIndex(timeline, assetURL));
  ASSERT_TRUE(paused);
  const QImage preview =
      renderer.context()
          .createQImage(*paused, {0, 0, double(size.width()), double(size.height())}, QImage::Format_ARGB32)
          .convertToFormat(QImage::Format_RGB32);
  auto built = PreviewEngine::buildComposition(timeline, assetURL);
  const auto* result = std::get_if<CompositionResult>(&built);
  ASSERT_NE(result, nullptr);
  const std::optional<QImage> drawn = renderFrame(*result, MediaTime::fromSeconds(0.5));
  ASSERT_TRUE(drawn);
  const QImage exported = drawn->convertToFormat(QImage::Format_RGB32);
  // The export may stray further from the reference than from the preview, since lossy formats
  // lose something in the file itself, while both paths read that same loss.
  EXPECT_GE(test::picturePSNR(exported, overBlack), 45.0);
  EXPECT_GE(test::picturePSNR(preview, exported), 50.0);

  // The still the export writes: 16-bit TIFF for a deep picture, PNG for the others.
  const bool deep = test::testPictureIsDeep(c.format);
  ExportOptions options;
  options.outputType = ExportOutputType::image;
  options.image.format = deep ? ExportImageFormat::tiff16 : ExportImageFormat::png;
  // The written still has to come out at the picture's size to be compared with overBlack pixel
  // for pixel.
  options.useNativeAssetSize = true;
  options.nativeAssetSize = QSizeF(size);
  options.playheadTime = 0.5;
  options.projectFrameRate = 30;
  const QString still = dir.path(deep ? QStringLiteral("still.tiff") : QStringLiteral("still.png"));
  TimelineExport exporting(timeline, options, assetURL);
  // A failed export throws ExportError. Nothing here catches it, so GoogleTest reports the escaped
  // exception as the failure, and the still is read back only after a finished run.
  ExportEngine::run(exporting.request(still));
  PictureReader written(still);
  const QImage writtenPicture = written.read();
  ASSERT_FALSE(writtenPicture.isNull()) << written.errorString().toStdString();
  EXPECT_GE(test::picturePSNR(writtenPicture.convertToFormat(QImage::Format_RGB32), overBlack), 45.0);
  // The comparison above converts to RGB32 first and so cannot tell a 16-bit still from one
  // reduced to 8 bits. This check looks at the picture as it was read, before any conversion.
  if (deep) {
    EXPECT_GE(test::middleRowBlues(writtenPicture).size(), 12) << "the still was cut to eight bits on its way";
  }
}

// Together the cases use every orientation from 2 to 8, the ones that need turning or mirroring,
// with 6 used twice. Replacing a case can therefore leave an orientation untested as well as a
// format.
INSTANTIATE_TEST_SUITE_P(Formats, StillPictureFormatTest,
                         ::testing::Values(FormatCase{"Tiff8TurnedRight", test::TestPictureFormat::tiff8, 6},
                                           FormatCase{"Tiff16UpsideDown", test::TestPictureFormat::tiff16, 3},
                                           FormatCase{"WebPLossyTurnedLeft", test::TestPictureFormat::webpLossy, 8},
                                           FormatCase{"WebPLosslessAlphaTransposed",
                                                      test::TestPictureFormat::webpLosslessAlpha, 5},
                                           FormatCase{"Heic8TurnedRight", test::TestPictureFormat::heic8, 6},
                                           FormatCase{"Heic10Mirrored", test::TestPictureFormat::heic10, 2},
                                           FormatCase{"AvifTransverse", test::TestPictureFormat::avif, 7},
                                           FormatCase{"Png16Flipped", test::TestPictureFormat::png16, 4}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorn
