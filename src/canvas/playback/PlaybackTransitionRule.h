#pragma once

#include "canvas/playback/PlaybackCardSignals.h"
#include "canvas/playback/PlaybackCardState.h"
#include "canvas/playback/PlaybackLifecycleThresholds.h"
#include "canvas/playback/PlaybackStateTransition.h"

#include <limits>
#include <optional>

namespace vorn {

// What the lifecycle remembers of one card between steps.
struct PlaybackCardRecord {
  PlaybackCardState state = PlaybackCardState::cold;
  double lastWarmSignal = -std::numeric_limits<double>::infinity();
  double lastVisible = -std::numeric_limits<double>::infinity();
  double enteredCurrentState = 0;
  std::optional<double> hoverStart;

  // The record of a card first seen at `now`: cold, never warmed, never visible.
  static PlaybackCardRecord registered(double now) {
    PlaybackCardRecord record;
    record.enteredCurrentState = now;
    return record;
  }

  friend bool operator==(const PlaybackCardRecord&, const PlaybackCardRecord&) = default;
};

// One lifecycle step of one card: updates `record` from the card's signals, the canvas speed and
// the time, and returns the state change when there is one (at most one per step).
std::optional<PlaybackStateTransition> applyPlaybackTransitionRule(const PlaybackCardID& card,
                                                                   PlaybackCardRecord& record,
                                                                   const PlaybackCardSignals& signals, double velocity,
                                                                   double now,
                                                                   const PlaybackLifecycleThresholds& thresholds);

}  // namespace vorn
