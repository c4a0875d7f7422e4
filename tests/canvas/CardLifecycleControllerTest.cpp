/*
 * Checks the controller that moves playback cards between cold, idle, warm and playing. Each
 * evaluate() call takes the signals per card, a velocity and a timestamp in seconds, registers
 * cards it has not seen, steps all known cards and returns only those whose state changed. A card
 * absent from the signals is stepped as if nothing held it up, so it decays with time. Timestamps
 * are passed in by the tests, which makes the decay limits exact.
 */
#include "canvas/playback/CardLifecycleController.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vorn {
namespace {

using State = PlaybackCardState;

PlaybackCardID cardID(const char* uuid) { return PlaybackCardID{QUuid::fromString(QString::fromLatin1(uuid))}; }

const PlaybackCardID kA = cardID("0a000000-0000-4000-8000-000000000000");
const PlaybackCardID kB = cardID("B0000000-0000-4000-8000-000000000000");
const PlaybackCardID kC = cardID("c1000000-0000-4000-8000-000000000000");

TEST(CardLifecycleController, NewcomersRegisterAndStepInTheSameEvaluation) {
  CardLifecycleController controller;
  const auto transitions = controller.evaluate({{kA, PlaybackCardSignals{.visible = true}}}, 0, 3);
  EXPECT_EQ(transitions, (std::vector<PlaybackStateTransition>{{kA, State::cold, State::idle, 3}}));
  EXPECT_EQ(controller.state(kA), State::idle);

  // The first card is known but not mentioned. It stays idle and so does not appear in the result,
  // while the newcomer goes from cold to playing in a single step.
  const auto playing = controller.evaluate({{kB, PlaybackCardSignals{.visible = true, .explicitPlay = true}}}, 0, 4);
  EXPECT_EQ(playing, (std::vector<PlaybackStateTransition>{{kB, State::cold, State::playing, 4}}));
}

// Cards are stepped in ascending order of their upper-case UUID text ("0A…" < "B0…" < "C1…"),
// whatever order the signals come in, and cards missing from the signals are stepped too.
TEST(CardLifecycleController, ReportsChangesInUuidTextOrder) {
  CardLifecycleController controller;
  // Registered first although it sorts last, so registration order cannot pass for the expected
  // order.
  controller.registerCard(kC, 0);
  const PlaybackCardSignals play{.visible = true, .explicitPlay = true};
  controller.evaluate({{kC, play}, {kA, play}, {kB, play}}, 0, 1);

  const auto transitions = controller.evaluate({}, 0, 2);
  ASSERT_EQ(transitions.size(), 3u);
  EXPECT_EQ(transitions[0].card, kA);
  EXPECT_EQ(transitions[1].card, kB);
  EXPECT_EQ(transitions[2].card, kC);
  for (const auto& transition : transitions) {
    EXPECT_EQ(transition.from, State::playing);
    EXPECT_EQ(transition.to, State::warm);
    EXPECT_EQ(transition.timestamp, 2);
  }
}

// Ordering by text, not by the UUID's variant or its bytes as stored.
TEST(CardLifecycleController, OrdersByTheTextEvenAcrossUuidVariants) {
  std::vector<PlaybackCardID> cards = {
      cardID("ff000000-0000-4000-8000-000000000000"), cardID("00000000-0000-4000-c000-000000000000"),
      cardID("00000000-0000-4000-8000-0000000000ff"), cardID("00000001-0000-0000-0000-000000000000"),
      cardID("00000000-0001-4000-8000-000000000000"), cardID("00000000-0000-4000-8000-00000000000a"),
  };
  CardLifecycleController controller;
  CardLifecycleController::SignalMap signals;
  // Visible takes each newcomer from cold to idle, so all six cards are reported exactly once.
  for (const auto& card : cards) signals[card] = PlaybackCardSignals{.visible = true};
  std::vector<QString> reported;
  for (const auto& transition : controller.evaluate(signals, 0, 1)) reported.push_back(transition.card.description());
  std::vector<QString> expected;
  for (const auto& card : cards) expected.push_back(card.description());
  // The text order here starts with the IDs ending in 0a and ff, then the one with c000, then
  // 00000000-0001, 00000001 and ff000000. QUuid's own comparison looks at the variant first and
  // would place some of them differently.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(reported, expected);
}

TEST(CardLifecycleController, UnmentionedCardsDecay) {
  CardLifecycleController controller;
  controller.evaluate({{kA, PlaybackCardSignals{.visible = true, .explicitPlay = true}}}, 0, 10);
  EXPECT_EQ(controller.evaluate({}, 0, 11).front().to, State::warm);  // lastWarmSignal stays 10
  // 14 − 10 is exactly 4 s, which still counts as warm; at 14.01 the limit is passed. Leaving the
  // playing state at 11 did not restart the count.
  EXPECT_TRUE(controller.evaluate({}, 0, 14).empty());
  EXPECT_EQ(controller.evaluate({}, 0, 14.01).front().to, State::idle);
  EXPECT_TRUE(controller.evaluate({}, 0, 1000).empty());  // not far: stays idle
  EXPECT_EQ(controller.state(kA), State::idle);
}

TEST(CardLifecycleController, RegisterKeepsAKnownCardAsItIs) {
  CardLifecycleController controller;
  controller.evaluate({{kA, PlaybackCardSignals{.pressed = true}}}, 0, 1);
  controller.registerCard(kA, 3);
  EXPECT_EQ(controller.state(kA), State::warm);
  // Its warm-up time was kept: it decays 4 s after the press, not after the registration.
  EXPECT_EQ(controller.evaluate({}, 0, 5.5).size(), 1u);
}

TEST(CardLifecycleController, UnregisterReportsTheFallToCold) {
  CardLifecycleController controller;
  controller.evaluate({{kA, PlaybackCardSignals{.visible = true, .explicitPlay = true}}}, 0, 1);
  controller.registerCard(kB, 1);
  EXPECT_EQ(controller.unregisterCard(kA, 7), (PlaybackStateTransition{kA, State::playing, State::cold, 7}));
  // This card was already cold, so there is no fall to report, but it is removed all the same, as
  // the empty snapshot below shows. An unknown card gives the same empty result, so the return
  // value does not tell the two apart.
  EXPECT_EQ(controller.unregisterCard(kB, 7), std::nullopt);
  EXPECT_EQ(controller.unregisterCard(kC, 7), std::nullopt);
  // An unregistered card has no state at all, which is different from being cold.
  EXPECT_EQ(controller.state(kA), std::nullopt);
  EXPECT_TRUE(controller.snapshot().empty());
}

TEST(CardLifecycleController, SnapshotsAndFiltersByState) {
  CardLifecycleController controller;
  controller.registerCard(kC, 0);
  // The registered card without signals is stepped here too, and stays cold.
  controller.evaluate({{kA, PlaybackCardSignals{.visible = true}}, {kB, PlaybackCardSignals{.pressed = true}}}, 0, 1);
  const auto snapshot = controller.snapshot();
  EXPECT_EQ(snapshot.size(), 3u);
  EXPECT_EQ(snapshot.at(kA), State::idle);
  EXPECT_EQ(snapshot.at(kB), State::warm);
  EXPECT_EQ(snapshot.at(kC), State::cold);
  EXPECT_EQ(controller.cards(State::cold), std::vector<PlaybackCardID>{kC});
  EXPECT_TRUE(controller.cards(State::playing).empty());
}

TEST(CardLifecycleController, ThrashVelocityIsAStrictLimit) {
  // Only the velocity limit is overridden; the other thresholds keep their defaults.
  CardLifecycleController controller(PlaybackLifecycleThresholds{.thrashVelocity = 100});
  EXPECT_EQ(controller.evaluate({{kA, PlaybackCardSignals{.predicted = true}}}, 100, 1).size(), 1u);
  // Above the limit a prediction no longer warms a card: the newcomer stays cold and nothing is
  // reported. At exactly 100, as in the line before, it still counts.
  EXPECT_TRUE(controller.evaluate({{kB, PlaybackCardSignals{.predicted = true}}}, 100.5, 1).empty());
  // The velocity is compared with its sign, not by magnitude, so a large negative value is below
  // the limit.
  EXPECT_EQ(controller.evaluate({{kC, PlaybackCardSignals{.predicted = true}}}, -1e9, 1).size(), 1u);
}

}  // namespace
}  // namespace vorn
