#pragma once

#include "canvas/playback/PlaybackBackpressureSnapshot.h"
#include "canvas/playback/PlaybackDegradationRung.h"
#include "canvas/playback/PlaybackTickSample.h"

#include <limits>
#include <vector>

namespace vorn {

// Watches how well canvas playback keeps up with the display, one sample per tick, and moves a
// degradation rung one step at a time: up under pressure (missed cards or an overrun budget), down
// when a tick is comfortably within budget, never sooner than `settleTime` after the last change.
// A plain value: its owner serialises the calls.
class PlaybackBackpressureMonitor {
 public:
  explicit PlaybackBackpressureMonitor(double settleTime) : m_settleTime(settleTime) {}

  double settleTime() const { return m_settleTime; }
  PlaybackDegradationRung rung() const { return m_rung; }

  PlaybackDegradationRung record(const PlaybackTickSample& sample);
  // Moves to `rung` and restarts the settling clock; the current rung leaves the clock running.
  void setRung(PlaybackDegradationRung rung, double now);
  PlaybackBackpressureSnapshot snapshot() const;

 private:
  double m_settleTime;
  PlaybackDegradationRung m_rung = PlaybackDegradationRung::healthy;
  double m_rungEnteredAt = -std::numeric_limits<double>::infinity();
  std::vector<double> m_missTimestamps;
  double m_lastDecodeBudget = 0;
  double m_lastEncodeBudget = 0;
  double m_lastTickTime = -std::numeric_limits<double>::infinity();
};

}  // namespace vorn
