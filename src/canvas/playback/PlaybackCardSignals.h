#pragma once

namespace vorn {

// What the owner observed about one card at one lifecycle step. A card given no signals in a step
// is judged with all of them false.
struct PlaybackCardSignals {
  bool visible = false;       // on screen
  bool near = false;          // close to the visible area (carried, never read by the rule)
  bool far = false;           // far from it: only then may an idle card go cold
  bool hovered = false;       // the pointer rests on it; counts once it has dwelled
  bool pressed = false;       // warm-up signal
  bool explicitPlay = false;  // the user asked it to play
  bool predicted = false;     // the viewport is expected to reach it soon (warm-up signal)

  friend bool operator==(const PlaybackCardSignals&, const PlaybackCardSignals&) = default;
};

}  // namespace vorn
