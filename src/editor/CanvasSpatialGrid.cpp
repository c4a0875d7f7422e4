#include "editor/CanvasSpatialGrid.h"

#include "editor/CanvasGeometry.h"
#include "platform/Logging.h"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

// Scaled coordinates beyond this cannot be turned into a 64-bit cell index safely.
constexpr double kMaxScaledCoordinate = 4.0e18;

// The cell index of a coordinate; none when it is not finite or lies beyond the 64-bit cell range,
// unless clamping is asked for (queries: no card is indexed out there, cards that far live in the
// overflow list).
std::optional<qint64> cellIndex(double coordinate, bool clamp = false) {
  double scaled = std::floor(coordinate / CanvasSpatialGrid::kCellSize);
  if (std::isnan(scaled)) return std::nullopt;
  if (std::fabs(scaled) > kMaxScaledCoordinate) {
    if (!clamp) return std::nullopt;
    scaled = scaled < 0 ? -kMaxScaledCoordinate : kMaxScaledCoordinate;
  }
  return static_cast<qint64>(scaled);
}

}  // namespace

std::optional<CanvasSpatialGrid::CellRange> CanvasSpatialGrid::cellRange(const QRectF& rect, bool clamp) {
  if (!canvasgeometry::isFinite(rect)) return std::nullopt;
  const QRectF r = canvasgeometry::standardized(rect);
  const auto minCol = cellIndex(r.left(), clamp);
  const auto maxCol = cellIndex(r.right(), clamp);
  const auto minRow = cellIndex(r.top(), clamp);
  const auto maxRow = cellIndex(r.bottom(), clamp);
  if (!minCol || !maxCol || !minRow || !maxRow) return std::nullopt;
  CellRange range{*minCol, *maxCol, *minRow, *maxRow, 0};
  // Counted in floating point: the product of two 64-bit spans does not fit in an integer.
  range.count = (static_cast<double>(*maxCol) - static_cast<double>(*minCol) + 1) *
                (static_cast<double>(*maxRow) - static_cast<double>(*minRow) + 1);
  return range;
}

QList<CanvasSpatialGrid::Cell> CanvasSpatialGrid::cells(const QRectF& rect) {
  QList<Cell> result;
  const auto range = cellRange(rect);
  if (!range || range->count > static_cast<double>(kMaxIndexedCells) * 1024) return result;
  result.reserve(static_cast<qsizetype>(range->count));
  for (qint64 col = range->minCol; col <= range->maxCol; ++col) {
    for (qint64 row = range->minRow; row <= range->maxRow; ++row) result.append({col, row});
  }
  return result;
}

void CanvasSpatialGrid::insert(const CanvasCard& card) {
  // Callers remove before re-inserting; a stray second insert must still not list the id twice.
  if (isIndexed(card.id)) remove(card.id);
  const QRectF rect = canvasgeometry::centeredRect(card.worldPosition, card.worldSize);
  if (!canvasgeometry::isFinite(rect)) {
    qCWarning(logCanvas, "CanvasSpatialGrid: card %s has a non-finite rectangle — not indexed",
              qUtf8Printable(card.id.toString(QUuid::WithoutBraces).toUpper()));
    return;
  }
  const auto range = cellRange(rect);
  if (!range || range->count > static_cast<double>(kMaxIndexedCells)) {
    const double count = range ? range->count : INFINITY;
    qCCritical(logEditor, "CanvasSpatialGrid: card %s spans %.0f cells (max %lld) — kept in the overflow list",
               qUtf8Printable(card.id.toString(QUuid::WithoutBraces).toUpper()), count,
               static_cast<long long>(kMaxIndexedCells));
    if (!m_overflow.contains(card.id)) m_overflowOrder.append(card.id);
    m_overflow.insert(card.id, canvasgeometry::standardized(rect));
    return;
  }
  for (qint64 col = range->minCol; col <= range->maxCol; ++col) {
    for (qint64 row = range->minRow; row <= range->maxRow; ++row) m_cellCards[Cell{col, row}].append(card.id);
  }
  m_cardRanges.insert(card.id, *range);
}

QSet<CanvasSpatialGrid::Cell> CanvasSpatialGrid::cellsOf(const QUuid& cardID) const {
  QSet<Cell> cells;
  const auto found = m_cardRanges.constFind(cardID);
  if (found == m_cardRanges.constEnd()) return cells;
  for (qint64 col = found->minCol; col <= found->maxCol; ++col) {
    for (qint64 row = found->minRow; row <= found->maxRow; ++row) cells.insert(Cell{col, row});
  }
  return cells;
}

