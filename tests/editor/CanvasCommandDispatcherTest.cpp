/*
 * Runs move and resize commands through the dispatcher and checks when it asks the canvas's hook
 * for leave, what it applies and what receipt it returns. The hook is asked when a dispatch starts
 * a new undo step and skipped when the dispatch joins the run before it, so the fixture's count of
 * hook calls shows where runs begin. Time comes from a number the tests set, which makes the
 * joining window exact. The last tests cover a dispatcher whose canvas has been destroyed, and the
 * keys that decide what may join.
 */
#include "editor/CanvasCommandDispatcher.h"

#include "CanvasTestCards.h"
#include "editor/CanvasState.h"

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

using canvastest::makeCard;

// A canvas with one card, a counting hook and a hand-driven clock.
struct DispatcherFixture : ::testing::Test {
  CanvasState state;
  CanvasCard card = makeCard(0, 0);
  int hookCalls = 0;
  // The hook's answer; false makes the dispatcher refuse the command.
  bool allow = true;
  double now = 1000;

  void SetUp() override {
    state.setCards({card});
    state.setOnWillMutate([this] {
      ++hookCalls;
      return allow;
    });
    state.commandDispatcher().clock = [this] { return now; };
  }

  // The prior position given is the origin on every call, even when an earlier call has moved the
  // card. The last argument is the joining window of 0.5 seconds.
  std::optional<MoveCardsCommand::Receipt> move(double x, std::optional<CanvasCoalesceKey> key) {
    return state.commandDispatcher().dispatch(
        MoveCardsCommand{{{card.id, WorldPoint{x, 0}}}, {{card.id, WorldPoint{0, 0}}}}, key, 0.5);
  }
};

TEST_F(DispatcherFixture, KeyedDispatchesCoalesceWithinTheWindow) {
  struct Step {
    double at;
    std::optional<CanvasCoalesceKey> key;
    int hookCallsAfter;
  };
  const QUuid a = QUuid::createUuid();
  const QUuid b = QUuid::createUuid();
  // The gap is measured from the dispatch before, not from the start of the run: at 1.61 it is
  // 1.61 - 1.1 = 0.51 seconds, just too long, so the hook is asked again.
  const Step steps[] = {
      {0.0, CanvasCoalesceKey::moveCards(), 1},
      {0.3, CanvasCoalesceKey::moveCards(), 1},  // run spans 0.6 s in total but each gap is 0.3 s
      {0.6, CanvasCoalesceKey::moveCards(), 1},
      {1.1, CanvasCoalesceKey::moveCards(), 1},  // exactly 0.5 s still joins
      {1.61, CanvasCoalesceKey::moveCards(), 2},
      {1.7, CanvasCoalesceKey::resizeCard(a), 3},
      {1.8, CanvasCoalesceKey::resizeCard(b), 4},  // different payload
      {1.85, std::nullopt, 5},                     // keyless always registers
      {1.9, CanvasCoalesceKey::resizeCard(b), 6},  // and ended the run
  };
  for (const Step& step : steps) {
    now = 1000 + step.at;
    // A dispatch that joins a run still returns a receipt; only the call of the hook is left out.
    ASSERT_TRUE(move(step.at, step.key).has_value());
    EXPECT_EQ(hookCalls, step.hookCallsAfter) << "at " << step.at;
  }
}

TEST_F(DispatcherFixture, RefusedGateAppliesNothingAndEndsTheRun) {
  allow = false;
  EXPECT_FALSE(move(50, CanvasCoalesceKey::moveCards()).has_value());
  EXPECT_EQ(state.cards().first().worldPosition, (WorldPoint{0, 0}));
  EXPECT_FALSE(state.commandDispatcher().lastCoalesceKey.has_value());
  allow = true;
  // Well inside the 0.5 second window and with the same key, so this would join if the refused
  // dispatch had left its key behind.
  now += 0.1;
  EXPECT_TRUE(move(50, CanvasCoalesceKey::moveCards()).has_value());
  EXPECT_EQ(hookCalls, 2);  // asked again rather than merged
  EXPECT_EQ(state.cards().first().worldPosition, (WorldPoint{50, 0}));
}

