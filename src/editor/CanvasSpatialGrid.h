#pragma once

#include "model/CanvasCard.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QUuid>

#include <optional>

namespace vorn {

// Positional index of the canvas cards in square cells of 512 world units, so that hit tests, culling,
// marquee selection and placement visit only the cards near a point or rectangle. It stores ids, never
// card records: queries return candidates that the caller tests against the real rectangles.
//
// A card that would cover more than kMaxIndexedCells cells (or whose cells cannot be counted) is kept in
// a small overflow list with its rectangle instead of the cells, and every query also returns the
// overflow cards whose rectangle reaches the queried area, so a huge card can still be hit and culled.
// Cards with a non-finite rectangle are not indexed at all.
class CanvasSpatialGrid {
 public:
  struct Cell {
    qint64 col = 0;
    qint64 row = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
  };

  static constexpr double kCellSize = 512;
  static constexpr qint64 kMaxIndexedCells = 256;

  // Cells covering the rectangle in column-major order (both edges floor, so the max edge is inclusive);
  // empty when the rectangle is not finite or covers far more cells than any card may.
  static QList<Cell> cells(const QRectF& rect);

  // Registers the card's rectangle. The caller removes a card before inserting it again.
  void insert(const CanvasCard& card);
  // Unregisters the card; an id the grid does not hold changes nothing.
  void remove(const QUuid& cardID);
  void reset();

  // Ids of the cards in the cells covering the rectangle, each once, in cell order then insertion order,
  // followed by the overflow cards whose rectangle reaches the rectangle.
  QList<QUuid> cardIDs(const QRectF& intersecting) const;
  // Ids registered in the cell of the point, followed by the overflow cards whose rectangle reaches it.
  QList<QUuid> cardIDsInCellAt(const QPointF& point) const;

  const QHash<Cell, QList<QUuid>>& cellCards() const { return m_cellCards; }
  // The cells the card is registered in; none for a card in the overflow list or not indexed.
  QSet<Cell> cellsOf(const QUuid& cardID) const;
  // How many cards are registered in cells.
  qsizetype cellIndexedCardCount() const { return m_cardRanges.size(); }
  // Cards too large for the cells, in insertion order.
  QList<QUuid> overflowCardIDs() const { return m_overflowOrder; }
  bool isIndexed(const QUuid& cardID) const { return m_cardRanges.contains(cardID) || m_overflow.contains(cardID); }

 private:
  struct CellRange {
    qint64 minCol = 0;
    qint64 maxCol = 0;
    qint64 minRow = 0;
    qint64 maxRow = 0;
    double count = 0;  // may exceed any integer for huge rectangles
  };
  static std::optional<CellRange> cellRange(const QRectF& rect, bool clamp = false);
  void appendOverflowHits(const QRectF& area, QList<QUuid>& result, const QSet<QUuid>* seen) const;

  QHash<Cell, QList<QUuid>> m_cellCards;
  // The cells of each card registered in cells, as the range they fill.
  QHash<QUuid, CellRange> m_cardRanges;
  QHash<QUuid, QRectF> m_overflow;
  QList<QUuid> m_overflowOrder;
};

inline std::size_t qHash(const CanvasSpatialGrid::Cell& cell, std::size_t seed = 0) {
  return qHashMulti(seed, cell.col, cell.row);
}

}  // namespace vorn
