// A picture (a still image) placed on the timeline is drawn the same way by the paused preview and by the export:
// the same rows and columns filled, whatever the picture's and the frame's sizes, and fine detail filtered alike.
// A preview rendered at a reduced tier is held to the export scaled down to the tier's size.

#include "TimelineFixtures.h"
#include "mediasupport/PictureDifference.h"
#include "mediasupport/TestClip.h"
#include "render/export/RenderFrame.h"
#include "render/frame/FrameRenderer.h"
#include "render/plan/RenderPlanBuilder.h"
#include "render/preview/PreviewEngine.h"
#include "support/TempDir.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace vorn {
namespace {

using test::fixedId;
using test::makeClip;
using test::makeTimeline;
using test::makeTrack;

enum class Pattern { photo, checker, lines };

QImage patternPicture(QSize size, Pattern pattern) {
  QImage image(size, QImage::Format_RGB32);
  for (int y = 0; y < size.height(); ++y) {
    for (int x = 0; x < size.width(); ++x) {
      QColor color;
      switch (pattern) {
        case Pattern::photo:
          // Smooth gradients with a few edges, as a photograph has.
          color = QColor((x * 255) / std::max(1, size.width() - 1), (y * 255) / std::max(1, size.height() - 1),
                         ((x / 37 + y / 29) % 2) ? 200 : 60);
          break;
        case Pattern::checker:
          color = ((x + y) % 2) ? QColor(235, 235, 235) : QColor(20, 20, 20);
          break;
        case Pattern::lines:
          color = (y % 2) ? QColor(230, 40, 40) : QColor(30, 30, 200);
          break;
      }
      image.setPixelColor(x, y, color);
    }
  }
  return image;
}

struct StillCase {
  const char* name;
  QSize picture;
  QSize frame;
  Pattern pattern;
  PreviewQuality tier;
};

void PrintTo(const StillCase& c, std::ostream* os) { *os << c.name; }

class StillPictureParityTest : public ::testing::TestWithParam<StillCase> {};

TEST_P(StillPictureParityTest, PreviewAndExportFillTheSameRowsAndFilterAlike) {
  const StillCase& c = GetParam();
  test::TempDir dir;
  const QString path = dir.path(QStringLiteral("picture.png"));
  ASSERT_TRUE(patternPicture(c.picture, c.pattern).save(path));

  Timeline timeline = makeTimeline(
      {makeTrack(1, Track::TrackType::video, {makeClip(1, 0, 1, ClipKind::media, CardKind::image)})});
  timeline.settings.resolution = {c.frame.width(), c.frame.height()};
  const auto assetURL = [&](const QUuid& id) -> std::optional<QUrl> {
    if (id != fixedId(1001)) return std::nullopt;
    return QUrl::fromLocalFile(path);
  };

  AssetProbeCache probes(2);
  SourceFrameDecoder decoder(probes, 2);
  FrameRenderer renderer(probes, decoder);
  const RenderPlan plan = RenderPlanBuilder::build(timeline);
  const std::optional<Image> paused = renderer.render(plan, 3, c.tier, FrameSourceIndex(timeline, assetURL));
  ASSERT_TRUE(paused);
  const QSizeF tierSize = renderSizeAt(QSizeF(c.frame), c.tier);
  const QImage preview =
      renderer.context()
          .createQImage(*paused, {0, 0, tierSize.width(), tierSize.height()}, QImage::Format_ARGB32)
          .convertToFormat(QImage::Format_RGB32);

  auto built = PreviewEngine::buildComposition(timeline, assetURL);
  const auto* result = std::get_if<CompositionResult>(&built);
  ASSERT_NE(result, nullptr);
  const std::optional<QImage> exported = renderFrame(*result, MediaTime::fromSeconds(0.125));
  ASSERT_TRUE(exported);
  ASSERT_EQ(exported->size(), c.frame);
  const QImage compared = test::boxScaled(exported->convertToFormat(QImage::Format_RGB32), int(std::lround(1 / scale(c.tier))));
  ASSERT_EQ(compared.size(), preview.size());
  const double psnr = test::picturePSNR(preview, compared);
  RecordProperty("psnr", std::to_string(psnr));
  EXPECT_GE(psnr, 50) << psnr << " dB";
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, StillPictureParityTest,
    ::testing::Values(
        StillCase{"OddPictureIn720p", {1281, 719}, {1280, 720}, Pattern::photo, PreviewQuality::full},
        StillCase{"OddPictureEnlargedIn1080p", {1281, 719}, {1920, 1080}, Pattern::photo, PreviewQuality::full},
        StillCase{"OddPictureEnlargedIn1080pHalf", {1281, 719}, {1920, 1080}, Pattern::photo, PreviewQuality::half},
        StillCase{"OddPictureIn720pQuarter", {1281, 719}, {1280, 720}, Pattern::photo, PreviewQuality::quarter},
        StillCase{"OddPictureIn1080pHalf", {2561, 1439}, {1920, 1080}, Pattern::photo, PreviewQuality::half},
        StillCase{"OddPictureInOddFrame", {1281, 719}, {1281, 719}, Pattern::photo, PreviewQuality::full},
        StillCase{"CheckerPortraitIn720p", {720, 1280}, {1280, 720}, Pattern::checker, PreviewQuality::full},
        StillCase{"CheckerPortraitIn720pHalf", {720, 1280}, {1280, 720}, Pattern::checker, PreviewQuality::half},
        StillCase{"CheckerPortraitIn720pQuarter", {720, 1280}, {1280, 720}, Pattern::checker,
                  PreviewQuality::quarter},
        StillCase{"LinesPortraitIn720p", {721, 1281}, {1280, 720}, Pattern::lines, PreviewQuality::full},
        StillCase{"LinesPortraitIn720pHalf", {721, 1281}, {1280, 720}, Pattern::lines, PreviewQuality::half},
        StillCase{"SmallCheckerUpscaled", {101, 57}, {1280, 720}, Pattern::checker, PreviewQuality::full}),
    [](const ::testing::TestParamInfo<StillCase>& info) { return std::string(info.param.name); });

// A landscape movie dissolving into a one-pixel checker portrait picture larger than the frame: the export draws
// the dissolve's incoming side from its own copy of the picture, which must be filtered as the preview's is.
TEST(StillPictureDissolveParityTest, ADissolveIntoAFineGridPortraitLooksTheSameInPreviewAndExport) {
  test::TempDir dir;
  const QString moviePath = dir.path(QStringLiteral("landscape.mkv"));
  test::TestClipRecipe recipe;
  recipe.codec = QStringLiteral("ffv1");
  recipe.size = {960, 540};
  recipe.frameCount = 48;
  recipe.framesPerSecond = 24;
  recipe.pixel = [](int, int x, int y) {
    return QColor((x / 2) % 2 ? 230 : 30, (y / 3) % 2 ? 200 : 40, ((x + y) / 5) % 2 ? 180 : 60);
  };
  ASSERT_EQ(test::writeTestClip(moviePath, recipe), QString());
  const QString picturePath = dir.path(QStringLiteral("portrait.png"));
  ASSERT_TRUE(patternPicture({361, 641}, Pattern::checker).save(picturePath));

  Timeline timeline = makeTimeline(
      {makeTrack(1, Track::TrackType::video,
                 {makeClip(1, 0, 2), makeClip(2, 2, 2, ClipKind::media, CardKind::image)},
                 {test::makeTransition(10, 1, 2, 0.5)})});
  timeline.settings.resolution = {640, 360};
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
  const RenderPlan plan = RenderPlanBuilder::build(timeline, QSet<QUuid>{fixedId(10)});
  for (const std::int64_t frame : {45, 48, 51, 72}) {
    const std::optional<QImage> exported = renderFrame(*result, MediaTime::fromSeconds(frame / 24.0));
    ASSERT_TRUE(exported) << frame;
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
      RecordProperty(QStringLiteral("psnr_%1_%2").arg(frame).arg(toString(tier)).toStdString(), std::to_string(psnr));
      EXPECT_GE(psnr, 50) << psnr << " dB";
    }
  }
}

}  // namespace
}  // namespace vorn
