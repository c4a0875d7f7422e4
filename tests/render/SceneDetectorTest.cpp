/*
 * Exercises scene-cut detection from the inside out: picking cuts from hand-made score lists, then
 * the histogram, distance and thumbnail helpers on tiny inputs, then detection on clips written to
 * a temporary directory and on unreadable paths. Cuts are compared exactly, in ticks of 1/600 s,
 * so being one frame off fails. The first two parts touch no video file, so a failure there points
 * to the arithmetic rather than to decoding.
 */
#include "render/analysis/SceneDetector.h"

#include "mediasupport/TestClip.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

// Frame numbers must lie in 0 to count - 1, as the index is unchecked; a frame listed twice keeps
// its last score.
std::vector<float> quietWith(std::initializer_list<std::pair<int, float>> spikes, int count = 40) {
  std::vector<float> scores(static_cast<std::size_t>(count), 0.0f);
  for (const auto& [frame, score] : spikes) scores[static_cast<std::size_t>(frame)] = score;
  return scores;
}

std::vector<std::int64_t> cutTicks(const std::vector<RationalTime>& cuts) {
  std::vector<std::int64_t> ticks;
  for (const RationalTime& cut : cuts) {
    EXPECT_EQ(cut.timescale, 600);
    ticks.push_back(cut.value);
  }
  return ticks;
}

TEST(SceneDetector, PicksCutsThatStandOutFromTheRecentPast) {
  struct Case {
    const char* name;
    std::vector<float> scores;
    int windowFrames;
    std::vector<std::int64_t> expectedTicks;  // at 25 fps a frame is 24 ticks
  };
  // Over a zero background 0.4 must pass and 0.3 must not, yet a constant 0.5 gives no cut, so a
  // score's height alone does not decide. Frame 14 becomes 14 * 24 = 336.
  const Case cases[] = {
      {"a spike after a static stretch", quietWith({{10, 0.4f}}), 15, {240}},
      {"below the floor", quietWith({{10, 0.3f}}), 15, {}},
      {"4 frames apart: the stronger", quietWith({{10, 0.8f}, {14, 0.9f}}), 15, {336}},
      {"6 frames apart: both", quietWith({{10, 0.8f}, {16, 0.9f}}), 15, {240, 384}},
      {"never in the first three frames", quietWith({{1, 0.9f}, {2, 0.9f}}), 15, {}},
      {"a window under three frames", quietWith({{10, 0.9f}}), 2, {}},
      {"a busy stretch hides a modest change", std::vector<float>(40, 0.5f), 15, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneDetector::Configuration configuration;
    configuration.windowFrames = c.windowFrames;
    EXPECT_EQ(cutTicks(SceneDetector::pickCuts(c.scores, configuration, 25)), c.expectedTicks);
  }
}

TEST(SceneDetector, HistogramsAndDistances) {
  // With 64 bins each covers 4 levels: 0 and 3 share bin 0, 4 opens bin 1, 128 / 4 = 32.
  const std::vector<std::uint8_t> luma = {0, 3, 4, 255, 128};
  const auto histogram = SceneDetector::lumaHistogram(luma, 64);
  ASSERT_EQ(histogram.size(), 64u);
  EXPECT_EQ(histogram[0], 2u);
  EXPECT_EQ(histogram[1], 1u);
  EXPECT_EQ(histogram[32], 1u);
  EXPECT_EQ(histogram[63], 1u);
  EXPECT_EQ(SceneDetector::chiSquareDistance(histogram, histogram), 0.0f);
  EXPECT_FLOAT_EQ(SceneDetector::chiSquareDistance({4, 0}, {0, 4}), (16.0f / 5 + 16.0f / 5) / 2);
  EXPECT_EQ(SceneDetector::chiSquareDistance({}, {1, 2}), 0.0f);

  QImage picture(17, 9, QImage::Format_RGBA8888);
  picture.fill(QColor(100, 150, 200));
  const auto thumbnail = SceneDetector::lumaThumbnail(picture, 8);
  EXPECT_EQ(thumbnail.width, 2);
  EXPECT_EQ(thumbnail.height, 1);
  // (7600 + 22500 + 6000) >> 8 = 141 for both pixels; the weights add up to 256.
  EXPECT_EQ(thumbnail.bytes, (std::vector<std::uint8_t>(2, (76 * 100 + 150 * 150 + 30 * 200) >> 8)));
}

class SceneDetectorMedia : public ::testing::Test {
 protected:
  // A second call in one test would reuse the same path. EXPECT is used because a fatal ASSERT
  // cannot return from a function with a result.
  QString write(const std::function<QColor(int, int, int)>& pixel, int frameCount) {
    test::TestClipRecipe desc;
    desc.size = QSize(128, 96);
    desc.frameCount = frameCount;
    desc.pixel = pixel;
    const QString path = m_dir.path(QStringLiteral("clip.mkv"));
    EXPECT_EQ(test::writeTestClip(path, desc), QString());
    return path;
  }
  test::TempDir m_dir;
};

// A chequerboard shot, then a striped one: one cut, at the first frame of the second shot.
TEST_F(SceneDetectorMedia, TwoShotsGiveExactlyOneCut) {
  const QString path = write(
      [](int index, int x, int y) {
        // Within a shot the picture ignores the index, so only frame 12 differs from the one
        // before it.
        if (index < 12) return ((x / 16 + y / 16) % 2) ? QColor(235, 235, 235) : QColor(20, 20, 20);
        return (y / 8) % 3 == 0 ? QColor(60, 90, 160) : QColor(140, 120, 100);
      },
      24);
  const auto result = SceneDetector::detect(path);
  ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
  EXPECT_EQ(result.value().frameCount, 24);
  EXPECT_EQ(result.value().scores.size(), 24u);
  EXPECT_EQ(result.value().scores[0], 0.0f);
  // Frame 12 at 600/600 s means the recipe's default rate must stay 12 fps.
  EXPECT_EQ(result.value().cuts, std::vector<RationalTime>{RationalTime(600, 600)});
}

TEST_F(SceneDetectorMedia, AFadeIsNoCut) {
  const QString path = write(
      [](int index, int x, int) {
        // The brightest value is 35 * 7 + 127 / 16 = 252, so the clamp never flattens the fade's
        // end.
        const int level = std::min(255, index * 7 + x / 16);
        return QColor(level, level, level);
      },
      36);
  const auto result = SceneDetector::detect(path);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value().frameCount, 36);
  EXPECT_TRUE(result.value().cuts.empty());
}

TEST(SceneDetector, FilesThatCannotBeReadFail) {
  test::TempDir dir;
  EXPECT_EQ(SceneDetector::detect(dir.path(QStringLiteral("none.mp4"))).error().kind, MediaError::Kind::fileNotFound);
  // An existing file with a video suffix but no video inside; only failure is required, not a
  // particular kind.
  const QString text = dir.write(QStringLiteral("notes.mkv"), "plain words");
  EXPECT_FALSE(SceneDetector::detect(text).ok());
}

}  // namespace
}  // namespace vorn
