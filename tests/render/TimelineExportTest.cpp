#include "ExportTestSupport.h"
#include "TimelineFixtures.h"
#include "mediasupport/TestClip.h"
#include "platform/media/VideoFrameReader.h"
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

// A white or red movie exported in each colour space: the written codes are those of the space, and
// our own reader, which tone-maps HDR back to SDR, sees the picture it started from.
TEST_F(TimelineExportTest, MoviesAreEncodedInTheirColourSpace) {
  m_paths.insert(fixedId(1001), solidMovie(QStringLiteral("white.mp4"), QColor(255, 255, 255), 1));
  m_paths.insert(fixedId(1002), solidMovie(QStringLiteral("red.mp4"), QColor(255, 0, 0), 1));
  struct Case {
    ExportColorSpace space;
    ExportEncoding encoding;
    ExportBitDepth depth;
    int clip;
    int luma;  // the written luma code at the centre
    QColor read;
    int readTolerance;  // the reader's tone mapping rolls HDR highlights off a little
  };
  const Case cases[] = {
      {ExportColorSpace::rec709, ExportEncoding::h264, ExportBitDepth::eight, 1, 235, QColor(255, 255, 255), 6},
      // 64 + 876 × 0.5807 (203 cd/m² on the PQ curve) and 64 + 876 × 0.75 (the HLG reference level).
      {ExportColorSpace::rec2020PQ, ExportEncoding::hevc, ExportBitDepth::ten, 1, 573, QColor(255, 255, 255), 16},
      {ExportColorSpace::rec2020HLG, ExportEncoding::hevc, ExportBitDepth::ten, 1, 721, QColor(255, 255, 255), 16},
      // Display P3 stores sRGB red as (0.918, 0.200, 0.139); the reader shows those codes unconverted.
      {ExportColorSpace::displayP3, ExportEncoding::h264, ExportBitDepth::eight, 2, -1, QColor(234, 51, 35), 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.space));
    Timeline timeline = makeTimeline({makeTrack(1, Track::TrackType::video, {makeClip(c.clip, 0, 1)})});
    timeline.settings.resolution = {64, 36};
    ExportOptions options;
    options.useNativeAssetSize = true;
    options.nativeAssetSize = QSizeF(64, 36);
    options.encoding = c.encoding;
    options.container = ExportContainer::mov;
    options.colorSpace = c.space;
    options.bitDepth = c.depth;
    TimelineExport movie(timeline, options, resolver());
    const QString path = m_dir.path(QStringLiteral("colour-%1.mov").arg(int(c.space)));
    ExportEngine::run(movie.request(path));
    if (c.luma >= 0) {
      EXPECT_NEAR(test::firstFrameLuma(path, 32, 18), c.luma, 4);
    }

    auto reader = VideoFrameReader::open(path);
    ASSERT_TRUE(reader);
    auto frame = reader.value()->frame(RationalTime::fromSeconds(0.5));
    ASSERT_TRUE(frame);
    const QColor pixel = frame.value().image.pixelColor(32, 18);
    EXPECT_NEAR(pixel.red(), c.read.red(), c.readTolerance);
    EXPECT_NEAR(pixel.green(), c.read.green(), c.readTolerance);
    EXPECT_NEAR(pixel.blue(), c.read.blue(), c.readTolerance);
  }
}

}  // namespace
}  // namespace vorn
