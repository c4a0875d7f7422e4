/*
 * Drives seeking, playing, stepping and shuttling on a TimelineState whose player is replaced by
 * callbacks. The state moves its own playhead and asks for seeks through onRequestSeek, so the
 * tests can compare the playhead with the recorded requests. While scrubbing, requests are coarse
 * and limited by scrubSeekClock; endPlayheadScrub then sends an exact one. A play or shuttle
 * callback that returns false refuses the change.
 */
#include "TimelineBuilders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorn {
namespace {

using namespace vorn::test;

struct SeekRecord {
  double time;
  PreviewSeekPrecision precision;
};

// A timeline state wired to a fake player and a hand-driven clock.
struct TransportFixture {
  // The callbacks capture this, so they work as long as the fixture stays alive and in place.
  explicit TransportFixture(Timeline timeline) : state(std::move(timeline)) {
    state.scrubSeekClock = [this] { return now; };
    state.onRequestSeek = [this](double t, PreviewSeekPrecision p) { seeks.push_back({t, p}); };
  }
  TimelineState state;
  // Seconds that pass only when a test adds to them, so the seek limit does not depend on how fast
  // the test runs.
  double now = 100;
  std::vector<SeekRecord> seeks;
};

Timeline tenSeconds(FrameRate rate = FrameRate::fps24) {
  Timeline timeline = makeTimeline({videoTrack({mediaClip(0, 10)})});
  timeline.settings.frameRate = rate;
  return timeline;
}

TEST(TimelineSeek, ClampsToTheTimeline) {
  TransportFixture f(tenSeconds());
  struct Row {
    double requested;
    double expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // NaN goes to 0. 4.2 s is 100.8 frames at 24 a second and stays as it is: a plain seek does not
  // round to frames.
  for (const Row& row : {Row{12, 10}, Row{-3, 0}, Row{std::nan(""), 0}, Row{inf, 10}, Row{-inf, 0}, Row{4.2, 4.2}}) {
    f.state.seek(row.requested, false);
    EXPECT_EQ(f.state.playheadTime(), row.expected) << row.requested;
    EXPECT_EQ(f.seeks.back().time, row.expected);
    EXPECT_EQ(f.seeks.back().precision, PreviewSeekPrecision::exact);
  }
  TransportFixture empty(Timeline{});
  empty.state.seek(5, true);
  EXPECT_EQ(empty.state.playheadTime(), 0);
}

TEST(TimelineSeek, ScrubSendsAtMostOneCoarseSeekPerTwelfthOfASecond) {
  TransportFixture f(tenSeconds());
  f.state.setScrubbingPlayhead(true);
  f.state.seek(1, false);
  f.now += 0.05;
  // 0.05 s is less than 1/12 s, so the player gets no second request, though the playhead moves.
  f.state.seek(2, false);
  EXPECT_EQ(f.state.playheadTime(), 2);
  ASSERT_EQ(f.seeks.size(), 1u);
  EXPECT_EQ(f.seeks[0].precision, PreviewSeekPrecision::coarse);
  f.now += 1.0 / 12;
  f.state.seek(3, false);
  EXPECT_EQ(f.seeks.size(), 2u);

  // Ending the scrub settles on a frame with one exact seek; the next scrub's first seek goes out at once.
  f.state.seek(1.02, false);
  // 1.02 s is 24.48 frames, so the playhead settles on frame 24, at 1 s.
  f.state.endPlayheadScrub();
  EXPECT_DOUBLE_EQ(f.state.playheadTime(), 1.0);
  EXPECT_EQ(f.seeks.back().precision, PreviewSeekPrecision::exact);
  EXPECT_FALSE(f.state.isScrubbingPlayhead());
  f.state.setScrubbingPlayhead(true);
  const auto before = f.seeks.size();
  // The clock has not moved since the last seeks; this one goes out because ending the scrub
  // restarted the limit.
  f.state.seek(5, false);
  EXPECT_EQ(f.seeks.size(), before + 1);
}

TEST(TimelineSeek, EndingAScrubNeverLeavesThePlayheadPastTheEnd) {
  Timeline timeline = makeTimeline({videoTrack({mediaClip(0, 10.03)})});
  TransportFixture f(timeline);
  f.state.setScrubbingPlayhead(true);
  f.state.seek(10.03, false);
  f.state.endPlayheadScrub();  // the nearest 1/24 s frame, 10.0417, lies past the end
  EXPECT_LE(f.state.playheadTime(), 10.03);
  EXPECT_EQ(f.seeks.back().time, f.state.playheadTime());
}

TEST(TimelineSeek, SnappedSeekNeverPassesTheEnd) {
  TransportFixture f(makeTimeline({videoTrack({mediaClip(0, 9.97)})}));
  f.state.seek(9.99, true);
  EXPECT_EQ(f.state.playheadTime(), 9.97);
}

TEST(TimelineTransport, PlayRewindsOnlyFromTheLastHalfFrame) {
  TransportFixture f(tenSeconds(FrameRate::fps25));
  int plays = 0;
  f.state.onRequestPlay = [&] {
    ++plays;
    return true;
  };
  // Half a frame at 25 a second is 0.02 s: 9.99 is closer to the end than that and rewinds, 9.97
  // is not.
  f.state.setPlayheadTime(9.99);
  f.state.play();
  EXPECT_EQ(f.state.playheadTime(), 0);
  EXPECT_TRUE(f.state.isPlaying());
  f.state.play();
  EXPECT_EQ(plays, 1);
  f.state.pause();
  f.state.setPlayheadTime(9.97);
  f.state.play();
  EXPECT_EQ(f.state.playheadTime(), 9.97);

  f.state.pause();
  f.state.onRequestPlay = [] { return false; };
  f.state.play();
  EXPECT_FALSE(f.state.isPlaying());
}

TEST(TimelineTransport, StepsAndJumpsStopAtTheEnds) {
  TransportFixture f(tenSeconds(FrameRate::fps30));
  int pauses = 0;
  f.state.onRequestPause = [&] { ++pauses; };
  f.state.setPlayheadTime(2.0);
  f.state.stepPlayhead(1);
  EXPECT_NEAR(f.state.playheadTime(), 2.0 + 1.0 / 30, 1e-12);
  EXPECT_EQ(pauses, 1);
  f.state.setPlayheadTime(0.1);
  // Five frames back from 0.1 s would be about -0.067 s.
  f.state.stepPlayhead(-5);
  EXPECT_EQ(f.state.playheadTime(), 0);
  f.state.setPlayheadTime(1);
  f.state.jumpPlayhead(-3);
  EXPECT_EQ(f.state.playheadTime(), 0);
  const auto seeks = f.seeks.size();
  // A jump that is not finite is ignored, not clamped, so no seek is sent.
  f.state.jumpPlayhead(std::numeric_limits<double>::infinity());
  f.state.jumpPlayhead(std::nan(""));
  EXPECT_EQ(f.seeks.size(), seeks);
}

TEST(TimelineTransport, ShuttleStepsAndRefusals) {
  TransportFixture f(tenSeconds());
  std::vector<double> requested;
  f.state.onRequestShuttlePlayback = [&](double rate) {
    requested.push_back(rate);
    return std::abs(rate) == 1 || std::abs(rate) == 2 || std::abs(rate) == 4 || std::abs(rate) == 8;
  };
  // Forward goes to the next of 1, 2, 4 and 8 above the current speed: -2 restarts at 1, 3 goes to
  // 4, and 8 stays.
  for (double from : {-2.0, 0.0, 0.5, 1.0, 3.0, 8.0}) {
    f.state.setShuttleSpeed(from);
    f.state.shuttleForward();
  }
  EXPECT_EQ(requested, (std::vector<double>{1, 1, 1, 2, 4, 8}));
  EXPECT_TRUE(f.state.shuttleBadgeVisible());
  EXPECT_NE(f.state.shuttleBadgeTask(), nullptr);

  f.state.setShuttleSpeed(-8);
  f.state.shuttleReverse();
  EXPECT_EQ(f.state.shuttleSpeed(), -8);
  EXPECT_FALSE(f.state.shuttle(std::nan("")));
  // The callback refuses 3, and a refusal keeps the speed. Zero stops playback even though the
  // callback would return false for it.
  EXPECT_FALSE(f.state.shuttle(3));
  EXPECT_EQ(f.state.shuttleSpeed(), -8);
  EXPECT_TRUE(f.state.shuttle(0));
  EXPECT_EQ(f.state.shuttleSpeed(), 0);
  EXPECT_FALSE(f.state.isPlaying());

  TransportFixture bare(tenSeconds());
  // Without a callback, normal speed still works but double speed is refused.
  EXPECT_TRUE(bare.state.shuttle(1));
  EXPECT_TRUE(bare.state.isPlaying());
  EXPECT_FALSE(bare.state.shuttle(2));
}

}  // namespace
}  // namespace vorn
