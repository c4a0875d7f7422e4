/*
 * Checks the arithmetic that sizes the project list, without showing a window. The grid tests call
 * the static functions of UniformFlowGrid with item heights supplied by a callback, then repeat
 * the rules through a grid installed on a QWidget. The geometry tests derive the canvas panel and
 * its column count from a window size alone.
 */
#include "projects/EntryCanvasGeometry.h"
#include "projects/UniformFlowGrid.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace vorn {
namespace {

// The returned callback owns its copy of the heights and ignores the width, so row heights can be
// worked out by hand.
UniformFlowGrid::HeightForWidth fixedHeights(QList<double> heights) {
  return [heights](qsizetype index, double) { return heights[index]; };
}

TEST(UniformFlowGridTest, ColumnsAndItemWidthFollowTheWidth) {
  struct Case {
    double minItemWidth;
    double width;
    qsizetype columns;
    double itemWidth;
  };
  // Another column fits once width + 16 reaches the next multiple of minItemWidth + 16: 576 + 16 =
  // 2 * 296 gives two, 575 stays at one. The columns share what the gaps leave, as in (1180 - 3 *
  // 16) / 4 = 283. One column remains even below the minimum width, and a negative or NaN width
  // gives items of width 0.
  const Case cases[] = {
      {280, 575, 1, 575},
      {280, 576, 2, 280},
      {280, 872, 3, 280},
      {280, 1000, 3, (1000.0 - 32) / 3},
      {280, 1180, 4, 283},
      {280, 100, 1, 100},
      {280, 0, 1, 0},
      {280, -50, 1, 0},
      {260, 535, 1, 535},
      {260, 536, 2, 260},
      {280, std::numeric_limits<double>::quiet_NaN(), 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.minItemWidth << " at " << c.width);
    EXPECT_EQ(UniformFlowGrid::columnCount(c.width, c.minItemWidth, 16), c.columns);
    EXPECT_NEAR(UniformFlowGrid::itemWidth(c.width, c.minItemWidth, 16), c.itemWidth, 1e-9);
  }
}

TEST(UniformFlowGridTest, MeasuresRowsByTheirTallestItem) {
  EXPECT_EQ(UniformFlowGrid::measure(5, fixedHeights({210, 210, 210, 210, 210}), 600.0, 280, 16),
            QSizeF(600, 3 * 210 + 2 * 16));
  // The reported width is the one proposed, not the width the columns cover.
  EXPECT_EQ(UniformFlowGrid::measure(3, fixedHeights({100, 150, 120}), 600.0, 280, 16), QSizeF(600, 150 + 16 + 120));
  // Without a proposed width, an empty grid reports the minimum item width.
  EXPECT_EQ(UniformFlowGrid::measure(0, fixedHeights({}), std::nullopt, 280, 16), QSizeF(280, 0));
  EXPECT_EQ(UniformFlowGrid::measure(0, fixedHeights({}), 900.0, 280, 16), QSizeF(900, 0));
}

TEST(UniformFlowGridTest, MeasuresItemsAtTheColumnWidth) {
  QList<double> widthsAsked;
  const auto heightOf = [&widthsAsked](qsizetype, double width) {
    widthsAsked.append(width);
    return 10.0;
  };
  UniformFlowGrid::measure(2, heightOf, 1000.0, 280, 16);
  EXPECT_EQ(widthsAsked.size(), 2);
  for (double width : widthsAsked) EXPECT_NEAR(width, (1000.0 - 32) / 3, 1e-9);
}

TEST(UniformFlowGridTest, PlacesItemsLeftToRightInRows) {
  const QList<QRectF> rects =
      UniformFlowGrid::place(5, fixedHeights({210, 100, 210, 210, 210}), QRectF(10, 20, 576, 1000), 280, 16);
  ASSERT_EQ(rects.size(), 5);
  EXPECT_EQ(rects[0], QRectF(10, 20, 280, 210));
  // A lower item sits at the top of its cell.
  EXPECT_EQ(rects[1], QRectF(306, 20, 280, 100));
  EXPECT_EQ(rects[2], QRectF(10, 246, 280, 210));
  EXPECT_EQ(rects[3], QRectF(306, 246, 280, 210));
  // The fifth item sits alone at the left of the third row.
  EXPECT_EQ(rects[4], QRectF(10, 472, 280, 210));
}

TEST(UniformFlowGridTest, LaysOutWidgetsAsAQtLayout) {
  QWidget host;
  auto* grid = new UniformFlowGrid(280, 16, &host);
  QList<QWidget*> items;
  for (int i = 0; i < 5; ++i) {
    auto* item = new QWidget(&host);
    item->setFixedHeight(210);
    grid->addWidget(item);
    items.append(item);
  }
  items[3]->hide();
  // Four items are still visible, so two columns make two rows: 2 * 210 + 16 = 436.
  EXPECT_EQ(grid->heightForWidth(576), 2 * 210 + 16);
  grid->setGeometry(QRect(0, 0, 1000, 600));
  EXPECT_EQ(items[0]->geometry(), QRect(0, 0, 323, 210));
  // The hidden item takes no place: the fifth follows the third.
  EXPECT_EQ(items[4]->geometry().topLeft(), QPoint(0, 226));
}

TEST(EntryCanvasGeometryTest, FollowsTheAvailableSize) {
  struct Case {
    QSizeF size;
    double band;
    double panelWidth;
    double leftMargin;
    double panelHeight;
    int columns;
  };
  // Side margins of 80 leave 1000 - 160 = 840 for the panel, held between 280 and 1180; at the
  // upper bound it is centred, (1600 - 1180) / 2 = 210. Its height is 700 - 96 - 24 = 580, but at
  // least 260.
  const Case cases[] = {
      {{1000, 700}, 96, 840, 80, 580, 2},      {{1600, 1000}, 110, 1180, 210, 866, 4},
      {{2400, 1500}, 140, 1180, 610, 1336, 4}, {{400, 700}, 96, 280, 80, 580, 1},
      {{1000, 300}, 96, 840, 80, 260, 2},      {{0, 0}, 96, 280, 80, 260, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size.width() << " x " << c.size.height());
    const EntryCanvasGeometry geometry = EntryCanvasGeometry::forSize(c.size);
    EXPECT_DOUBLE_EQ(geometry.headerBand, c.band);
    EXPECT_DOUBLE_EQ(geometry.panelWidth, c.panelWidth);
    EXPECT_DOUBLE_EQ(geometry.leftMargin, c.leftMargin);
    EXPECT_DOUBLE_EQ(geometry.panelHeight, c.panelHeight);
    EXPECT_EQ(geometry.columnCount(), c.columns);
  }
}

TEST(EntryCanvasGeometryTest, ColumnCountStepsAtItsThresholds) {
  // A step comes where the panel, 160 narrower than the window, fits one more column of 280: 736 -
  // 160 = 2 * 280 + 16.
  const std::pair<double, int> cases[] = {{735, 1}, {736, 2}, {1031, 2}, {1032, 3}, {1327, 3}, {1328, 4}, {4000, 4}};
  for (const auto& [width, columns] : cases) {
    EXPECT_EQ(EntryCanvasGeometry::forSize(QSizeF(width, 800)).columnCount(), columns) << width;
  }
}

}  // namespace
}  // namespace vorn
