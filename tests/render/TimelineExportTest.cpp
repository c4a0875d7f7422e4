#include "ExportTestSupport.h"
#include "TimelineFixtures.h"
#include "mediasupport/TestClip.h"
#include "render/export/ExportError.h"
#include "render/export/TimelineExport.h"
#include "support/TempDir.h"

#include <QImage>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::fixedId;
using test::makeClip;
using test::makeTimeline;
using test::makeTrack;
using test::makeTransition;

// A red clip dissolving into a green one, exported through the composition build and the compositor.
class TimelineExportTest : public ::testing::Test {
 protected:
  QString solidMovie(const QString& name, QColor colour, double seconds) {
    const QString path = m_dir.path(name);
    test::TestClipSpec desc;
    desc.size = {64, 36};
    desc.frameCount = int(seconds * 12);
    desc.pixel = [colour](int, int, int) { return colour; };
    EXPECT_TRUE(test::writeTestClip(path, desc).isEmpty());
    return path;
  }

  Timeline redToGreen() {
    m_paths.insert(fixedId(1001), solidMovie(QStringLiteral("red.mp4"), QColor(255, 0, 0), 3));
    m_paths.insert(fixedId(1002), solidMovie(QStringLiteral("green.mp4"), QColor(0, 255, 0), 2));
    Track track =
        makeTrack(1, Track::TrackType::video, {makeClip(1, 0, 2), makeClip(2, 2, 2)}, {makeTransition(10, 1, 2, 1)});
    Timeline timeline = makeTimeline({track});
    timeline.settings.resolution = {64, 36};
    return timeline;
  }

  PreviewEngine::AssetURLResolver resolver() const {
    return [paths = m_paths](const QUuid& id) -> std::optional<QUrl> {
      if (!paths.contains(id)) return std::nullopt;
      return QUrl::fromLocalFile(paths.value(id));
    };
  }

  test::TempDir m_dir;
  QHash<QUuid, QString> m_paths;
};

TEST_F(TimelineExportTest, MovieAndStillAreDrawnByTheCompositor) {
  const Timeline timeline = redToGreen();
  ExportOptions options;
  // The export's own size, not the timeline's, decides the frame; a native size keeps it tiny.
  options.useNativeAssetSize = true;
  options.nativeAssetSize = QSizeF(64, 36);
  TimelineExport movie(timeline, options, resolver());
  ExportEngine::run(movie.request(m_dir.path("cut.mp4")));
  const test::ProbedFile file = test::probeFile(m_dir.path("cut.mp4"));
  ASSERT_EQ(file.video.size(), 1u);
  EXPECT_EQ(file.video[0].packets, 120);

  // The output may not replace one of the clips it reads.
  EXPECT_THROW(ExportEngine::run(movie.request(m_paths.value(fixedId(1001)))), ExportError);

  options.outputType = ExportOutputType::image;
  options.playheadTime = 60;
  TimelineExport still(timeline, options, resolver());
  ExportEngine::run(still.request(m_dir.path("last.png")));
  const QImage image(m_dir.path("last.png"));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(64, 36));
  const QColor last = image.pixelColor(32, 18);
  EXPECT_GT(last.green(), 200) << "the last frame, not black";
  EXPECT_LT(last.red(), 40);
}

TEST_F(TimelineExportTest, CompositionIsBuiltAtTheExportSizeNotTheTimelines) {
  const Timeline timeline = redToGreen();
  ExportOptions options;
  options.outputType = ExportOutputType::image;
  options.resolution = ExportResolution::p720;
  options.aspectRatio = ExportAspectRatio::square1x1;
  // Deep frames, as the agent's frame render of a 10-bit timeline draws them.
  options.bitDepth = ExportBitDepth::ten;
  options.playheadTime = 0.5;
  TimelineExport still(timeline, options, resolver());
  EXPECT_EQ(still.composition().compositorConfig->renderSize, QSizeF(720, 720));
  ExportEngine::run(still.request(m_dir.path("square.png")));
  const QImage image(m_dir.path("square.png"));
  ASSERT_EQ(image.size(), QSize(720, 720));
  // The 16:9 red clip is fitted into the square: red across the middle, black bars above and below.
  EXPECT_GT(image.pixelColor(360, 360).red(), 200);
  EXPECT_LT(image.pixelColor(360, 40).red(), 40);
}

}  // namespace
}  // namespace vorn
