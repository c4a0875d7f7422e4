/*
 * Checks how the decoder pool hands out its limited slots, with costs worked out from codec and
 * resolution and budgets from the machine's memory. A card asks for a warm or a playing slot: a
 * warm request evicts the least recently used warm slots until its cost fits, while a playing
 * request that does not fit can take the place of one player. Time is a number passed in by the
 * caller, so the tests set the ages directly. The last test asks from several threads and checks
 * the same bounds after each step.
 */
#include "canvas/playback/DecoderPool.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <set>
#include <thread>

namespace vorn {
namespace {

using Role = PlaybackSlotRole;
using Result = PlaybackAdmissionResult;

PlaybackCardID newCard() { return PlaybackCardID{QUuid::createUuid()}; }

// Each call makes a new asset id, so two descriptors of equal cost still differ.
PlaybackAssetDescriptor asset(PlaybackCodec codec, int longEdge) {
  return PlaybackAssetDescriptor{QUuid::createUuid(), codec, longEdge, false};
}

// Costs 1, 2 or 4 decode units.
PlaybackAssetDescriptor costing(int cost) {
  // The long edge of 3000 is the divide: 1920 stays below it, while 3840 and 4096 are above it and
  // double the cost. Any argument other than 1 or 2 gives a cost of 4.
  switch (cost) {
    case 1:
      return asset(PlaybackCodec::h264, 1920);
    case 2:
      return asset(PlaybackCodec::h264, 3840);
    default:
      return asset(PlaybackCodec::proRes, 4096);
  }
}

TEST(PlaybackHardwareTier, FollowsPhysicalMemoryAndFixesBudgets) {
  constexpr std::uint64_t kGiB = 1ull << 30;
  EXPECT_EQ(playbackHardwareTier(8 * kGiB - 1), PlaybackHardwareTier::low);
  // Both ends belong to the middle tier: exactly 8 GiB and exactly 16 GiB are mid, and one byte
  // outside either end changes the tier.
  EXPECT_EQ(playbackHardwareTier(8 * kGiB), PlaybackHardwareTier::mid);
  EXPECT_EQ(playbackHardwareTier(16 * kGiB), PlaybackHardwareTier::mid);
  EXPECT_EQ(playbackHardwareTier(16 * kGiB + 1), PlaybackHardwareTier::high);
  EXPECT_EQ(DecoderPool(PlaybackHardwareTier::low).warmBudget(), 4);
  EXPECT_EQ(DecoderPool(PlaybackHardwareTier::low).playingBudget(), 2);
  EXPECT_EQ(DecoderPool(PlaybackHardwareTier::mid).warmBudget(), 8);
  EXPECT_EQ(DecoderPool(PlaybackHardwareTier::mid).playingBudget(), 2);
  EXPECT_EQ(DecoderPool(PlaybackHardwareTier::high).warmBudget(), 12);
  EXPECT_EQ(DecoderPool(PlaybackHardwareTier::high).playingBudget(), 4);
}

TEST(PlaybackAssetDescriptor, CostsByCodecAndResolution) {
  // H.264, 8-bit HEVC and other codecs start at 1 unit, ProRes and 10-bit HEVC at 2. A long edge
  // of 3000 or more doubles that, so 2999 and 3000 sit on either side of the step.
  EXPECT_EQ(asset(PlaybackCodec::h264, 2999).decodeCost(), 1);
  EXPECT_EQ(asset(PlaybackCodec::h264, 3000).decodeCost(), 2);
  EXPECT_EQ(asset(PlaybackCodec::hevc8, 3000).decodeCost(), 2);
  EXPECT_EQ(asset(PlaybackCodec::other, 100).decodeCost(), 1);
  EXPECT_EQ(asset(PlaybackCodec::proRes, 2999).decodeCost(), 2);
  EXPECT_EQ(asset(PlaybackCodec::proRes, 3000).decodeCost(), 4);
  EXPECT_EQ(asset(PlaybackCodec::hevc10, 3000).decodeCost(), 4);
  EXPECT_TRUE(asset(PlaybackCodec::h264, 3000).isHighResolution());
}

TEST(DecoderPool, NumbersSlotsFromTheHighestIdInUse) {
  DecoderPool pool(PlaybackHardwareTier::mid);
  const PlaybackCardID a = newCard(), b = newCard(), c = newCard();
  EXPECT_EQ(pool.admit(a, costing(1), Role::warm, 1), Result::admitted(0, 1));
  EXPECT_EQ(pool.admit(b, costing(1), Role::warm, 2), Result::admitted(1, 1));
  pool.release(b);
  // With b gone the highest id in use is 0, so c gets 1, the id b had. A slot id therefore does
  // not identify a card over time.
  EXPECT_EQ(pool.admit(c, costing(2), Role::warm, 3), Result::admitted(1, 2));
  const auto slots = pool.snapshot();
  ASSERT_EQ(slots.size(), 2u);
  EXPECT_EQ(slots[0].card, a);
  // The asset id is random, so the expected value takes the asset from the slot itself.
  EXPECT_EQ(slots[1], (PlaybackSlotSnapshot{1, Role::warm, c, 2, 3, slots[1].asset}));
}

TEST(DecoderPool, ReadmissionKeepsTheSlotAndItsCost) {
  DecoderPool pool(PlaybackHardwareTier::low);
  const PlaybackCardID a = newCard();
  const PlaybackAssetDescriptor first = costing(1);
  pool.admit(a, first, Role::warm, 1);
  // The second request brings another asset of cost 4, but the slot keeps the first asset and its
  // cost of 1. Only the time of last use moves, from 1 to 9.
  EXPECT_EQ(pool.admit(a, costing(4), Role::warm, 9), Result::admitted(0, 1));
  EXPECT_EQ(pool.snapshot().front().lastUsed, 9);
  EXPECT_EQ(pool.snapshot().front().asset, first);
}

TEST(DecoderPool, ChangingRoleGivesUpTheOldSlotEvenWhenRefused) {
  DecoderPool pool(PlaybackHardwareTier::low);
  const PlaybackCardID a = newCard();
  pool.admit(a, costing(1), Role::warm, 1);
  // Cost 4 can never play on a budget of 2, and no other card plays to make room.
  EXPECT_EQ(pool.admit(a, costing(4), Role::playing, 2),
            Result::refused(PlaybackRefusalReason::playingBudgetExhausted));
  // The warm slot goes before the playing budget is looked at, so a refused card is left with no
  // slot at all.
  EXPECT_TRUE(pool.snapshot().empty());
}

TEST(DecoderPool, WarmAdmissionEvictsLeastRecentlyUsedWarmSlots) {
  DecoderPool pool(PlaybackHardwareTier::low);
  const PlaybackCardID a = newCard(), b = newCard(), c = newCard(), d = newCard(), player = newCard();
  // The oldest of all at time 0, yet it stays: warm requests evict warm slots only.
  pool.admit(player, costing(1), Role::playing, 0);
  pool.admit(a, costing(1), Role::warm, 5);
  pool.admit(b, costing(1), Role::warm, 1);
  pool.admit(c, costing(2), Role::warm, 3);
  // a, b and c fill the warm budget of 4. Evicting b, the oldest, leaves 3, and 3 + 2 is still too
  // much; evicting c leaves 1, and d fits. The highest id left is a's 1, so d gets 2.
  EXPECT_EQ(pool.admit(d, costing(2), Role::warm, 6), Result::admitted(2, 2));  // ids 2 and 3 left with b and c
  EXPECT_EQ(pool.warmCostInUse(), 3);
  std::vector<PlaybackCardID> holders;
  for (const auto& slot : pool.snapshot()) holders.push_back(*slot.card);
  EXPECT_EQ(holders, (std::vector<PlaybackCardID>{player, a, d}));  // playing slot untouched
}

TEST(DecoderPool, EqualAgesEvictInSlotOrderAndRefusalsKeepTheirEvictions) {
  DecoderPool pool(PlaybackHardwareTier::low);
  const PlaybackCardID a = newCard(), b = newCard(), c = newCard();
  pool.admit(a, costing(1), Role::warm, 2);
  pool.admit(b, costing(1), Role::warm, 2);
  pool.admit(c, costing(2), Role::warm, 2);
  // The three warm slots cost 4 together, so one unit has to be freed. All have age 2, and the
  // lowest slot id decides.
  EXPECT_EQ(pool.admit(newCard(), costing(1), Role::warm, 3), Result::admitted(3, 1));
  EXPECT_EQ(pool.snapshot().front().card, b);  // a went first

  // A cost-4 warm request needs everything but its own slot; with its own warm slot it cannot fit.
  DecoderPool small(PlaybackHardwareTier::low);
  const PlaybackCardID big = newCard(), other = newCard();
  small.admit(other, costing(1), Role::warm, 1);
  small.admit(big, costing(2), Role::playing, 1);
  // The change of role first gives up big's playing slot. The other card's 1 plus 4 would pass the
  // budget of 4, so it is evicted, and the empty pool numbers from 0 again.
  EXPECT_EQ(small.admit(big, costing(4), Role::warm, 2), Result::admitted(0, 4));  // other evicted, then fits
  EXPECT_EQ(small.snapshot().size(), 1u);
}

TEST(DecoderPool, PlayingAdmissionDemotesOneLeastRecentlyUsedPlayer) {
  DecoderPool pool(PlaybackHardwareTier::low);
  const PlaybackCardID a = newCard(), b = newCard(), c = newCard();
  pool.admit(a, costing(1), Role::playing, 1);
  pool.admit(b, costing(1), Role::playing, 2);
  // Makes b, last used at 2, the older player, although a was admitted first.
  pool.touch(a, 3);
  EXPECT_EQ(pool.admit(c, costing(2), Role::playing, 4), Result::admittedByDemotion(1, b, 2));
  EXPECT_EQ(pool.playingCostInUse(), 3);  // one in, one out: the budget is not checked again
  // The demoted player does not become warm: it has lost its slot, which is why c could get id 1.
  EXPECT_EQ(pool.evictLeastRecentlyUsedWarm(), std::nullopt);
  EXPECT_EQ(pool.snapshot().size(), 2u);
}

TEST(DecoderPool, EvictsTheLeastRecentlyUsedWarmCardOnRequest) {
  DecoderPool pool(PlaybackHardwareTier::high);
  const PlaybackCardID a = newCard(), b = newCard();
  pool.admit(a, costing(1), Role::warm, 1);
  pool.admit(b, costing(1), Role::warm, 2);
  // Without this touch a would be evicted before b.
  pool.touch(a, 3);
  pool.touch(newCard(), 4);  // unknown card: nothing happens
  EXPECT_EQ(pool.evictLeastRecentlyUsedWarm(), b);
  EXPECT_EQ(pool.evictLeastRecentlyUsedWarm(), a);
  EXPECT_EQ(pool.evictLeastRecentlyUsedWarm(), std::nullopt);
}

TEST(DecoderPool, FreeRequestsLeaveThePoolAlone) {
  DecoderPool pool(PlaybackHardwareTier::low);
  const PlaybackCardID a = newCard();
  pool.admit(a, costing(1), Role::warm, 1);
  // Unlike a change between warm and playing, a request for the free role does not give up the
  // slot the card holds.
  EXPECT_FALSE(pool.admit(a, costing(1), Role::free, 2).isAdmitted());
  EXPECT_EQ(pool.snapshot().size(), 1u);
}

// Many threads asking, releasing and touching for many cards at once: after every answer the warm
// slots fit their budget and the playing slots are no more than the playing budget.
TEST(DecoderPool, NeverExceedsItsBoundsUnderABurstFromManyCards) {
  for (const PlaybackHardwareTier tier : {PlaybackHardwareTier::low, PlaybackHardwareTier::high}) {
    DecoderPool pool(tier);
    std::vector<PlaybackCardID> cards(40);
    for (auto& card : cards) card = newCard();
    // The threads only count; the expectations are checked once, after all of them have been
    // joined.
    std::atomic<int> violations{0};
    std::atomic<int> admitted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&, t] {
        // Fixed seeds repeat each thread's choices from run to run, though how the threads
        // interleave still varies.
        QRandomGenerator random(static_cast<quint32>(t + 1));
        for (int i = 0; i < 2000; ++i) {
          const PlaybackCardID& card = cards[random.bounded(static_cast<int>(cards.size()))];
          // Each thread has its own range of times, 10000 apart, so no two steps share an age,
          // while time can run backwards between threads.
          const double now = t * 1e4 + i;
          const int action = random.bounded(10);
          if (action < 7) {
            const Role role = random.bounded(3) == 0 ? Role::playing : Role::warm;
            if (pool.admit(card, costing(1 << random.bounded(3)), role, now).isAdmitted()) ++admitted;
          } else if (action < 9) {
            pool.release(card);
          } else {
            pool.touch(card, now);
          }
          int warmCost = 0, playingSlots = 0;
          std::set<int> ids;
          std::set<QUuid> holders;
          // Everything is counted from a single snapshot, since separate queries could each see a
          // different state while other threads change the pool.
          const auto slots = pool.snapshot();
          for (const auto& slot : slots) {
            if (slot.role == Role::warm) warmCost += slot.cost;
            if (slot.role == Role::playing) ++playingSlots;
            ids.insert(slot.id);
            holders.insert(slot.card->raw);
          }
          // Players are counted by slot, not by cost, because a demotion swaps one for one and may
          // leave the cost above the budget. Ids and holders must be unique too.
          if (warmCost > pool.warmBudget() || playingSlots > pool.playingBudget() || ids.size() != slots.size() ||
              holders.size() != slots.size()) {
            ++violations;
          }
        }
      });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(violations.load(), 0) << toString(tier).toStdString();
    // Shows that the burst really filled slots; a pool that refused everything would also have no
    // violations.
    EXPECT_GT(admitted.load(), 1000);
  }
}

}  // namespace
}  // namespace vorn
