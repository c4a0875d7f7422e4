#include "platform/FrameTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorn {
namespace {

// Frame starts however they are computed, a frame's middle and a real part of a frame before a start,
// at the editor's rates and the broadcast ones.
TEST(FrameTime, FrameStartsReadAsTheirFrameAtEveryRate) {
  for (const double fps : {24000.0 / 1001, 24.0, 25.0, 30000.0 / 1001, 30.0, 48.0, 60.0}) {
    SCOPED_TRACE(fps);
    double summed = 0;
    for (std::int64_t k = 0; k <= 5000; ++k) {
      const double start = double(k) / fps;
      ASSERT_EQ(frameIndexAt(start, fps), k);
      ASSERT_EQ(frameIndexAt(summed, fps), k) << "summed " << k;
      ASSERT_EQ(frameIndexAt(k * (1.0 / fps), fps), k) << "multiplied " << k;
      ASSERT_EQ(frameIndexAt(frameStartTime(k, fps), fps), k);
      ASSERT_EQ(frameIndexAt((double(k) + 0.5) / fps, fps), k);
      ASSERT_EQ(frameIndexAtOrAfter(start, fps), k);
      ASSERT_EQ(frameIndexAtOrAfter(summed, fps), k);
      ASSERT_EQ(nearestFrameIndex((double(k) + 0.49) / fps, fps), k);
      ASSERT_EQ(nearestFrameTime(summed, fps), frameStartTime(k, fps));
      if (k > 0) {
        ASSERT_EQ(frameIndexAt((double(k) - 0.01) / fps, fps), k - 1);
        ASSERT_EQ(frameIndexAtOrAfter((double(k) - 0.99) / fps, fps), k);
        ASSERT_EQ(frameFloorTime((double(k) - 0.01) / fps, fps), frameStartTime(k - 1, fps));
      }
      summed += 1.0 / fps;
    }
  }
}

// The frames that show a stretch of the timeline: those whose start lies in [start, end), edges on a frame start
// however they were computed, and none for a stretch in which no frame starts.
TEST(FrameTime, AStretchShowsOnTheFramesThatStartInIt) {
  const struct {
    double start, end, fps;
    std::int64_t first, last;  // the frames shown, one past the last
  } cases[] = {
      {2.1, 3.1, 24, 51, 75},            // ends at 74.4 frames: frame 74 starts inside
      {4.05, 5.05, 24, 98, 122},         // 97.2 to 121.2
      {4.05, 5.05, 25, 102, 127},        // 101.25 to 126.25
      {20.9, 21.9, 30, 627, 657},        // on frame starts
      {19.1 + 1.8, 21.9, 30, 627, 657},  // a hair past frame 627's start is on it
      {0.1 * 3, 1, 30, 9, 30},           // 0.30000000000000004
      {0.49, 0.51, 30, 15, 16},          // shorter than a frame, with a frame start inside
      {0.45, 0.46, 30, 14, 14},          // no frame starts inside: shown on none
      {1.0 / 48, 3.0 / 48, 48, 1, 3},    // 48 fps frames between 1/600 s ticks
      {-1, 0.5, 24, 0, 12},              // before the timeline
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " to " << c.end << " at " << c.fps);
    const FrameSpan span = framesShowing(c.start, c.end, c.fps);
    EXPECT_EQ(span.first, c.first);
    EXPECT_EQ(span.end, c.last);
    EXPECT_EQ(span.isEmpty(), c.first == c.last);
  }
  EXPECT_TRUE(framesShowing(std::nan(""), 1, 30).isEmpty());
  EXPECT_TRUE(framesShowing(0, std::nan(""), 30).isEmpty());
  EXPECT_TRUE(framesShowing(0, 1, 0).isEmpty());
}

TEST(FrameTime, TimesWithoutAFrameReadAsTheFirstOrTheLast) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(frameIndexAt(nan, 24), 0);
  EXPECT_EQ(frameIndexAt(-1, 24), 0);
  EXPECT_EQ(frameIndexAt(-inf, 24), 0);
  EXPECT_EQ(frameIndexAt(inf, 24), kLargestFrameIndex);
  EXPECT_EQ(frameIndexAt(1e300, 24), kLargestFrameIndex);
  EXPECT_EQ(frameIndexAt(2, 0), 0);
  EXPECT_EQ(frameIndexAt(2, nan), 0);
  EXPECT_EQ(frameStartTime(5, 0), 0);
  EXPECT_EQ(nearestFrameTime(0.3, 0), 0.3);
  EXPECT_TRUE(std::isnan(nearestFrameTime(nan, 24)));
  EXPECT_EQ(frameFloorTime(0.3, -1), 0.3);
}

}  // namespace
}  // namespace vorn
