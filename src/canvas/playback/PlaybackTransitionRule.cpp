/*
 * Advances one card's playback state by a single step from its record, its signals, the canvas
 * speed and the time. The public function first brings the hover, visibility and warm-up times up
 * to date, then lets nextState judge the updated record, and stores the new state only when it
 * differs. The order matters, because the decay tests measure from times refreshed in the same
 * step.
 */
#include "canvas/playback/PlaybackTransitionRule.h"

namespace vorn {

namespace {

PlaybackCardState nextState(const PlaybackCardRecord& record, const PlaybackCardSignals& signals, bool warmUp,
                            bool fastMotion, double now, const PlaybackLifecycleThresholds& thresholds) {
  const PlaybackCardState state = record.state;
  if (signals.visible && signals.explicitPlay) return PlaybackCardState::playing;
  // The drop is to warm, not idle, and the decay then counts from the last step that had a warm-up
  // or explicitPlay.
  if (state == PlaybackCardState::playing && !signals.explicitPlay) return PlaybackCardState::warm;
  if (state != PlaybackCardState::warm && warmUp && !fastMotion) return PlaybackCardState::warm;
  switch (state) {
    case PlaybackCardState::warm:
      // The test is strict: with a decay of 4 and the last signal at 10, the card is still warm at
      // 14.
      return now - record.lastWarmSignal > thresholds.warmDecay ? PlaybackCardState::idle : PlaybackCardState::warm;
    case PlaybackCardState::idle:
      return signals.far && now - record.lastVisible > thresholds.idleDecay ? PlaybackCardState::cold
                                                                            : PlaybackCardState::idle;
    case PlaybackCardState::cold:
      return signals.visible ? PlaybackCardState::idle : PlaybackCardState::cold;
    case PlaybackCardState::playing:
      // Explicitly played but off screen, with no warm-up that would calm it down.
      return PlaybackCardState::playing;
  }
  return state;
}

}  // namespace

std::optional<PlaybackStateTransition> applyPlaybackTransitionRule(const PlaybackCardID& card,
                                                                   PlaybackCardRecord& record,
                                                                   const PlaybackCardSignals& signals, double velocity,
                                                                   double now,
                                                                   const PlaybackLifecycleThresholds& thresholds) {
  if (signals.hovered) {
    // Keeps the first moment of an unbroken hover; overwriting it at each step would hold the
    // dwell at zero.
    if (!record.hoverStart) record.hoverStart = now;
  } else {
    record.hoverStart.reset();
  }
  const bool dwelled = signals.hovered && now - *record.hoverStart >= thresholds.hoverDwell;
  const bool warmUp = signals.pressed || signals.predicted || dwelled;
  const bool fastMotion = velocity > thresholds.thrashVelocity;

  if (signals.visible) record.lastVisible = now;
  // Refreshed during fast motion too: a colder card is then refused warming, but one already warm
  // has its decay put off.
  if (warmUp || signals.explicitPlay) record.lastWarmSignal = now;

  const PlaybackCardState next = nextState(record, signals, warmUp, fastMotion, now, thresholds);
  if (next == record.state) return std::nullopt;
  const PlaybackStateTransition transition{card, record.state, next, now};
  record.state = next;
  record.enteredCurrentState = now;
  return transition;
}

}  // namespace vorn
