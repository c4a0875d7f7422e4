/*
 * Books decode cost against two separate budgets, warm and playing, in one list of slots. An
 * admission first reuses a slot of the same role, then drops the card's slot of the other role,
 * then tries the free budget and only last takes slots from other cards. Warm requests evict as
 * many old slots as the cost needs, while playing requests replace exactly one. Public operations
 * take the mutex and the private helpers rely on it being held, because it is not recursive.
 */
#include "canvas/playback/DecoderPool.h"

#include "platform/Logging.h"

#include <algorithm>

namespace vorn {

DecoderPool::DecoderPool(PlaybackHardwareTier tier)
    : m_tier(tier), m_warmCapacity(warmCapacity(tier)), m_playingCapacity(playingCapacity(tier)) {}

// Summed afresh from the slots each time, so there is no running total to keep in step with
// erasures.
int DecoderPool::costInUse(PlaybackSlotRole role) const {
  int total = 0;
  for (const Slot& slot : m_slots) {
    if (slot.role == role) total += slot.cost;
  }
  return total;
}

int DecoderPool::warmCostInUse() const {
  const std::lock_guard lock(m_mutex);
  return costInUse(PlaybackSlotRole::warm);
}

int DecoderPool::playingCostInUse() const {
  const std::lock_guard lock(m_mutex);
  return costInUse(PlaybackSlotRole::playing);
}

// Returns positions in m_slots, oldest use first, valid only until the list changes. Slots with
// equal times keep their list order, so the one appended earlier goes first.
std::vector<std::size_t> DecoderPool::byLeastRecentUse(PlaybackSlotRole role,
                                                       const std::optional<PlaybackCardID>& excluding) const {
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < m_slots.size(); ++i) {
    if (m_slots[i].role == role && m_slots[i].card != excluding) positions.push_back(i);
  }
  std::stable_sort(positions.begin(), positions.end(),
                   [this](std::size_t a, std::size_t b) { return m_slots[a].lastUsed < m_slots[b].lastUsed; });
  return positions;
}

// Gives ids rather than positions because the caller erases slots while walking the list, and each
// erasure shifts the positions behind it.
std::vector<int> DecoderPool::warmEvictionCandidates(const std::optional<PlaybackCardID>& excluding) const {
  std::vector<int> ids;
  for (const std::size_t position : byLeastRecentUse(PlaybackSlotRole::warm, excluding)) {
    ids.push_back(m_slots[position].id);
  }
  return ids;
}

std::optional<std::size_t> DecoderPool::leastRecentlyUsedPlaying(const std::optional<PlaybackCardID>& excluding) const {
  const std::vector<std::size_t> positions = byLeastRecentUse(PlaybackSlotRole::playing, excluding);
  if (positions.empty()) return std::nullopt;
  return positions.front();
}

int DecoderPool::appendSlot(const PlaybackCardID& card, const PlaybackAssetDescriptor& asset, PlaybackSlotRole role,
                            int cost, double now) {
  // One above the highest id in use, or 0 for an empty pool. With slots 0, 1 and 2, releasing 0
  // makes the next id 3, while releasing 2 makes it 2 again: ids are unique among held slots, not
  // over time.
  int id = 0;
  if (!m_slots.empty()) {
    id =
        std::max_element(m_slots.begin(), m_slots.end(), [](const Slot& a, const Slot& b) { return a.id < b.id; })->id +
        1;
  }
  m_slots.push_back(Slot{id, role, card, asset, cost, now});
  return id;
}

