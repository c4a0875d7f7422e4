// A movie whose data ends before its clip does: the paused preview, the compositor and the export all agree on what
// they show, and the export tells the missing part as missing media.

#include "TimelineFixtures.h"
#include "mediasupport/DamagedMedia.h"
#include "mediasupport/MediaProbe.h"
#include "mediasupport/TestClip.h"
#include "platform/media/VideoFrameReader.h"
#include "render/export/ExportEngine.h"
#include "render/export/RenderFrame.h"
#include "render/export/TimelineExport.h"
#include "render/frame/FrameRenderer.h"
#include "render/plan/RenderPlanBuilder.h"
#include "render/preview/CompositionMediaFiles.h"
#include "render/preview/PreviewEngine.h"
#include "support/TempDir.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <functional>

namespace vorn {
namespace {

using test::fixedId;
using test::makeClip;
using test::makeTimeline;
using test::makeTrack;

constexpr int kFramesPerSecond = 12;

class MediaEndingEarlyTest : public ::testing::Test {
 protected:
  void SetUp() override { CompositionMediaFiles::forgetRemembered(); }
  void TearDown() override { CompositionMediaFiles::forgetRemembered(); }

  // A red movie of `seconds` at 64 x 36, its index first or last. Its red is grainy, so that its pictures and not
  // its index make up most of the file.
  QString redMovie(const QString& name, double seconds, bool indexFirst) {
    const QString path = m_dir.path(name);
    test::TestClipRecipe recipe;
    recipe.size = {64, 36};
    recipe.framesPerSecond = kFramesPerSecond;
    recipe.frameCount = int(seconds * kFramesPerSecond);
    recipe.keyframeInterval = kFramesPerSecond;
    recipe.indexFirst = indexFirst;
    recipe.pixel = [](int index, int x, int y) {
      const unsigned grain = (unsigned(index) * 73856093u) ^ (unsigned(x) * 19349663u) ^ (unsigned(y) * 83492791u);
      return QColor(215 + int(grain % 41), int((grain >> 8) % 24), int((grain >> 16) % 24));
    };
    EXPECT_EQ(test::writeTestClip(path, recipe), QString());
    return path;
  }

  PreviewEngine::AssetURLResolver resolver() const {
    return [paths = m_paths](const QUuid& id) -> std::optional<QUrl> {
      if (!paths.contains(id)) return std::nullopt;
      return QUrl::fromLocalFile(paths.value(id));
    };
  }

  static QColor centre(const QImage& image) { return image.pixelColor(image.width() / 2, image.height() / 2); }

  test::TempDir m_dir;
  QHash<QUuid, QString> m_paths;
};

// A clip of four seconds over a file that holds two: a movie written with its index first and cut at half
// (the index still promises four seconds), and a file replaced by a shorter one. The part past the data is
// missing media from where the data ends, and black on every path, not the last frame held; the part before
// it shows. A clip a frame longer than its file is whole.
TEST_F(MediaEndingEarlyTest, ThePartPastWhereTheDataEndsIsMissingMediaAndBlackOnEveryPath) {
  struct Case {
    const char* name;
    std::function<QString()> make;
    double clipSeconds;
    bool missing;
  };
  const Case cases[] = {
      {"index first, cut at half",
       [&] {
         const QString path = redMovie(QStringLiteral("cut.mp4"), 4, true);
         EXPECT_TRUE(test::cutFileTo(path, 50));
         return path;
       },
       4, true},
      {"replaced by a shorter file", [&] { return redMovie(QStringLiteral("short.mp4"), 2, false); }, 4, true},
      {"a frame longer than its file", [&] { return redMovie(QStringLiteral("whole.mp4"), 2, false); },
       2 + 1.0 / kFramesPerSecond, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CompositionMediaFiles::forgetRemembered();
    m_paths = {{fixedId(1001), c.make()}};
    Timeline timeline = makeTimeline({makeTrack(1, Track::TrackType::video, {makeClip(1, 0, c.clipSeconds)})});
    timeline.settings.resolution = {64, 36};

    const std::vector<ExportMissingMedia> told = TimelineExport::missingMedia(timeline, resolver());
    if (!c.missing) {
      EXPECT_TRUE(told.empty());
      continue;
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].name, QStringLiteral("clip 1"));
    EXPECT_GT(told[0].start, 0.3);
    EXPECT_LE(told[0].start, 2.1) << "where the data ends";
    EXPECT_EQ(told[0].end, c.clipSeconds);
    EXPECT_TRUE(told[0].visible);

    const double shown = 0.2;
    const double gap = 3.5;
    AssetProbeCache probes(2);
    SourceFrameDecoder decoder(probes, 2);
    FrameRenderer renderer(probes, decoder);
    const RenderPlan plan = RenderPlanBuilder::build(timeline);
    const FrameSourceIndex sources(timeline, resolver());
    const auto paused = [&](double seconds) {
      const std::optional<Image> frame =
          renderer.render(plan, std::llround(seconds * 30), PreviewQuality::full, sources);
      return frame ? renderer.context().createQImage(*frame, {0, 0, 64, 36}, QImage::Format_ARGB32) : QImage();
    };
    EXPECT_GT(centre(paused(shown)).red(), 200);
    EXPECT_LT(centre(paused(gap)).red(), 40) << "the paused preview holds the last frame";

    auto built = PreviewEngine::buildComposition(timeline, resolver());
    const auto* result = std::get_if<CompositionResult>(&built);
    ASSERT_NE(result, nullptr);
    const std::optional<QImage> played = renderFrame(*result, MediaTime::fromSeconds(shown));
    const std::optional<QImage> playedGap = renderFrame(*result, MediaTime::fromSeconds(gap));
    ASSERT_TRUE(played && playedGap);
    EXPECT_GT(centre(*played).red(), 200);
    EXPECT_LT(centre(*playedGap).red(), 40) << "playback holds the last frame";

    ExportOptions options;
    options.useNativeAssetSize = true;
    options.nativeAssetSize = QSizeF(64, 36);
    TimelineExport movie(timeline, options, resolver());
    const ExportRequest request = movie.request(m_dir.path("out.mp4"));
    ASSERT_EQ(request.missingMedia.size(), 1u);
    EXPECT_EQ(ExportEngine::missingMediaGaps(request.options.normalized(), request.duration, request.missingMedia),
              QStringList{QStringLiteral("clip 1")});
    ExportEngine::run(request);
    EXPECT_NEAR(test::probeFile(m_dir.path("out.mp4")).duration, c.clipSeconds, 0.05);
    auto reader = VideoFrameReader::open(m_dir.path("out.mp4")).take();
    EXPECT_GT(centre(reader->frame(RationalTime::fromSeconds(shown)).value().image).red(), 200);
    EXPECT_LT(centre(reader->frame(RationalTime::fromSeconds(gap)).value().image).red(), 40)
        << "the export holds the last frame";
  }
}

}  // namespace
}  // namespace vorn
