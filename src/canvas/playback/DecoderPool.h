#pragma once

#include "canvas/playback/PlaybackAdmissionResult.h"
#include "canvas/playback/PlaybackAssetDescriptor.h"
#include "canvas/playback/PlaybackCardID.h"
#include "canvas/playback/PlaybackHardwareTier.h"
#include "canvas/playback/PlaybackSlotRole.h"
#include "canvas/playback/PlaybackSlotSnapshot.h"

#include <mutex>
#include <optional>
#include <vector>

namespace vorn {

// The budget keeper of video decoding on the canvas: cards ask for a warm (prepared) or playing
// slot and get an admission, an admission that demoted another playing card, or a refusal. The pool
// keeps only the books; whoever asks starts and stops the real decoders by its answers. Every
// operation runs to completion under the pool's own lock; callable from any thread.
//
// Kept by every operation: a card holds at most one slot, slot ids are unique, and after an
// admission the warm slots together cost no more than the warm budget. Playing admissions that
// demote trade one slot for one, so the number of playing slots never exceeds the playing budget
// while their cost may.
class DecoderPool {
 public:
  explicit DecoderPool(PlaybackHardwareTier tier);

  PlaybackHardwareTier tier() const { return m_tier; }
  int warmBudget() const { return m_warmCapacity; }
  int playingBudget() const { return m_playingCapacity; }
  int warmCostInUse() const;
  int playingCostInUse() const;

  // `role` must be warm or playing; a free request is a caller error that leaves the pool as it
  // was and is refused.
  PlaybackAdmissionResult admit(const PlaybackCardID& card, const PlaybackAssetDescriptor& asset, PlaybackSlotRole role,
                                double now);
  void release(const PlaybackCardID& card);
  void touch(const PlaybackCardID& card, double now);
  std::optional<PlaybackCardID> evictLeastRecentlyUsedWarm();
  std::vector<PlaybackSlotSnapshot> snapshot() const;

 private:
  struct Slot {
    int id = 0;
    PlaybackSlotRole role = PlaybackSlotRole::warm;
    std::optional<PlaybackCardID> card;
    std::optional<PlaybackAssetDescriptor> asset;
    int cost = 0;
    double lastUsed = 0;
  };

  int costInUse(PlaybackSlotRole role) const;
  std::vector<int> warmEvictionCandidates(const std::optional<PlaybackCardID>& excluding) const;
  std::optional<std::size_t> leastRecentlyUsedPlaying(const std::optional<PlaybackCardID>& excluding) const;
  std::vector<std::size_t> byLeastRecentUse(PlaybackSlotRole role,
                                            const std::optional<PlaybackCardID>& excluding) const;
  int appendSlot(const PlaybackCardID& card, const PlaybackAssetDescriptor& asset, PlaybackSlotRole role, int cost,
                 double now);

  const PlaybackHardwareTier m_tier;
  const int m_warmCapacity;
  const int m_playingCapacity;
  mutable std::mutex m_mutex;
  std::vector<Slot> m_slots;
};

}  // namespace vorn
