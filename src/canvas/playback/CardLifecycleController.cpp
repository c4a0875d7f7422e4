/*
 * Holds one record per card behind a single mutex and advances all of them in one pass. Cards
 * enter by registration or by appearing in a step's signals, and stay until unregistered. Each
 * step hands the records one by one, in a fixed order, to the shared transition rule and collects
 * the changes it reports. The queries return copies taken under the same lock, so they never show
 * a step half done.
 */
#include "canvas/playback/CardLifecycleController.h"

#include <algorithm>

namespace vorn {

namespace {

// The order of the cards' upper-case UUID texts without making the texts: fixed-width hexadecimal
// orders like the numbers it spells, field by field, and the hyphens sit in the same places.
bool precedesInUuidText(const QUuid& a, const QUuid& b) {
  // For example, 0x0A precedes 0x10 as a number, and as text 0000000A precedes 00000010; without
  // the leading zeros the text order would be reversed.
  if (a.data1 != b.data1) return a.data1 < b.data1;
  if (a.data2 != b.data2) return a.data2 < b.data2;
  if (a.data3 != b.data3) return a.data3 < b.data3;
  return std::lexicographical_compare(std::begin(a.data4), std::end(a.data4), std::begin(b.data4), std::end(b.data4));
}

}  // namespace

CardLifecycleController::CardLifecycleController(const PlaybackLifecycleThresholds& thresholds)
    : m_thresholds(thresholds) {}

void CardLifecycleController::registerCard(const PlaybackCardID& card, double now) {
  const std::lock_guard lock(m_mutex);
  // Leaves a known card's record alone, so registering twice does not restart its state or its
  // times.
  m_cards.try_emplace(card, Record::registered(now));
}

std::optional<PlaybackStateTransition> CardLifecycleController::unregisterCard(const PlaybackCardID& card, double now) {
  const std::lock_guard lock(m_mutex);
  const auto found = m_cards.find(card);
  if (found == m_cards.end()) return std::nullopt;
  const PlaybackCardState state = found->second.state;
  m_cards.erase(found);
  // A card that was already cold has nothing to report, so the caller gets the same empty answer
  // as for an unknown card.
  if (state == PlaybackCardState::cold) return std::nullopt;
  return PlaybackStateTransition{card, state, PlaybackCardState::cold, now};
}

std::vector<PlaybackStateTransition> CardLifecycleController::evaluate(const SignalMap& signals, double velocity,
                                                                       double now) {
  const std::lock_guard lock(m_mutex);
  // Must come before the iterators are collected: inserting may rehash the map, which invalidates
  // them.
  for (const auto& [card, cardSignals] : signals) m_cards.try_emplace(card, Record::registered(now));

  std::vector<std::unordered_map<PlaybackCardID, Record>::iterator> order;
  order.reserve(m_cards.size());
  for (auto it = m_cards.begin(); it != m_cards.end(); ++it) order.push_back(it);
  // Hash map order is unspecified, so sorting gives the same transition order for the same cards
  // on every run. Sorting iterators avoids copying records and lets the rule work on the stored
  // ones.
  std::sort(order.begin(), order.end(),
            [](const auto& a, const auto& b) { return precedesInUuidText(a->first.raw, b->first.raw); });

  // A registered card missing from the signals is still stepped, with default signals, so leaving
  // a card out does not freeze it in its last state.
  static const PlaybackCardSignals kNoSignals;
  std::vector<PlaybackStateTransition> transitions;
  for (const auto& entry : order) {
    const auto given = signals.find(entry->first);
    const PlaybackCardSignals& cardSignals = given != signals.end() ? given->second : kNoSignals;
    if (auto transition =
            applyPlaybackTransitionRule(entry->first, entry->second, cardSignals, velocity, now, m_thresholds)) {
      transitions.push_back(*transition);
    }
  }
  return transitions;
}

std::optional<PlaybackCardState> CardLifecycleController::state(const PlaybackCardID& card) const {
  const std::lock_guard lock(m_mutex);
  const auto found = m_cards.find(card);
  if (found == m_cards.end()) return std::nullopt;
  return found->second.state;
}

std::unordered_map<PlaybackCardID, PlaybackCardState> CardLifecycleController::snapshot() const {
  const std::lock_guard lock(m_mutex);
  std::unordered_map<PlaybackCardID, PlaybackCardState> states;
  for (const auto& [card, record] : m_cards) states.emplace(card, record.state);
  return states;
}

// Scans every record; the matches come in the map's unspecified order, unlike the transitions of a
// step.
std::vector<PlaybackCardID> CardLifecycleController::cards(PlaybackCardState state) const {
  const std::lock_guard lock(m_mutex);
  std::vector<PlaybackCardID> matching;
  for (const auto& [card, record] : m_cards) {
    if (record.state == state) matching.push_back(card);
  }
  return matching;
}

}  // namespace vorn
