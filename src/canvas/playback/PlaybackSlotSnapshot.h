#pragma once

#include "canvas/playback/PlaybackAssetDescriptor.h"
#include "canvas/playback/PlaybackCardID.h"
#include "canvas/playback/PlaybackSlotRole.h"

#include <optional>

namespace vorn {

// One decoder slot as read from outside the pool.
struct PlaybackSlotSnapshot {
  int id = 0;
  PlaybackSlotRole role = PlaybackSlotRole::free;
  std::optional<PlaybackCardID> card;
  int cost = 0;
  double lastUsed = 0;
  std::optional<PlaybackAssetDescriptor> asset;

  friend bool operator==(const PlaybackSlotSnapshot&, const PlaybackSlotSnapshot&) = default;
};

}  // namespace vorn
