#include "projects/ProjectLazyItemArea.h"

#include "design/foundation/PresenceTransition.h"
#include "projects/UniformFlowGrid.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace vorn {

namespace {

// Rows share a column as wide as the area.
double lazyAreaMinItemWidth(const ProjectLazyItemArea::Shape& shape) {
  return shape.minItemWidth > 0 ? shape.minItemWidth : std::numeric_limits<double>::max() / 4;
}

}  // namespace

ProjectLazyItemArea::ProjectLazyItemArea(qsizetype count, Shape shape, Factory factory, QWidget* parent)
    : QWidget(parent), m_count(std::max<qsizetype>(0, count)), m_shape(shape), m_factory(std::move(factory)) {
  // Not fixed vertically: a fixed policy would make the area's narrowest (tallest) hint its minimum height.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

ProjectLazyItemArea::~ProjectLazyItemArea() = default;

QList<QRect> ProjectLazyItemArea::itemRects(qsizetype count, const Shape& shape, int width) {
  const double height = shape.itemHeight;
  const QList<QRectF> rects = UniformFlowGrid::place(
      count, [height](qsizetype, double) { return height; }, QRectF(0, 0, width, 0), lazyAreaMinItemWidth(shape),
      shape.spacing);
  QList<QRect> placed;
  placed.reserve(rects.size());
  for (const QRectF& rect : rects) placed.append(rect.toRect());
  return placed;
}

QRect ProjectLazyItemArea::itemRect(qsizetype index) const {
  if (index < 0 || index >= m_count) return {};
  // Only the rows up to the item are needed.
  return itemRects(index + 1, m_shape, width()).value(index);
}

int ProjectLazyItemArea::heightForWidth(int width) const {
  if (m_count == 0) return 0;
  const double height = m_shape.itemHeight;
  const QSizeF size = UniformFlowGrid::measure(
      m_count, [height](qsizetype, double) { return height; }, double(width), lazyAreaMinItemWidth(m_shape),
      m_shape.spacing);
  return int(std::ceil(size.height()));
}

QSize ProjectLazyItemArea::sizeHint() const {
  const int width = m_shape.minItemWidth > 0 ? int(m_shape.minItemWidth) : 480;
  return QSize(width, heightForWidth(width));
}

QSize ProjectLazyItemArea::minimumSizeHint() const { return QSize(0, 0); }

QList<QWidget*> ProjectLazyItemArea::items() const {
  QList<qsizetype> indices = m_items.keys();
  std::sort(indices.begin(), indices.end());
  QList<QWidget*> ordered;
  ordered.reserve(indices.size());
  for (qsizetype index : indices) ordered.append(m_items.value(index));
  return ordered;
}

void ProjectLazyItemArea::watchScrollArea() {
  if (m_scrollArea) return;
  for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(ancestor)) {
      m_scrollArea = area;
      break;
    }
  }
  if (!m_scrollArea) return;
  m_scrollArea->viewport()->installEventFilter(this);
  connect(m_scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this, &ProjectLazyItemArea::updateItems);
}

QRect ProjectLazyItemArea::wantedRect() const {
  if (!m_scrollArea) return rect();
  // What is shown and one screenful above and below it, so a scroll finds its next items already built.
  QWidget* viewport = m_scrollArea->viewport();
  const QRect shown(mapFrom(viewport, QPoint(0, 0)), viewport->size());
  return shown.adjusted(0, -shown.height(), 0, shown.height());
}

void ProjectLazyItemArea::unwatchScrollArea() {
  if (!m_scrollArea) return;
  m_scrollArea->viewport()->removeEventFilter(this);
  disconnect(m_scrollArea->verticalScrollBar(), nullptr, this, nullptr);
  m_scrollArea = nullptr;
}

bool ProjectLazyItemArea::event(QEvent* event) {
  // Taken out of the list (its results were replaced), the area follows no scroll area any more.
  if (event->type() == QEvent::ParentChange) unwatchScrollArea();
  return QWidget::event(event);
}

