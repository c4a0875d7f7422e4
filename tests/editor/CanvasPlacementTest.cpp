/*
 * Checks the search that finds a free centre for a new or resized card, with world coordinates
 * worked out by hand. A wanted spot is kept if it is free; otherwise slots on a board under the
 * point are tried, then rings of offsets around the point. Each test fills a CanvasState with
 * boards and cards and compares the returned centre, along with the board id and rectangle that
 * are set when a board had to grow.
 */
#include "editor/CanvasPlacement.h"
#include "editor/CanvasState.h"

#include "CanvasTestCards.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using canvastest::makeCard;
using Resolution = CanvasPlacement::Resolution;

// x and y are the board's top-left corner, while makeCard takes the card's centre: makeCard(100,
// 150, 200, 100) covers x 0 to 200 and y 100 to 200.
CanvasRegionBoard board(double x, double y, double width, double height) {
  CanvasRegionBoard b;
  b.id = QUuid::createUuid();
  b.title = QStringLiteral("Board");
  b.worldOrigin = {x, y};
  b.worldSize = {width, height};
  return b;
}

TEST(CanvasPlacement, RingOneTriesTheRowsAboveAndBelowBeforeTheSides) {
  EXPECT_EQ(CanvasPlacement::ringOffsets(0), QList<QPoint>{QPoint(0, 0)});
  // Each point is (column, row). The order is part of the contract, because the first free offset
  // wins. Ring n holds 8n offsets, so ring 3 has 24.
  EXPECT_EQ(CanvasPlacement::ringOffsets(1),
            (QList<QPoint>{{-1, -1}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 1}, {-1, 0}, {1, 0}}));
  EXPECT_EQ(CanvasPlacement::ringOffsets(3).size(), 24);
}

TEST(CanvasPlacement, OnlyTheCandidateIsGrownByTheClearance) {
  CanvasState state;
  state.setCards({makeCard(0, 0, 100, 100)});
  // The neighbour's edge is at 50; a candidate 20 units away is too close, one 30 units away is free.
  EXPECT_FALSE(CanvasPlacement::isAreaFree(QRectF(70, -50, 100, 100), state));
  EXPECT_TRUE(CanvasPlacement::isAreaFree(QRectF(80, -50, 100, 100), state));
  EXPECT_TRUE(CanvasPlacement::isAreaFree(QRectF(70, -50, 100, 100), state, {state.cards().at(0).id}));
  // Rectangles to avoid get the same clearance as cards: the gap here is 10.
  EXPECT_FALSE(CanvasPlacement::isAreaFree(QRectF(1000, 0, 10, 10), state, {}, {QRectF(1020, 0, 10, 10)}));
}

TEST(CanvasPlacement, ResolveKeepsAFreeSpotAndOtherwiseSearchesBoardsThenRings) {
  CanvasState state;
  // Without cards the result is the origin, even though the rectangle to avoid covers it.
  EXPECT_EQ(CanvasPlacement::freeCenterNearContent({200, 100}, state, {QRectF(-10, -10, 20, 20)}), (WorldPoint{0, 0}));
  EXPECT_EQ(CanvasPlacement::resolve({200, 100}, {5, 5}, state), (Resolution{{5, 5}, std::nullopt, std::nullopt}));

  const CanvasRegionBoard outer = board(0, 0, 2000, 2000);
  const CanvasRegionBoard inner = board(0, 0, 300, 300);
  state.setRegionBoards({outer, inner});
  state.setCards({makeCard(100, 150, 200, 100)});
  // Occupied point on two boards: the smaller one, full, grows a row at a time until a slot is clear.
  const Resolution onBoard = CanvasPlacement::resolve({200, 100}, {100, 150}, state);
  // Slots start 32 in and 72 down and repeat every 148, the card's height plus 48. Row 0 (y 72 to
  // 172) hits the card, row 1 (220 to 320) is only 20 below it, and row 2 (368 to 468) is clear,
  // with its centre at 418. Two added rows make the height 300 + 2 * 148 = 596.
  EXPECT_EQ(onBoard.center, (WorldPoint{132, 418}));
  EXPECT_EQ(onBoard.boardID, inner.id);
  EXPECT_EQ(onBoard.boardRect, QRectF(0, 0, 300, 596));

  // A card that fits a board with room lands there without naming the board.
  state.setRegionBoards({outer});
  const Resolution roomy = CanvasPlacement::resolve({200, 100}, {100, 150}, state);
  // The first slot is taken, so the next column is used: 132 + 248 = 380. The board keeps its
  // size, hence no id or rectangle.
  EXPECT_EQ(roomy, (Resolution{{380, 122}, std::nullopt, std::nullopt}));

  // Off any board: the first free place of ring 1, the row above on the left.
  state.setRegionBoards({});
  EXPECT_EQ(CanvasPlacement::resolve({200, 100}, {100, 150}, state).center, (WorldPoint{100 - 248, 150 - 148}));
  // Nothing to move gives nullopt, for a card that is already clear as well as for an unknown id.
  EXPECT_EQ(CanvasPlacement::resolution(state.cards().at(0).id, state), std::nullopt);
  EXPECT_EQ(CanvasPlacement::resolution(QUuid::createUuid(), state), std::nullopt);
}

