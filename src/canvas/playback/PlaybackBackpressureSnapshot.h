#pragma once

#include "canvas/playback/PlaybackDegradationRung.h"

namespace vorn {

// The back-pressure monitor as read from outside.
struct PlaybackBackpressureSnapshot {
  PlaybackDegradationRung rung = PlaybackDegradationRung::healthy;
  double recentMissesPerSecond = 0;  // misses in the last second
  double decodeBudgetRemaining = 0;  // of the last sample
  double encodeBudgetRemaining = 0;  // of the last sample
  double secondsSinceRungChange = 0;

  friend bool operator==(const PlaybackBackpressureSnapshot&, const PlaybackBackpressureSnapshot&) = default;
};

}  // namespace vorn