QList<std::pair<qsizetype, QRect>> ProjectLazyItemArea::itemRectsWithin(qsizetype count, const Shape& shape, int width,
                                                                        const QRect& region) {
  // The places itemRects gives, worked out row by row as UniformFlowGrid::place does, only as far as the region
  // reaches: a list of thousands of projects computes the few rows it shows.
  QList<std::pair<qsizetype, QRect>> placed;
  if (count <= 0) return placed;
  const double minItemWidth = lazyAreaMinItemWidth(shape);
  const qsizetype columns = UniformFlowGrid::columnCount(width, minItemWidth, shape.spacing);
  const double w = UniformFlowGrid::itemWidth(width, minItemWidth, shape.spacing);
  const double height = shape.itemHeight;
  double y = 0;
  for (qsizetype first = 0; first < count; first += columns) {
    const qsizetype end = std::min(count, first + columns);
    for (qsizetype i = first; i < end; ++i) {
      const QRect rect = QRectF((w + shape.spacing) * double(i - first), y, w, height).toRect();
      if (rect.top() > region.bottom()) return placed;
      if (rect.intersects(region)) placed.append({i, rect});
    }
    y += height + shape.spacing;
  }
  return placed;
}

void ProjectLazyItemArea::updateItems() {
  // A hidden area (one whose results were replaced among them) builds nothing.
  if (!isVisible()) return;
  if (m_scrollArea && !m_scrollArea->viewport()->isAncestorOf(this)) unwatchScrollArea();
  const QList<std::pair<qsizetype, QRect>> wanted = itemRectsWithin(m_count, m_shape, width(), wantedRect());
  QHash<qsizetype, QRect> wantedRects;
  wantedRects.reserve(wanted.size());
  for (const auto& [index, rect] : wanted) wantedRects.insert(index, rect);
  bool changed = false;
  QList<QWidget*> spare = std::exchange(m_spare, {});
  changed = !spare.isEmpty();
  for (auto it = m_items.begin(); it != m_items.end();) {
    const auto place = wantedRects.constFind(it.key());
    if (place != wantedRects.cend()) {
      it.value()->setGeometry(*place);
      ++it;
      continue;
    }
    spare.append(it.value());
    it = m_items.erase(it);
    changed = true;
  }
  for (const auto& [index, rect] : wanted) {
    if (!m_factory) break;
    if (m_items.contains(index)) continue;
    QWidget* recycled = spare.isEmpty() ? nullptr : spare.takeLast();
    QWidget* widget = m_factory(index, this, recycled);
    if (recycled && widget != recycled) spare.append(recycled);
    if (!widget) continue;
    widget->setGeometry(rect);
    widget->show();
    m_items.insert(index, widget);
    changed = true;
  }
  // Let go of before they are hidden: nothing of them is told from then on, since a screen reader told that each of
  // their parts stopped showing would ask about them once they are gone.
  for (QWidget* widget : std::as_const(spare)) {
    VornFoundation::letGo(widget);
    widget->hide();
  }
  if (changed) Q_EMIT itemsChanged();
}

void ProjectLazyItemArea::replaceItems(qsizetype count, Shape shape, Factory factory) {
  m_count = std::max<qsizetype>(0, count);
  m_shape = shape;
  m_factory = std::move(factory);
  for (QWidget* widget : std::as_const(m_items)) m_spare.append(widget);
  m_items.clear();
  updateGeometry();
  if (isVisible()) {
    updateItems();
  } else if (!m_spare.isEmpty()) {
    // Hidden, the area builds nothing: the former items go, since none of them shows what the list holds now.
    for (QWidget* widget : std::exchange(m_spare, {})) VornFoundation::letGo(widget);
    Q_EMIT itemsChanged();
  }
}

void ProjectLazyItemArea::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateItems();
}

void ProjectLazyItemArea::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  watchScrollArea();
  updateItems();
}

bool ProjectLazyItemArea::eventFilter(QObject* watched, QEvent* event) {
  // The type first: a scroll area being destroyed still sends its viewport events (a leave), and by then it is no
  // longer a scroll area to look into.
  if (event->type() == QEvent::Resize && m_scrollArea && watched == m_scrollArea->viewport()) updateItems();
  return QWidget::eventFilter(watched, event);
}

}  // namespace vorn
