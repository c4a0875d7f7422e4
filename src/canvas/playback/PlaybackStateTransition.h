#pragma once

#include "canvas/playback/PlaybackCardID.h"
#include "canvas/playback/PlaybackCardState.h"

namespace vorn {

// One change of a card's playback state, stamped with the step's time.
struct PlaybackStateTransition {
  PlaybackCardID card;
  PlaybackCardState from = PlaybackCardState::cold;
  PlaybackCardState to = PlaybackCardState::cold;
  double timestamp = 0;

  friend bool operator==(const PlaybackStateTransition&, const PlaybackStateTransition&) = default;
};

}  // namespace vorn
