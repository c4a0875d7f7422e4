/*
 * Drives the monitor with hand-made tick samples and checks the rung that each record call
 * returns. A sample with missed cards or an overrun time budget pushes the monitor one rung up the
 * ladder, and a comfortable one brings it one rung down. Both moves wait until the settle time
 * given to the constructor has passed since the last rung change. Times come from the samples
 * themselves, so no test has to sleep.
 */
#include "canvas/playback/PlaybackBackpressureMonitor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorn {
namespace {

using Rung = PlaybackDegradationRung;
constexpr double kFrame = 1.0 / 60;

// The two costs of 0.001 leave about 0.0157 of the 0.0167 frame, so only the missed cards put
// pressure on the monitor.
PlaybackTickSample missed(double time, int cards) { return PlaybackTickSample{time, kFrame, 0.001, 0.001, cards}; }
PlaybackTickSample good(double time) { return PlaybackTickSample{time, kFrame, 0.001, 0.001, 0}; }

TEST(PlaybackDegradationRung, LadderOrderAndRawValues) {
  EXPECT_EQ(playbackDegradationRung(7), std::nullopt);
  EXPECT_EQ(playbackDegradationRung(-1), std::nullopt);
  EXPECT_EQ(playbackDegradationRung(3), Rung::demoteDistantPlaying);
  EXPECT_LT(Rung::capPlayingHalf, Rung::posterOnlyEdge);
  EXPECT_EQ(escalated(Rung::halveDisplayCadence), Rung::halveDisplayCadence);
  EXPECT_EQ(relaxed(Rung::healthy), Rung::healthy);
  EXPECT_EQ(escalated(Rung::healthy), Rung::dropLateFrames);
  EXPECT_EQ(std::size(kAllPlaybackDegradationRungs), 7u);
}

TEST(PlaybackBackpressureMonitor, EscalatesOneRungPerSettledPressuredSample) {
  PlaybackBackpressureMonitor monitor(0.5);
  EXPECT_EQ(monitor.snapshot(), (PlaybackBackpressureSnapshot{Rung::healthy, 0, 0, 0, 0}));

  // With no earlier rung change there is nothing to settle from, so the first pressured sample
  // escalates at once.
  EXPECT_EQ(monitor.record(missed(10, 2)), Rung::dropLateFrames);
  const auto snapshot = monitor.snapshot();
  EXPECT_EQ(snapshot.recentMissesPerSecond, 2);
  EXPECT_EQ(snapshot.secondsSinceRungChange, 0);
  EXPECT_EQ(monitor.record(missed(10.1, 1)), Rung::dropLateFrames);  // settling
  // 10.5 - 10 is exactly the settle time of 0.5, which already counts as settled.
  EXPECT_EQ(monitor.record(missed(10.5, 1)), Rung::halfResolutionDecode);
}

TEST(PlaybackBackpressureMonitor, StopsAtTheTopAndTheBottom) {
  PlaybackBackpressureMonitor monitor(0);
  EXPECT_EQ(monitor.record(good(1)), Rung::healthy);
  // Six steps lead from healthy to the last of the seven rungs; the other four samples must leave
  // it there.
  for (int i = 0; i < 10; ++i) monitor.record(missed(2 + i, 1));
  EXPECT_EQ(monitor.rung(), Rung::halveDisplayCadence);
  EXPECT_EQ(monitor.record(missed(20, 1)), Rung::halveDisplayCadence);
}

TEST(PlaybackBackpressureMonitor, RecoversOnlyFromComfortableSettledTicks) {
  PlaybackBackpressureMonitor monitor(0.5);
  monitor.record(missed(10, 1));
  EXPECT_EQ(monitor.record(good(10.4)), Rung::dropLateFrames);  // still settling
  // Budgets of exactly zero neither push nor relax.
  EXPECT_EQ(monitor.record(PlaybackTickSample{10.6, kFrame, kFrame, kFrame, 0}), Rung::dropLateFrames);
  // A negative miss count adds no miss, is no pressure, and blocks recovery.
  EXPECT_EQ(monitor.record(PlaybackTickSample{10.7, kFrame, 0, 0, -1}), Rung::dropLateFrames);
  // The miss at 10 is still less than a second old here, so recovery looks at the sample's own
  // misses and not at the recent count.
  EXPECT_EQ(monitor.record(good(10.8)), Rung::healthy);
}

TEST(PlaybackBackpressureMonitor, AnOverrunBudgetIsPressureAndNaNIsIgnored) {
  PlaybackBackpressureMonitor decode(0);
  // 0.02 of work in a frame of about 0.0167 leaves a negative budget, which is pressure without a
  // single missed card.
  EXPECT_EQ(decode.record(PlaybackTickSample{1, kFrame, 0.02, 0.001, 0}), Rung::dropLateFrames);
  PlaybackBackpressureMonitor gpu(0);
  EXPECT_EQ(gpu.record(PlaybackTickSample{1, kFrame, std::nan(""), 0.02, 0}), Rung::dropLateFrames);
  PlaybackBackpressureMonitor neither(0);
  EXPECT_EQ(neither.record(PlaybackTickSample{1, kFrame, std::nan(""), 0.001, 0}), Rung::healthy);
}

TEST(PlaybackBackpressureMonitor, CountsMissesOverTheLastSecond) {
  PlaybackBackpressureMonitor monitor(100);
  monitor.record(missed(10, 3));
  monitor.record(good(11.0));
  // A miss exactly one second old still counts; 0.0001 later it has left the window.
  EXPECT_EQ(monitor.snapshot().recentMissesPerSecond, 3);
  monitor.record(good(11.0001));
  EXPECT_EQ(monitor.snapshot().recentMissesPerSecond, 0);
}

TEST(PlaybackBackpressureMonitor, SnapshotAndManualRungChanges) {
  PlaybackBackpressureMonitor monitor(1);
  monitor.record(PlaybackTickSample{5, 0.02, 0.005, 0.01, 0});
  auto snapshot = monitor.snapshot();
  // A sample has been recorded but the rung has never changed, which reads as infinity, unlike the
  // 0 of an unused monitor.
  EXPECT_EQ(snapshot.secondsSinceRungChange, std::numeric_limits<double>::infinity());
  EXPECT_DOUBLE_EQ(snapshot.decodeBudgetRemaining, 0.015);
  EXPECT_DOUBLE_EQ(snapshot.encodeBudgetRemaining, 0.01);

  monitor.setRung(Rung::capPlayingHalf, 5);
  EXPECT_EQ(monitor.record(good(5.5)), Rung::capPlayingHalf);  // settling since 5
  monitor.setRung(Rung::capPlayingHalf, 5.9);                  // same rung: the clock keeps running
  // 6 - 5 reaches the settle time of 1. Had the repeated setRung restarted the clock, only 0.1
  // would have passed and the rung would hold.
  EXPECT_EQ(monitor.record(good(6)), Rung::demoteDistantPlaying);
  EXPECT_DOUBLE_EQ(monitor.snapshot().secondsSinceRungChange, 0);
}

}  // namespace
}  // namespace vorn
