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
