/*
 * Works out a grid of equal columns in static functions that need only a count, a width and a
 * height callback, and wraps them in a QLayout that feeds them its shown items. heightForWidth and
 * sizeHint go through measure while setGeometry goes through place; both take their columns and
 * row heights from the same helpers, so the height asked for matches the rows laid out. The layout
 * owns the items in its list until takeAt hands one out.
 */
#include "projects/UniformFlowGrid.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vorn {

UniformFlowGrid::UniformFlowGrid(double minItemWidth, double spacing, QWidget* parent)
    : QLayout(parent), m_minItemWidth(minItemWidth), m_spacing(spacing) {
  setContentsMargins(0, 0, 0, 0);
}

// takeAt passes ownership to the caller, so each item is deleted here exactly once and the list
// shrinks until takeAt(0) gives null.
UniformFlowGrid::~UniformFlowGrid() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

qsizetype UniformFlowGrid::columnCount(double width, double minItemWidth, double spacing) {
  if (!(width > 0) || !std::isfinite(width)) return 1;
  const double pitch = minItemWidth + spacing;
  if (!(pitch > 0)) return 1;
  // n columns need n - 1 gaps, so one spacing is added before dividing by the pitch: width 650
  // with items of 200 and spacing 20 gives 670 / 220 = 3.04, so 3 columns. A width below
  // minItemWidth truncates to 0 and is raised to 1.
  return std::max<qsizetype>(1, qsizetype(std::trunc((width + spacing) / pitch)));
}

double UniformFlowGrid::itemWidth(double width, double minItemWidth, double spacing) {
  const qsizetype columns = columnCount(width, minItemWidth, spacing);
  // Only the gaps between columns are taken off: 3 columns in 650 with spacing 20 are (650 - 40) /
  // 3 = 203.3 wide.
  const double w = (width - spacing * double(columns - 1)) / double(columns);
  return std::isnan(w) || w < 0 ? 0 : w;
}

namespace {

double gridRowHeight(qsizetype first, qsizetype end, const UniformFlowGrid::HeightForWidth& heightOf, double w) {
  double height = 0;
  for (qsizetype i = first; i < end; ++i) height = std::max(height, heightOf(i, w));
  return height;
}

}  // namespace

QSizeF UniformFlowGrid::measure(qsizetype count, const HeightForWidth& heightOf, std::optional<double> width,
                                double minItemWidth, double spacing) {
  const double W = width.value_or(minItemWidth);
  if (count <= 0) return QSizeF(W, 0);
  const qsizetype columns = columnCount(W, minItemWidth, spacing);
  const double w = itemWidth(W, minItemWidth, spacing);
  double height = 0;
  qsizetype rows = 0;
  for (qsizetype first = 0; first < count; first += columns, ++rows) {
    height += gridRowHeight(first, std::min(count, first + columns), heightOf, w);
  }
  // count is above 0 here, so there is at least one row and the gap count cannot be negative: 7
  // items in 3 columns make 3 rows and 2 gaps.
  return QSizeF(W, height + spacing * double(rows - 1));
}

QList<QRectF> UniformFlowGrid::place(qsizetype count, const HeightForWidth& heightOf, const QRectF& bounds,
                                     double minItemWidth, double spacing) {
  QList<QRectF> rects;
  if (count <= 0) return rects;
  rects.reserve(count);
  const double W = bounds.width();
  const qsizetype columns = columnCount(W, minItemWidth, spacing);
  const double w = itemWidth(W, minItemWidth, spacing);
  double y = bounds.top();
  for (qsizetype first = 0; first < count; first += columns) {
    const qsizetype end = std::min(count, first + columns);
    const double rowHeight = gridRowHeight(first, end, heightOf, w);
    for (qsizetype i = first; i < end; ++i) {
      const double x = bounds.left() + (w + spacing) * double(i - first);
      rects.append(QRectF(x, y, w, std::min(heightOf(i, w), rowHeight)));
    }
    y += rowHeight + spacing;
  }
  return rects;
}

void UniformFlowGrid::addItem(QLayoutItem* item) {
  m_items.append(item);
  invalidate();
}

QLayoutItem* UniformFlowGrid::itemAt(int index) const {
  return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem* UniformFlowGrid::takeAt(int index) {
  if (index < 0 || index >= m_items.size()) return nullptr;
  QLayoutItem* item = m_items.takeAt(index);
  invalidate();
  return item;
}

// A widget's layout item reports itself empty while the widget is hidden. Positions in this list
// can differ from those in m_items, so heights and rectangles must be matched against the same
// shown list.
QList<QLayoutItem*> UniformFlowGrid::shownItems() const {
  QList<QLayoutItem*> shown;
  for (QLayoutItem* item : m_items) {
    if (!item->isEmpty()) shown.append(item);
  }
  return shown;
}

namespace {

UniformFlowGrid::HeightForWidth layoutItemHeights(const QList<QLayoutItem*>& items) {
  // The list is captured by value, so the callback does not depend on the caller's variable; the
  // items themselves still belong to the layout. Heights are asked for at whole pixels, 203 for a
  // column of 203.3.
  return [items](qsizetype index, double width) {
    QLayoutItem* item = items[index];
    return double(item->hasHeightForWidth() ? item->heightForWidth(int(std::floor(width))) : item->sizeHint().height());
  };
}

}  // namespace

int UniformFlowGrid::heightForWidth(int width) const {
  const QMargins margins = contentsMargins();
  const QList<QLayoutItem*> items = shownItems();
  const QSizeF size = measure(items.size(), layoutItemHeights(items), double(width - margins.left() - margins.right()),
                              m_minItemWidth, m_spacing);
  return int(std::ceil(size.height())) + margins.top() + margins.bottom();
}

QSize UniformFlowGrid::sizeHint() const {
  const QList<QLayoutItem*> items = shownItems();
  // With no width given, measure takes minItemWidth, which fits one column, so the hint is the
  // height of all shown items stacked.
  const QSizeF size = measure(items.size(), layoutItemHeights(items), std::nullopt, m_minItemWidth, m_spacing);
  return QSize(int(std::ceil(size.width())), int(std::ceil(size.height()))).grownBy(contentsMargins());
}

QSize UniformFlowGrid::minimumSize() const {
  const QMargins margins = contentsMargins();
  // At width 0 the grid falls back to one column of width 0, so the minimum height is that of the
  // stacked items at that width.
  return QSize(margins.left() + margins.right(), heightForWidth(0));
}

void UniformFlowGrid::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const QRect area = rect.marginsRemoved(contentsMargins());
  const QList<QLayoutItem*> items = shownItems();
  const QList<QRectF> rects = place(items.size(), layoutItemHeights(items), QRectF(area), m_minItemWidth, m_spacing);
  // place returns one rectangle per item in the same order, so one index serves both lists.
  for (qsizetype i = 0; i < items.size(); ++i) items[i]->setGeometry(rects[i].toRect());
}

}  // namespace vorn