void CanvasSpatialGrid::remove(const QUuid& cardID) {
  if (m_overflow.remove(cardID)) m_overflowOrder.removeAll(cardID);
  const auto found = m_cardRanges.constFind(cardID);
  if (found == m_cardRanges.constEnd()) return;
  const CellRange covered = *found;
  m_cardRanges.erase(found);
  for (qint64 col = covered.minCol; col <= covered.maxCol; ++col) {
    for (qint64 row = covered.minRow; row <= covered.maxRow; ++row) {
      auto list = m_cellCards.find(Cell{col, row});
      if (list == m_cellCards.end()) continue;
      list->removeAll(cardID);
      if (list->isEmpty()) m_cellCards.erase(list);
    }
  }
}

void CanvasSpatialGrid::reset() {
  m_cellCards.clear();
  m_cardRanges.clear();
  m_overflow.clear();
  m_overflowOrder.clear();
}

void CanvasSpatialGrid::appendOverflowHits(const QRectF& area, QList<QUuid>& result, const QSet<QUuid>* seen) const {
  for (const QUuid& id : m_overflowOrder) {
    if (seen && seen->contains(id)) continue;
    // Inclusive on every edge: the caller tests the real rectangle, so a candidate too many is harmless.
    const QRectF& r = m_overflow[id];
    if (r.left() <= area.right() && area.left() <= r.right() && r.top() <= area.bottom() && area.top() <= r.bottom()) {
      result.append(id);
    }
  }
}

QList<QUuid> CanvasSpatialGrid::cardIDs(const QRectF& intersecting) const {
  QList<QUuid> result;
  const auto range = cellRange(intersecting, true);
  if (!range) return result;
  QSet<QUuid> seen;
  auto visit = [&](const QList<QUuid>& ids) {
    for (const QUuid& id : ids) {
      if (seen.contains(id)) continue;
      seen.insert(id);
      result.append(id);
    }
  };
  if (range->count <= static_cast<double>(m_cellCards.size())) {
    for (qint64 col = range->minCol; col <= range->maxCol; ++col) {
      for (qint64 row = range->minRow; row <= range->maxRow; ++row) {
        const auto list = m_cellCards.constFind(Cell{col, row});
        if (list != m_cellCards.constEnd()) visit(*list);
      }
    }
  } else {
    // A range larger than the occupied cells: walk the occupied cells instead and sort them into range
    // order, which gives the same result without visiting empty cells.
    QList<Cell> occupied;
    for (auto it = m_cellCards.constBegin(); it != m_cellCards.constEnd(); ++it) {
      const Cell& c = it.key();
      if (c.col >= range->minCol && c.col <= range->maxCol && c.row >= range->minRow && c.row <= range->maxRow) {
        occupied.append(c);
      }
    }
    std::sort(occupied.begin(), occupied.end(),
              [](const Cell& a, const Cell& b) { return a.col != b.col ? a.col < b.col : a.row < b.row; });
    for (const Cell& c : occupied) visit(m_cellCards[c]);
  }
  if (!m_overflowOrder.isEmpty()) appendOverflowHits(canvasgeometry::standardized(intersecting), result, &seen);
  return result;
}

QList<QUuid> CanvasSpatialGrid::cardIDsInCellAt(const QPointF& point) const {
  QList<QUuid> result;
  const auto col = cellIndex(point.x());
  const auto row = cellIndex(point.y());
  if (!col || !row) {
    // Beyond the cell range only the overflow list can hold a card there.
    if (std::isfinite(point.x()) && std::isfinite(point.y())) {
      appendOverflowHits(QRectF(point, QSizeF(0, 0)), result, nullptr);
    }
    return result;
  }
  const auto list = m_cellCards.constFind(Cell{*col, *row});
  if (list != m_cellCards.constEnd()) result = *list;
  if (!m_overflowOrder.isEmpty()) {
    const QRectF cellRect(static_cast<double>(*col) * kCellSize, static_cast<double>(*row) * kCellSize, kCellSize,
                          kCellSize);
    appendOverflowHits(cellRect, result, nullptr);
  }
  return result;
}

}  // namespace vorn
