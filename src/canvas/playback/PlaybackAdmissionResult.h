#pragma once

#include "canvas/playback/PlaybackCardID.h"

#include <optional>

namespace vorn {

enum class PlaybackRefusalReason { warmBudgetExhausted, playingBudgetExhausted };

// The decoder pool's answer to a card asking for a slot.
struct PlaybackAdmissionResult {
  enum class Kind {
    admitted,            // the card holds `slot` at `cost`
    refused,             // no slot, for `reason`
    admittedByDemotion,  // the card holds `slot` at `cost`; `demoted` lost its playing slot for it
  };

  Kind kind = Kind::refused;
  int slot = -1;
  int cost = 0;
  std::optional<PlaybackRefusalReason> reason;
  std::optional<PlaybackCardID> demoted;

  static PlaybackAdmissionResult admitted(int slot, int cost) { return {Kind::admitted, slot, cost, {}, {}}; }
  static PlaybackAdmissionResult refused(PlaybackRefusalReason reason) { return {Kind::refused, -1, 0, reason, {}}; }
  static PlaybackAdmissionResult admittedByDemotion(int slot, const PlaybackCardID& demoted, int cost) {
    return {Kind::admittedByDemotion, slot, cost, {}, demoted};
  }

  bool isAdmitted() const { return kind != Kind::refused; }

  friend bool operator==(const PlaybackAdmissionResult&, const PlaybackAdmissionResult&) = default;
};

}  // namespace vorn
