#pragma once

#include "canvas/playback/PlaybackCardID.h"
#include "canvas/playback/PlaybackCardSignals.h"
#include "canvas/playback/PlaybackCardState.h"
#include "canvas/playback/PlaybackLifecycleThresholds.h"
#include "canvas/playback/PlaybackStateTransition.h"
#include "canvas/playback/PlaybackTransitionRule.h"

#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vorn {

// Keeps the playback state of every canvas card taking part in media playback and steps them all
// together from the signals given per card. Each operation runs to completion under the
// controller's own lock, so a step sees every record in one consistent state; callable from any
// thread.
class CardLifecycleController {
 public:
  using SignalMap = std::unordered_map<PlaybackCardID, PlaybackCardSignals>;

  explicit CardLifecycleController(const PlaybackLifecycleThresholds& thresholds = PlaybackLifecycleThresholds());

  const PlaybackLifecycleThresholds& thresholds() const { return m_thresholds; }

  // Adds a cold card; a card already known keeps its record.
  void registerCard(const PlaybackCardID& card, double now);
  // Forgets the card; reports its fall to cold when it was further along.
  std::optional<PlaybackStateTransition> unregisterCard(const PlaybackCardID& card, double now);
  // One step of every registered card (newcomers in `signals` are registered first); the changes
  // come in ascending order of the cards' UUID text.
  std::vector<PlaybackStateTransition> evaluate(const SignalMap& signals, double velocity, double now);

  std::optional<PlaybackCardState> state(const PlaybackCardID& card) const;
  std::unordered_map<PlaybackCardID, PlaybackCardState> snapshot() const;
  std::vector<PlaybackCardID> cards(PlaybackCardState state) const;

 private:
  using Record = PlaybackCardRecord;

  const PlaybackLifecycleThresholds m_thresholds;
  mutable std::mutex m_mutex;
  std::unordered_map<PlaybackCardID, Record> m_cards;
};

}  // namespace vorn