TEST_F(DispatcherFixture, MoveOfADeletedCardStillReturnsAllPriors) {
  const QUuid gone = QUuid::createUuid();
  // The receipt carries the prior positions of both cards, although only one is on the canvas, and
  // the missing card does not keep the other from moving.
  const auto receipt =
      state.commandDispatcher().dispatch(MoveCardsCommand{{{card.id, WorldPoint{7, 7}}, {gone, WorldPoint{1, 1}}},
                                                          {{card.id, WorldPoint{0, 0}}, {gone, WorldPoint{2, 2}}}},
                                         std::nullopt);
  ASSERT_TRUE(receipt.has_value());
  EXPECT_EQ(receipt->priorPositions.size(), 2);
  EXPECT_EQ(state.cards().first().worldPosition, (WorldPoint{7, 7}));
}

TEST_F(DispatcherFixture, ResizeSetsSizeThenPositionAndCanBeReverted) {
  const ResizeCardCommand resize{card.id, WorldSize{300, 200}, WorldPoint{10, 20}, card.worldSize, card.worldPosition};
  const auto receipt = state.commandDispatcher().dispatch(resize, CanvasCoalesceKey::resizeCard(card.id));
  ASSERT_TRUE(receipt.has_value());
  EXPECT_EQ(state.cards().first().worldSize, (WorldSize{300, 200}));
  // Centred on 10, 20 with a size of 300 by 200, the card reaches 10 + 150 = 160 and 20 + 100 =
  // 120, so the point lies just inside and hit testing must see the new bounds.
  EXPECT_EQ(state.cardID(QPointF(150, 110)), card.id);
  // Reverting works on the canvas directly, from the receipt, and does not pass through the
  // dispatcher.
  resize.revert(state, *receipt);
  EXPECT_EQ(state.cards().first().worldSize, card.worldSize);
  EXPECT_EQ(state.cards().first().worldPosition, card.worldPosition);
}

TEST(CanvasCommandDispatcherTest, GateAnswersTrueOnceTheCanvasIsGoneAndDispatchDoesNothing) {
  auto state = std::make_unique<CanvasState>();
  // A dispatcher of the test's own, because the one the canvas owns is destroyed with it.
  CanvasCommandDispatcher dispatcher(state.get());
  std::function<bool()> gate;
  {
    CanvasCommandDispatcher& owned = state->commandDispatcher();
    // The gate is copied out so that it can still be called after its owner is gone.
    gate = owned.onWillRegisterUndo;
  }
  state->setOnWillMutate([] { return false; });
  // While the canvas lives the gate passes on the hook's answer, so the true further down can only
  // come from the canvas being gone.
  EXPECT_FALSE(gate());
  state.reset();
  EXPECT_TRUE(gate());
  EXPECT_FALSE(dispatcher.dispatch(MoveCardsCommand{}, CanvasCoalesceKey::moveCards()).has_value());
  EXPECT_FALSE(dispatcher.lastCoalesceKey.has_value());
}

TEST(CanvasCoalesceKeyTest, LogTextNamesTheCase) {
  EXPECT_EQ(CanvasCoalesceKey::moveCards().logText(), QStringLiteral("moveCards"));
  const QUuid id = QUuid::createUuid();
  EXPECT_TRUE(CanvasCoalesceKey::resizeCard(id).logText().startsWith(QStringLiteral("resizeCard(")));
  // The card's id is part of the key, so resizes of two cards never join.
  EXPECT_FALSE(CanvasCoalesceKey::resizeCard(id) == CanvasCoalesceKey::resizeCard(QUuid::createUuid()));
}

}  // namespace
}  // namespace vorn
