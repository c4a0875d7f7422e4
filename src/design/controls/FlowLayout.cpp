/*
 * Wraps child items into rows using two static functions that follow the same rule: measure gives
 * the total size and place gives each child's corner. Qt asks for a height through heightForWidth
 * and later hands over a rectangle through setGeometry. The two walks must break rows at the same
 * children, or the reserved height will not fit the rows placed. Both are fed from childSizes,
 * which leaves out empty items.
 */
#include "design/controls/FlowLayout.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vorn::VornFoundation {

FlowLayout::FlowLayout(double spacing, double runSpacing, QWidget* parent)
    : QLayout(parent), m_spacing(spacing), m_runSpacing(runSpacing) {
  setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items but not the widgets inside them. They are deleted here because the
// QLayout destructor can no longer reach this class's takeAt.
FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

QSizeF FlowLayout::measure(const QList<QSizeF>& children, std::optional<double> width, double spacing,
                           double runSpacing) {
  const bool finite = width && std::isfinite(*width);
  // With no width, or an infinite one, no child passes the limit and everything stays on one row.
  const double available = finite ? *width : HUGE_VAL;
  double x = 0, y = 0, row = 0, widest = 0;
  for (const QSizeF& child : children) {
    // x already includes the gap after the previous child. With spacing 8 and width 100, a 40-wide
    // child leaves x at 48; a 52-wide child then ends at exactly 100 and stays, while a 53-wide
    // one wraps. The x > 0 test keeps a first child that is too wide from leaving an empty row
    // above it.
    if (x > 0 && x + child.width() > available) {
      y += row + runSpacing;
      x = child.width() + spacing;
      row = child.height();
    } else {
      x += child.width() + spacing;
      row = std::max(row, child.height());
    }
    // Takes off the gap added after the last child, which is not part of the row's width.
    widest = std::max(widest, x - spacing);
  }
  // y holds the finished rows and their gaps, so the last row's height is still to be added. An
  // empty list gives a height of 0.
  return QSizeF(finite ? *width : widest, y + row);
}

QList<QPointF> FlowLayout::place(const QList<QSizeF>& children, const QRectF& bounds, double spacing,
                                 double runSpacing) {
  QList<QPointF> origins;
  origins.reserve(children.size());
  double x = bounds.left(), y = bounds.top(), row = 0;
  for (const QSizeF& child : children) {
    // The same test as in measure, taken relative to the left edge because x starts at
    // bounds.left() here.
    if (x > bounds.left() && (x - bounds.left()) + child.width() > bounds.width()) {
      y += row + runSpacing;
      x = bounds.left();
      row = 0;
    }
    origins.append(QPointF(x, y));
    row = std::max(row, child.height());
    x += child.width() + spacing;
  }
  return origins;
}

void FlowLayout::addItem(QLayoutItem* item) { m_items.append(item); }

QLayoutItem* FlowLayout::itemAt(int index) const {
  return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
  // Null past the end is what stops loops that call takeAt(0) until nothing is left. The caller
  // owns the item it gets.
  if (index < 0 || index >= m_items.size()) return nullptr;
  return m_items.takeAt(index);
}

QList<QLayoutItem*> FlowLayout::shownItems() const {
  QList<QLayoutItem*> shown;
  for (QLayoutItem* item : m_items) {
    // Qt reports an item as empty when its widget is hidden, and also when it is a spacer, so
    // spacers take no room here.
    if (!item->isEmpty()) shown.append(item);
  }
  return shown;
}

QList<QSizeF> FlowLayout::childSizes() const {
  QList<QSizeF> sizes;
  for (QLayoutItem* item : shownItems()) sizes.append(QSizeF(item->sizeHint()));
  return sizes;
}

int FlowLayout::heightForWidth(int width) const {
  const QMargins margins = contentsMargins();
  const QSizeF size = measure(childSizes(), double(width - margins.left() - margins.right()), m_spacing, m_runSpacing);
  return int(std::ceil(size.height())) + margins.top() + margins.bottom();
}

QSize FlowLayout::sizeHint() const {
  const QMargins margins = contentsMargins();
  const QSizeF size = measure(childSizes(), std::nullopt, m_spacing, m_runSpacing);
  return QSize(int(std::ceil(size.width())), int(std::ceil(size.height()))).grownBy(margins);
}

QSize FlowLayout::minimumSize() const {
  // Narrow enough to put every child on a row of its own.
  QSize smallest;
  for (const QSizeF& child : childSizes()) {
    smallest = smallest.expandedTo(QSize(int(std::ceil(child.width())), int(std::ceil(child.height()))));
  }
  return smallest.grownBy(contentsMargins());
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const QRect area = rect.marginsRemoved(contentsMargins());
  const QList<QLayoutItem*> items = shownItems();
  // Sizes and items come from the same filter in the same order, so index i means the same child
  // in all three lists.
  const QList<QSizeF> sizes = childSizes();
  const QList<QPointF> origins = place(sizes, QRectF(area), m_spacing, m_runSpacing);
  for (qsizetype i = 0; i < items.size(); ++i) {
    // toPoint() rounds each origin to a whole pixel, so with fractional spacing the gaps can
    // differ by a pixel.
    items[i]->setGeometry(QRect(origins[i].toPoint(), items[i]->sizeHint()));
  }
}

}  // namespace vorn::VornFoundation
