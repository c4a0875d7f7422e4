#include "platform/FrameTimecode.h"

#include <QString>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace vorn {
namespace {

constexpr double kFilm = 24000.0 / 1001;
constexpr double kNtsc = 30000.0 / 1001;

// One time at every rate a timecode is written at, in each layout: the frame the time falls in, counted as whole
// seconds of the rate's frames (24 at 23.976, 30 at 29.97, as non-drop timecode counts them).
TEST(FrameTimecode, WritesTheFrameTheTimeFallsInAtEveryRate) {
  using Layout = TimecodeLayout;
  const struct {
    double seconds;
    double fps;
    const char* transport;
    const char* inspector;
    const char* frameName;
    const char* wholeSeconds;
  } cases[] = {
      // 3725.5 s: half a second past 62 min 5 s, where the rate's frames do not drift from the clock.
      {3725.5, 24, "01:02:05:12", "62:05:12", "62:05.12", "62:05"},
      {3725.5, 25, "01:02:05:12", "62:05:12", "62:05.12", "62:05"},
      {3725.5, 30, "01:02:05:15", "62:05:15", "62:05.15", "62:05"},
      {3725.5, 50, "01:02:05:25", "62:05:25", "62:05.25", "62:05"},
      {3725.5, 60, "01:02:05:30", "62:05:30", "62:05.30", "62:05"},
      // The NTSC rates count their frames, which run a little slower than the clock: 3725.5 s is frame 89322 at
      // 23.976 (3721 s and 18 frames of 24) and frame 111653 at 29.97 (3721 s and 23 frames of 30).
      {3725.5, kFilm, "01:02:01:18", "62:01:18", "62:01.18", "62:01"},
      {3725.5, kNtsc, "01:02:01:23", "62:01:23", "62:01.23", "62:01"},
      // 7.75 s and 23.5 s, a clip and a sequence.
      {7.75, 24, "00:00:07:18", "00:07:18", "00:07.18", "00:07"},
      {7.75, 30, "00:00:07:22", "00:07:22", "00:07.22", "00:07"},
      {23.5, 24, "00:00:23:12", "00:23:12", "00:23.12", "00:23"},
      {23.5, 25, "00:00:23:12", "00:23:12", "00:23.12", "00:23"},
      {23.5, 30, "00:00:23:15", "00:23:15", "00:23.15", "00:23"},
      {23.5, kFilm, "00:00:23:11", "00:23:11", "00:23.11", "00:23"},
      {23.5, kNtsc, "00:00:23:14", "00:23:14", "00:23.14", "00:23"},
      // A time between frames is the frame it falls in, not the nearest: 1.5 frames is frame 1.
      {0.0625, 24, "00:00:00:01", "00:00:01", "00:00.01", "00:00"},
      {1.5, kNtsc, "00:00:01:14", "00:01:14", "00:01.14", "00:01"},
      {59.99, 30, "00:00:59:29", "00:59:29", "00:59.29", "00:59"},
      {59.99, 60, "00:00:59:59", "00:59:59", "00:59.59", "00:59"},
      // The last frame of a second, and a time a hair under a frame's start as doubles compute it.
      {26.0 / 24.0, 24, "00:00:01:02", "00:01:02", "00:01.02", "00:01"},
      {1.68, 25, "00:00:01:17", "00:01:17", "00:01.17", "00:01"},
      {0.7, 50, "00:00:00:35", "00:00:35", "00:00.35", "00:00"},
      // Nothing to count: before the start, not a number, infinite; and the transport's layout past the last frame.
      {-2, 24, "00:00:00:00", "00:00:00", "00:00.00", "00:00"},
      {std::nan(""), 48, "00:00:00:00", "00:00:00", "00:00.00", "00:00"},
      {std::numeric_limits<double>::infinity(), 30, "--:--:--:--", "00:00:00", "00:00.00", "00:00"},
      {1e16, 30, "--:--:--:--", "5003999585967:13:02", "5003999585967:13.02", "5003999585967:13"},
      {360000, 24, "100:00:00:00", "6000:00:00", "6000:00.00", "6000:00"},
      // A rate that makes no frames writes the time at 30 frames a second.
      {61.5, 0, "00:01:01:15", "01:01:15", "01:01.15", "01:01"},
      {61.5, -24, "00:01:01:15", "01:01:15", "01:01.15", "01:01"},
      {61.5, std::nan(""), "00:01:01:15", "01:01:15", "01:01.15", "01:01"},
      {61.5, 0.3, "00:01:01:15", "01:01:15", "01:01.15", "01:01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.seconds << " s at " << c.fps);
    EXPECT_EQ(frameTimecode(c.seconds, c.fps, Layout::hoursMinutesSecondsFrames), QLatin1String(c.transport));
    EXPECT_EQ(frameTimecode(c.seconds, c.fps, Layout::minutesSecondsFrames), QLatin1String(c.inspector));
    EXPECT_EQ(frameTimecode(c.seconds, c.fps, Layout::minutesSecondsDotFrames), QLatin1String(c.frameName));
    EXPECT_EQ(frameTimecode(c.seconds, c.fps, Layout::minutesSeconds), QLatin1String(c.wholeSeconds));
  }
}

// The frames of a rate, their starts computed as a person's edits and an agent's times compute them (k / fps, k
// steps of 1/fps summed, k times 1/fps), each read as its own frame: 24 steps of 1/24 s is frame 24, "00:01:00",
// never the last frame of the second before.
TEST(FrameTimecode, AFrameStartIsItsFrameWhateverTheFloatError) {
  for (const double fps : {kFilm, 24.0, 25.0, kNtsc, 30.0, 50.0, 60.0}) {
    SCOPED_TRACE(fps);
    const std::int64_t perSecond = std::llround(fps);
    const auto expected = [perSecond](std::int64_t k) {
      return QStringLiteral("%1:%2:%3")
          .arg(k / perSecond / 60, 2, 10, QLatin1Char('0'))
          .arg(k / perSecond % 60, 2, 10, QLatin1Char('0'))
          .arg(k % perSecond, 2, 10, QLatin1Char('0'));
    };
    double summed = 0;
    for (std::int64_t k = 0; k <= 4000; ++k) {
      ASSERT_EQ(frameTimecode(double(k) / fps, fps, TimecodeLayout::minutesSecondsFrames), expected(k)) << k;
      ASSERT_EQ(frameTimecode(summed, fps, TimecodeLayout::minutesSecondsFrames), expected(k)) << "summed " << k;
      ASSERT_EQ(frameTimecode(double(k) * (1.0 / fps), fps, TimecodeLayout::minutesSecondsFrames), expected(k))
          << "multiplied " << k;
      summed += 1.0 / fps;
    }
  }
  double second = 0;
  for (int step = 0; step < 24; ++step) second += 1.0 / 24;
  EXPECT_LT(second, 1.0) << "the sum this case is about";
  EXPECT_EQ(frameTimecode(second, 24, TimecodeLayout::hoursMinutesSecondsFrames), QStringLiteral("00:00:01:00"));
  EXPECT_EQ(frameTimecode(second, 24, TimecodeLayout::minutesSeconds), QStringLiteral("00:01"));
}

}  // namespace
}  // namespace vorn
