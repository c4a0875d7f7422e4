#include "editor/CanvasSpatialGrid.h"

#include "CanvasTestCards.h"

#include <gtest/gtest.h>

#include <limits>

namespace vorn {
namespace {

using canvastest::makeCard;
using Cell = CanvasSpatialGrid::Cell;

TEST(CanvasSpatialGridTest, CellRangeUsesFloorOnBothEdges) {
  // The max edge is inclusive: a rectangle ending exactly on a boundary reaches the next column.
  const QList<Cell> cells = CanvasSpatialGrid::cells(QRectF(0, 0, 512, 0));
  EXPECT_EQ(cells, (QList<Cell>{{0, 0}, {1, 0}}));
  // Column-major order, and a reversed rectangle is standardised first.
  EXPECT_EQ(CanvasSpatialGrid::cells(QRectF(600, 600, -200, -200)), (QList<Cell>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
  EXPECT_TRUE(CanvasSpatialGrid::cells(QRectF(0, 0, std::numeric_limits<double>::quiet_NaN(), 1)).isEmpty());
}

TEST(CanvasSpatialGridTest, InsertRegistersCoveredCells) {
  struct Case {
    WorldPoint center;
    WorldSize size;
    qsizetype cells;
  };
  const Case cases[] = {
      {{0, 0}, {0, 0}, 1},        // exactly cell (0, 0)
      {{-0.5, -0.5}, {0, 0}, 1},  // cell (-1, -1)
      {{0, 0}, {4096, 4096}, 81},
  };
  for (const Case& c : cases) {
    CanvasSpatialGrid grid;
    CanvasCard card = makeCard(c.center.x, c.center.y, c.size.width, c.size.height);
    grid.insert(card);
    EXPECT_EQ(grid.cellsOf(card.id).size(), c.cells);
  }
  CanvasSpatialGrid grid;
  CanvasCard negative = makeCard(-0.5, -0.5, 0, 0);
  grid.insert(negative);
  EXPECT_EQ(grid.cellsOf(negative.id), (QSet<Cell>{Cell{-1, -1}}));
}

TEST(CanvasSpatialGridTest, QueriesReturnEachIdOnceInCellOrder) {
  CanvasSpatialGrid grid;
  EXPECT_TRUE(grid.cardIDs(QRectF(0, 0, 5000, 5000)).isEmpty());
  const CanvasCard wide = makeCard(512, 100, 800, 100);  // cells (0,0) and (1,0)
  const CanvasCard right = makeCard(900, 100, 10, 10);   // cell (1,0)
  grid.insert(right);
  grid.insert(wide);
  EXPECT_EQ(grid.cardIDs(QRectF(0, 0, 1000, 200)), (QList<QUuid>{wide.id, right.id}));
  EXPECT_EQ(grid.cardIDsInCellAt(QPointF(700, 10)), (QList<QUuid>{right.id, wide.id}));

  // Re-inserting after a move goes to the end of the new cells' lists; an emptied cell disappears.
  grid.remove(right.id);
  EXPECT_FALSE(grid.cardIDs(QRectF(900, 100, 1, 1)).contains(right.id));
  CanvasCard movedRight = right;
  movedRight.worldPosition = WorldPoint{2000, 100};
  grid.insert(movedRight);
  EXPECT_EQ(grid.cellCards().value(Cell{1, 0}), QList<QUuid>{wide.id});
  EXPECT_EQ(grid.cellCards().value(Cell{3, 0}), QList<QUuid>{right.id});
  grid.remove(wide.id);
  EXPECT_FALSE(grid.cellCards().contains(Cell{0, 0}));
  grid.remove(QUuid::createUuid());  // unknown id: nothing
  EXPECT_EQ(grid.cellIndexedCardCount(), 1);
  EXPECT_EQ(grid.cellsOf(right.id), (QSet<Cell>{Cell{3, 0}}));
}

TEST(CanvasSpatialGridTest, HugeCardsStayFindableThroughTheOverflowList) {
  CanvasSpatialGrid grid;
  // 16 x 16 = 256 cells is indexed in cells; one column more is not, but is still found by queries.
  const CanvasCard limit = makeCard(4096, 4096, 8191, 8191);
  grid.insert(limit);
  EXPECT_EQ(grid.cellsOf(limit.id).size(), 256);
  const CanvasCard huge = makeCard(0, 0, 9000, 9000);
  grid.insert(huge);
  EXPECT_TRUE(grid.cellsOf(huge.id).isEmpty());
  EXPECT_EQ(grid.overflowCardIDs(), QList<QUuid>{huge.id});
  EXPECT_TRUE(grid.cardIDsInCellAt(QPointF(0, 0)).contains(huge.id));
  EXPECT_TRUE(grid.cardIDs(QRectF(4000, -4000, 10, 10)).contains(huge.id));
  EXPECT_FALSE(grid.cardIDs(QRectF(6000, 6000, 10, 10)).contains(huge.id));
  grid.remove(huge.id);
  EXPECT_TRUE(grid.overflowCardIDs().isEmpty());
  EXPECT_FALSE(grid.cardIDsInCellAt(QPointF(0, 0)).contains(huge.id));
}

TEST(CanvasSpatialGridTest, NonFiniteOrOutOfRangeGeometryNeverReachesIntegerCells) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  CanvasSpatialGrid grid;
  grid.insert(makeCard(nan, 0));
  grid.insert(makeCard(0, 0, inf, 10));
  EXPECT_EQ(grid.cellIndexedCardCount(), 0);
  EXPECT_TRUE(grid.overflowCardIDs().isEmpty());
  // Finite but beyond any 64-bit cell index: kept in the overflow list, queries stay safe.
  const CanvasCard far = makeCard(1e300, 1e300, 10, 10);
  grid.insert(far);
  EXPECT_EQ(grid.overflowCardIDs(), QList<QUuid>{far.id});
  EXPECT_EQ(grid.cardIDsInCellAt(QPointF(1e300, 1e300)), QList<QUuid>{far.id});
  EXPECT_TRUE(grid.cardIDs(QRectF(nan, 0, 1, 1)).isEmpty());
  EXPECT_TRUE(grid.cardIDsInCellAt(QPointF(inf, 0)).isEmpty());
  // A query rectangle over astronomically many cells walks the occupied cells instead.
  const CanvasCard near = makeCard(10, 10);
  grid.insert(near);
  EXPECT_TRUE(grid.cardIDs(QRectF(-1e200, -1e200, 2e200, 2e200)).contains(near.id));
}

}  // namespace
}  // namespace vorn