PlaybackAdmissionResult DecoderPool::admit(const PlaybackCardID& card, const PlaybackAssetDescriptor& asset,
                                           PlaybackSlotRole role, double now) {
  if (role == PlaybackSlotRole::free) {
    qCWarning(logCanvas) << "Decoder pool asked for a free slot; only warm and playing slots exist";
    return PlaybackAdmissionResult::refused(PlaybackRefusalReason::warmBudgetExhausted);
  }
  const std::lock_guard lock(m_mutex);
  const int cost = asset.decodeCost();

  // Asking again for the role already held only refreshes the use time and repeats the booked slot
  // and cost, without touching the budget or other cards.
  for (Slot& slot : m_slots) {
    if (slot.card == card && slot.role == role) {
      slot.lastUsed = now;
      return PlaybackAdmissionResult::admitted(slot.id, slot.cost);
    }
  }
  // The other role's slot goes before the budget is checked, which keeps one slot per card. It is
  // not restored on refusal, so a warm card refused a playing slot ends with none.
  const auto held = std::find_if(m_slots.begin(), m_slots.end(), [&](const Slot& slot) { return slot.card == card; });
  if (held != m_slots.end()) m_slots.erase(held);

  const bool warm = role == PlaybackSlotRole::warm;
  const int available = (warm ? m_warmCapacity : m_playingCapacity) - costInUse(role);
  if (available >= cost) return PlaybackAdmissionResult::admitted(appendSlot(card, asset, role, cost, now), cost);

  if (warm) {
    // With a budget of 4, 3 in use and a cost of 2, 1 is available and need is 1. Evicting an
    // oldest slot of cost 2 brings need to -1, the loop stops, and the warm total becomes 3.
    int need = cost - available;
    for (const int candidate : warmEvictionCandidates(card)) {
      if (need < 1) break;
      const auto slot =
          std::find_if(m_slots.begin(), m_slots.end(), [candidate](const Slot& s) { return s.id == candidate; });
      need -= slot->cost;
      m_slots.erase(slot);
    }
    if (need >= 1) return PlaybackAdmissionResult::refused(PlaybackRefusalReason::warmBudgetExhausted);
    return PlaybackAdmissionResult::admitted(appendSlot(card, asset, role, cost, now), cost);
  }

  // Only one slot is given up, whatever the costs. With a budget of 4 held by two slots of 2, a
  // request costing 4 replaces one of them and the playing total becomes 6. Refusal happens only
  // when no other card is playing.
  const std::optional<std::size_t> victim = leastRecentlyUsedPlaying(card);
  if (!victim) return PlaybackAdmissionResult::refused(PlaybackRefusalReason::playingBudgetExhausted);
  // Copied out first, since erasing the slot destroys the card id the result must name.
  const std::optional<PlaybackCardID> demoted = m_slots[*victim].card;
  m_slots.erase(m_slots.begin() + static_cast<std::ptrdiff_t>(*victim));
  const int slot = appendSlot(card, asset, role, cost, now);
  if (!demoted) return PlaybackAdmissionResult::admitted(slot, cost);
  return PlaybackAdmissionResult::admittedByDemotion(slot, *demoted, cost);
}

void DecoderPool::release(const PlaybackCardID& card) {
  const std::lock_guard lock(m_mutex);
  const auto held = std::find_if(m_slots.begin(), m_slots.end(), [&](const Slot& slot) { return slot.card == card; });
  if (held != m_slots.end()) m_slots.erase(held);
}

// A card without a slot is ignored, so a late touch cannot bring back a slot that was lost.
void DecoderPool::touch(const PlaybackCardID& card, double now) {
  const std::lock_guard lock(m_mutex);
  const auto held = std::find_if(m_slots.begin(), m_slots.end(), [&](const Slot& slot) { return slot.card == card; });
  if (held != m_slots.end()) held->lastUsed = now;
}

// Drops the oldest warm slot whatever the budget and names its card, so the caller knows whose
// decoder to stop.
std::optional<PlaybackCardID> DecoderPool::evictLeastRecentlyUsedWarm() {
  const std::lock_guard lock(m_mutex);
  // Excluding no card leaves out only slots without a card, which the pool never makes.
  const std::vector<int> candidates = warmEvictionCandidates(std::nullopt);
  if (candidates.empty()) return std::nullopt;
  const auto slot =
      std::find_if(m_slots.begin(), m_slots.end(), [&](const Slot& s) { return s.id == candidates.front(); });
  const std::optional<PlaybackCardID> card = slot->card;
  m_slots.erase(slot);
  return card;
}

std::vector<PlaybackSlotSnapshot> DecoderPool::snapshot() const {
  const std::lock_guard lock(m_mutex);
  std::vector<PlaybackSlotSnapshot> slots;
  slots.reserve(m_slots.size());
  for (const Slot& slot : m_slots) {
    slots.push_back(PlaybackSlotSnapshot{slot.id, slot.role, slot.card, slot.cost, slot.lastUsed, slot.asset});
  }
  return slots;
}

}  // namespace vorn
