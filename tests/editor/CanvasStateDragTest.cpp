/*
 * Drives whole card drags through a CanvasState: begin with the start positions, update with an
 * offset, then commit or cancel. While a drag runs, the stored cards stay put and one shared
 * offset carries the movement; the commit turns it into new positions behind a single call of the
 * mutation hook. The fixture's hook counts its calls and can refuse, and its clock is a plain
 * number, so the tests steer both.
 */
#include "editor/CanvasState.h"

#include "CanvasTestCards.h"
#include "editor/CanvasCommandDispatcher.h"
#include "editor/CanvasInteractionStore.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using canvastest::makeCard;

struct DragFixture : ::testing::Test {
  CanvasState state;
  QList<CanvasCard> cards{makeCard(0, 0), makeCard(200, 0), makeCard(400, 0)};
  int hookCalls = 0;
  bool allow = true;
  double now = 500;

  void SetUp() override {
    state.setCards(cards);
    state.setOnWillMutate([this] {
      ++hookCalls;
      return allow;
    });
    state.commandDispatcher().clock = [this] { return now; };
  }

  // Reads the state's current cards, not the fixture's list, so a second drag starts where the
  // first one ended: 0 + 10, then 10 + 10 = 20.
  QHash<QUuid, WorldPoint> starts() const {
    QHash<QUuid, WorldPoint> result;
    for (const CanvasCard& card : state.cards()) result.insert(card.id, card.worldPosition);
    return result;
  }

  void drag(int updates, double dx, double dy) {
    QSet<QUuid> ids;
    for (const CanvasCard& card : cards) ids.insert(card.id);
    state.beginDirectManipulation();
    state.setDraggingCardIDs(ids);
    state.beginVisualCardDrag(starts());
    // Each update passes the total offset since the start, not a step: 5 updates to dx = 10 send
    // 2, 4, 6, 8, 10.
    for (int i = 1; i <= updates; ++i) state.updateVisualCardDrag(dx * i / updates, dy * i / updates);
    state.commitVisualCardDrag();
    state.setDraggingCardIDs({});
    state.setDirectManipulationActive(false);
  }
};

TEST_F(DragFixture, FortyUpdatesCommitAsOneUndoStep) {
  const qint64 version = state.cardsVersion();
  QSet<QUuid> ids;
  for (const CanvasCard& card : cards) ids.insert(card.id);
  state.setDraggingCardIDs(ids);
  state.beginVisualCardDrag(starts());
  for (int i = 1; i <= 40; ++i) {
    state.updateVisualCardDrag(i, 2 * i);
    // Nothing stored moves while dragging; only the shared offset does.
    ASSERT_EQ(state.cards(), cards);
  }
  EXPECT_EQ(state.liveDragOffset(cards.first().id), QSizeF(40, 80));
  EXPECT_EQ(state.liveDragOffset(QUuid::createUuid()), QSizeF(0, 0));
  EXPECT_EQ(state.visualCardDragUpdateLogCounter(), 40);
  state.commitVisualCardDrag();
  EXPECT_EQ(hookCalls, 1);
  EXPECT_EQ(state.cardsVersion(), version + 1);
  for (qsizetype i = 0; i < cards.size(); ++i) {
    EXPECT_EQ(state.cards().at(i).worldPosition,
              (WorldPoint{cards.at(i).worldPosition.x + 40, cards.at(i).worldPosition.y + 80}));
  }
  EXPECT_TRUE(state.visualDragStartPositions().isEmpty());
  EXPECT_EQ(state.interactionStore().liveDragWorldDelta(), QSizeF(0, 0));
  EXPECT_EQ(state.visualCardDragUpdateLogCounter(), 0);
  // The moved cards are found at their new places.
  EXPECT_EQ(state.cardID(QPointF(440, 80)), cards.last().id);
}

TEST_F(DragFixture, EachCommittedDragIsItsOwnUndoStep) {
  drag(5, 10, 0);
  // Two drags just 0.2 apart on the test clock must still ask the hook twice, so closeness in time
  // does not merge them.
  now += 0.2;
  drag(5, 10, 0);
  EXPECT_EQ(hookCalls, 2);
  EXPECT_EQ(state.cards().first().worldPosition, (WorldPoint{20, 0}));
}

TEST_F(DragFixture, CardsDeletedDuringTheDragAreSkipped) {
  state.setDraggingCardIDs({cards.first().id, cards.last().id});
  state.beginVisualCardDrag(starts());
  state.updateVisualCardDrag(5, 5);
  state.setCards({cards.at(1)});
  state.commitVisualCardDrag();
  EXPECT_EQ(hookCalls, 1);
  // The surviving middle card was not in the dragging set, but its start position was recorded, so
  // the commit still moves it: 200 + 5 = 205.
  EXPECT_EQ(state.cards().first().worldPosition, (WorldPoint{205, 5}));

  state.setCards({});
  state.beginVisualCardDrag(starts());
  state.updateVisualCardDrag(5, 5);
  state.commitVisualCardDrag();  // no live targets: nothing dispatched
  EXPECT_EQ(hookCalls, 1);
}

TEST_F(DragFixture, CancelAndRefusalLeavePositionsAlone) {
  state.beginVisualCardDrag(starts());
  state.updateVisualCardDrag(30, 30);
  state.cancelVisualCardDrag();
  EXPECT_EQ(state.cards(), cards);
  EXPECT_TRUE(state.visualDragStartPositions().isEmpty());
  EXPECT_EQ(hookCalls, 0);

  allow = false;
  drag(3, 30, 30);
  EXPECT_EQ(state.cards(), cards);
  EXPECT_TRUE(state.visualDragStartPositions().isEmpty());
  EXPECT_TRUE(state.draggingCardIDs().isEmpty());

  // A commit without a begin only clears.
  allow = true;
  state.commitVisualCardDrag();
  // The one call comes from the refused drag, since the hook counts before it answers; the stray
  // commit adds none.
  EXPECT_EQ(hookCalls, 1);
}

TEST_F(DragFixture, DirectManipulationEndsTheMarqueeOnce) {
  state.setMarqueeRect(QRectF(0, 0, 10, 10));
  state.updateMarqueeSelection(std::nullopt, std::nullopt, QRectF(-10, -10, 20, 20));
  ASSERT_TRUE(state.interactionStore().marqueePreviewSelection().has_value());
  state.beginDirectManipulation();
  EXPECT_FALSE(state.marqueeRect().has_value());
  EXPECT_FALSE(state.interactionStore().marqueePreviewSelection().has_value());
  // Taken after the first call has ended the marquee; with nothing left to end, the second call
  // must not notify selection observers again.
  const quint32 counter = state.selectionObservation();
  state.beginDirectManipulation();
  EXPECT_EQ(state.selectionObservation(), counter);
}

}  // namespace
}  // namespace vorn
