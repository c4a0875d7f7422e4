// A source larger than the timeline is scaled the same way by the paused preview and by the export:
// fine detail of a 1080p picture in a 720p frame must not alias on one path and be filtered on the other.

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

TEST(ScaledSourceParityTest, A1080pSourceInA720pTimelineLooksTheSameInPreviewAndExport) {
  test::TempDir dir;
  const QString path = dir.path(QStringLiteral("detail.mkv"));
  test::TestClipRecipe recipe;
  recipe.codec = QStringLiteral("ffv1");
  recipe.size = {1920, 1080};
  recipe.frameCount = 3;
  recipe.framesPerSecond = 12;
  // Stripes two and three pixels wide, and a grid: detail near the scale's limit, where filters differ.
  recipe.pixel = [](int, int x, int y) {
    return QColor((x / 2) % 2 ? 230 : 30, (y / 3) % 2 ? 200 : 40, ((x + y) / 5) % 2 ? 180 : 60);
  };
  ASSERT_EQ(test::writeTestClip(path, recipe), QString());

  Timeline timeline = makeTimeline({makeTrack(1, Track::TrackType::video, {makeClip(1, 0, 0.25)})});
  timeline.settings.resolution = {1280, 720};
  const auto assetURL = [&](const QUuid& id) -> std::optional<QUrl> {
    if (id != fixedId(1001)) return std::nullopt;
    return QUrl::fromLocalFile(path);
  };

  AssetProbeCache probes(2);
  SourceFrameDecoder decoder(probes, 2);
  FrameRenderer renderer(probes, decoder);
  const RenderPlan plan = RenderPlanBuilder::build(timeline);
  const std::optional<Image> paused =
      renderer.render(plan, 3, PreviewQuality::full, FrameSourceIndex(timeline, assetURL));
  ASSERT_TRUE(paused);
  const QImage preview = renderer.context()
                             .createQImage(*paused, {0, 0, 1280, 720}, QImage::Format_ARGB32)
                             .convertToFormat(QImage::Format_RGB32);

  auto built = PreviewEngine::buildComposition(timeline, assetURL);
  const auto* result = std::get_if<CompositionResult>(&built);
  ASSERT_NE(result, nullptr);
  const std::optional<QImage> exported = renderFrame(*result, MediaTime::fromSeconds(0.1));
  ASSERT_TRUE(exported);
  ASSERT_EQ(exported->size(), preview.size());
  const double psnr = test::picturePSNR(preview, exported->convertToFormat(QImage::Format_RGB32));
  RecordProperty("psnr", std::to_string(psnr));
  EXPECT_GE(psnr, 45) << psnr << " dB";
}

// A pillarboxed portrait movie with fine detail, paused at each reduced tier: the tier shows the export's frame
// scaled down to its size, the pillarbox's fractional edge columns included.
TEST(ScaledSourceParityTest, AReducedTierShowsTheExportScaledDown) {
  test::TempDir dir;
  const QString path = dir.path(QStringLiteral("portrait.mkv"));
  test::TestClipRecipe recipe;
  recipe.codec = QStringLiteral("ffv1");
  recipe.size = {362, 640};
  recipe.frameCount = 3;
  recipe.framesPerSecond = 12;
  recipe.pixel = [](int, int x, int y) {
    return QColor((x / 2) % 2 ? 230 : 30, (y / 3) % 2 ? 200 : 40, ((x + y) / 13) % 2 ? 180 : 60);
  };
  ASSERT_EQ(test::writeTestClip(path, recipe), QString());

  Timeline timeline = makeTimeline({makeTrack(1, Track::TrackType::video, {makeClip(1, 0, 0.25)})});
  timeline.settings.resolution = {640, 360};
  const auto assetURL = [&](const QUuid& id) -> std::optional<QUrl> {
    if (id != fixedId(1001)) return std::nullopt;
    return QUrl::fromLocalFile(path);
  };
  auto built = PreviewEngine::buildComposition(timeline, assetURL);
  const auto* result = std::get_if<CompositionResult>(&built);
  ASSERT_NE(result, nullptr);
  const std::optional<QImage> exported = renderFrame(*result, MediaTime::fromSeconds(0.1));
  ASSERT_TRUE(exported);
  AssetProbeCache probes(2);
  SourceFrameDecoder decoder(probes, 2);
  FrameRenderer renderer(probes, decoder);
  const RenderPlan plan = RenderPlanBuilder::build(timeline);
  for (const PreviewQuality tier : {PreviewQuality::half, PreviewQuality::quarter}) {
    SCOPED_TRACE(toString(tier).toStdString());
    const std::optional<Image> paused = renderer.render(plan, 1, tier, FrameSourceIndex(timeline, assetURL));
    ASSERT_TRUE(paused);
    const QSizeF size = renderSizeAt(QSizeF(640, 360), tier);
    const QImage preview = renderer.context()
                               .createQImage(*paused, {0, 0, size.width(), size.height()}, QImage::Format_ARGB32)
                               .convertToFormat(QImage::Format_RGB32);
    const QImage compared = test::boxScaled(*exported, int(std::lround(1 / scale(tier))));
    ASSERT_EQ(compared.size(), preview.size());
    const double psnr = test::picturePSNR(preview, compared);
    RecordProperty("psnr_" + toString(tier).toStdString(), std::to_string(psnr));
    EXPECT_GE(psnr, 50) << psnr << " dB";
  }
}

}  // namespace
}  // namespace vorn