TEST(CanvasPlacement, ABoardNarrowerThanTheCardIsWidenedToFitIt) {
  CanvasState state;
  const CanvasRegionBoard narrow = board(0, 0, 100, 100);
  state.setRegionBoards({narrow});
  state.setCards({makeCard(10, 10, 10, 10)});
  const Resolution placed = CanvasPlacement::resolve({200, 100}, {10, 10}, state);
  EXPECT_EQ(placed.boardID, narrow.id);
  // The width becomes the card's 200 plus 32 on both sides. The height grows by a whole row, 100 +
  // 148, since the first slot ends at y 172.
  EXPECT_EQ(placed.boardRect, QRectF(0, 0, 264, 248));
  EXPECT_EQ(placed.center, (WorldPoint{132, 122}));
}

TEST(CanvasPlacement, EdgeCasesOfTheSearch) {
  const CanvasRegionBoard first = board(0, 0, 300, 300);
  const CanvasRegionBoard second = board(-100, -100, 300, 300);
  const CanvasRegionBoard roomy = board(0, 0, 1000, 1000);
  struct Case {
    const char* name;
    QList<CanvasRegionBoard> boards;
    QList<CanvasCard> cards;
    WorldSize size;
    WorldPoint preferred;
    QList<QRectF> avoiding;
    Resolution expected;
  };
  const Case cases[] = {
      {"a free spot in a board's title strip is kept",
       {roomy},
       {},
       {200, 100},
       {100, 20},
       {},
       {{100, 20}, std::nullopt, std::nullopt}},
      {"a free spot overrunning a board's edge is kept",
       {roomy},
       {},
       {200, 100},
       {990, 500},
       {},
       {{990, 500}, std::nullopt, std::nullopt}},
      {"equal boards under the point: the first in the list",
       {first, second},
       {makeCard(100, 150, 200, 100)},
       {200, 100},
       {100, 150},
       {},
       {{132, 418}, first.id, QRectF(0, 0, 300, 596)}},
      {"a batch's second card avoids the first one's spot",
       {},
       {},
       {100, 100},
       {0, 0},
       {QRectF(-50, -50, 100, 100)},
       {{-148, -148}, std::nullopt, std::nullopt}},
      // A wall below the top of the board blocks every slot of all 65 layouts; the rings find room above it.
      {"no slot in 65 layouts: rings, no board",
       {first},
       {makeCard(0, 50000, 20000, 100000)},
       {200, 100},
       {100, 150},
       {},
       {{100 - 2 * 248, 150 - 2 * 148}, std::nullopt, std::nullopt}},
  };
  // In the wall case ring 1 fails even in its upper row: the centre y is 2, so the card would
  // reach down to 52, past the wall's top at 0. Ring 2 puts it at -146, ending at -96.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CanvasState state;
    state.setRegionBoards(c.boards);
    state.setCards(c.cards);
    EXPECT_EQ(CanvasPlacement::resolve(c.size, c.preferred, state, {}, c.avoiding), c.expected);
  }
}

TEST(CanvasPlacement, ACardThatOverlapsAfterAResizeIsMovedClear) {
  CanvasState state;
  const CanvasCard grown = makeCard(0, 0, 100, 100);
  // The two cards don't touch: the gap from 50 to 70 is 20, which is less than the clearance and
  // already counts as an overlap.
  state.setCards({grown, makeCard(120, 0, 100, 100)});
  const std::optional<Resolution> moved = CanvasPlacement::resolution(grown.id, state);
  ASSERT_TRUE(moved.has_value());
  EXPECT_FALSE(moved->boardID.has_value());
  // The moved card is still in the state at its old place, so its own id has to be left out of the
  // check.
  EXPECT_TRUE(
      CanvasPlacement::isAreaFree(QRectF(moved->center.x - 50, moved->center.y - 50, 100, 100), state, {grown.id}));
}

}  // namespace
}  // namespace vorn
