#pragma once

namespace vorn {

// Tuning of the card lifecycle; a default-constructed value holds the standard thresholds.
struct PlaybackLifecycleThresholds {
  double hoverDwell = 0.12;      // seconds a hover must last before it warms a card
  double warmDecay = 4;          // seconds a warm card stays warm after its last warm-up
  double idleDecay = 30;         // seconds a far idle card stays idle after it was last visible
  double thrashVelocity = 1500;  // canvas units per second above which warm-ups are ignored

  friend bool operator==(const PlaybackLifecycleThresholds&, const PlaybackLifecycleThresholds&) = default;
};

}  // namespace vorn
