/*
 * Finds a spot for a card of a given size where it overlaps neither existing cards nor a list of
 * avoided rectangles. resolve tries the wanted centre, then rows of slots on the region board
 * there, then rings of growing distance, and at last a place right of all cards. The candidates
 * before that last one go through isAreaFree, which asks the spatial grids for nearby entries and
 * then tests exact rectangles. The canvas state is only read; a result may name a board and the
 * larger rectangle it needs.
 */
#include "editor/CanvasPlacement.h"

#include "editor/CanvasGeometry.h"
#include "editor/CanvasState.h"

#include <cmath>

namespace vorn {
namespace {

QRectF cardRect(const WorldPoint& center, const WorldSize& size) { return canvasgeometry::centeredRect(center, size); }

// The offsets of rings 0…48 in search order, made once.
const QList<QPoint>& searchOffsets() {
  // Rings 0 to 48 make 1 + 8 × (1 + … + 48) = 9409 offsets, a square of 97 by 97.
  static const QList<QPoint> offsets = [] {
    QList<QPoint> all;
    for (int ring = 0; ring < CanvasPlacement::kRings; ++ring) all += CanvasPlacement::ringOffsets(ring);
    return all;
  }();
  return offsets;
}

}  // namespace

// The first free centre of rings 0…48 around `center`, stepping by the card size plus the spacing. The
// search starts after the candidates that earlier searches against the same rectangles found taken.
std::optional<WorldPoint> CanvasPlacement::ringSearch(const WorldSize& size, const WorldPoint& center,
                                                      const CanvasState& state, const QSet<QUuid>& excluding,
                                                      const Avoided& avoiding) {
  const double stepX = size.width + kSpacing;
  const double stepY = size.height + kSpacing;
  const QList<QPoint>& offsets = searchOffsets();
  // The reference keeps the position between calls. It stays on the spot found, not past it, so
  // that spot is tested again next time. The key leaves out the cards and `excluding`, so one
  // Avoided may be reused only while places found taken stay taken.
  int& next = avoiding.m_ringProgress[Avoided::SearchKey{center.x, center.y, size.width, size.height}];
  for (; next < offsets.size(); ++next) {
    const QPoint& offset = offsets.at(next);
    const WorldPoint candidate{center.x + offset.x() * stepX, center.y + offset.y() * stepY};
    if (isAreaFree(cardRect(candidate, size), state, excluding, avoiding)) return candidate;
  }
  return std::nullopt;
}

namespace {

// Rows of slots inside the board, growing it downwards until a slot is free or the layouts run out.
std::optional<CanvasPlacement::Resolution> layOutOnBoard(const WorldSize& size, const CanvasRegionBoard& board,
                                                         const CanvasState& state, const QSet<QUuid>& excluding,
                                                         const CanvasPlacement::Avoided& avoiding) {
  using P = CanvasPlacement;
  const QRectF boardRect = canvasgeometry::standardized(
      QRectF(board.worldOrigin.x, board.worldOrigin.y, board.worldSize.width, board.worldSize.height));
  QRectF working = boardRect;
  for (int layout = 0; layout < P::kBoardLayouts; ++layout) {
    const double left = working.left() + P::kBoardSideInset;
    const double right = working.right() - P::kBoardSideInset;
    const double top = working.top() + P::kBoardTitleStrip;
    const double bottom = working.bottom() - P::kBoardBottomInset;
    // A non-finite size would never step past the area: such a card has no slot on a board.
    if (std::isfinite(size.width) && std::isfinite(size.height) && size.width <= right - left &&
        size.height <= bottom - top) {
      // y and x are slot centres: half a size in from the inset edge, then one size plus the
      // spacing apart. The tolerance lets a last slot that fits exactly survive rounding.
      for (double y = top + size.height / 2; y + size.height / 2 <= bottom + P::kEdgeTolerance;
           y += size.height + P::kSpacing) {
        for (double x = left + size.width / 2; x + size.width / 2 <= right + P::kEdgeTolerance;
             x += size.width + P::kSpacing) {
          const WorldPoint candidate{x, y};
          if (!P::isAreaFree(cardRect(candidate, size), state, excluding, avoiding)) continue;
          // A slot on the board at its stored size needs no board change; after growth the result
          // carries the board's id and the grown rectangle.
          if (working == boardRect) return P::Resolution{candidate, std::nullopt, std::nullopt};
          return P::Resolution{candidate, board.id, working};
        }
      }
    }
    // Each failed pass adds room for one more row below. The width grows only while the board is
    // narrower than the card plus its slack.
    working.setHeight(working.height() + size.height + P::kSpacing);
    if (working.width() < size.width + P::kBoardWidthSlack) working.setWidth(size.width + P::kBoardWidthSlack);
  }
  return std::nullopt;
}

}  // namespace

QList<QPoint> CanvasPlacement::ringOffsets(int ring) {
  if (ring <= 0) return {QPoint(0, 0)};
  QList<QPoint> offsets;
  offsets.reserve(8 * ring);
  for (int dx = -ring; dx <= ring; ++dx) {
    offsets.append(QPoint(dx, -ring));
    offsets.append(QPoint(dx, ring));
  }
  // The corners are already in the rows above, so the sides stop one short. Ring 1 gives 6 offsets
  // from the rows and 2 from the sides; ring n gives 8n in all, none twice.
  for (int dy = -ring + 1; dy <= ring - 1; ++dy) {
    offsets.append(QPoint(-ring, dy));
    offsets.append(QPoint(ring, dy));
  }
  return offsets;
}

CanvasPlacement::Avoided::Avoided(const QList<QRectF>& rects) {
  for (const QRectF& rect : rects) append(rect);
}

void CanvasPlacement::Avoided::append(const QRectF& rect) {
  // The grid indexes cards; each rectangle stands in as a card whose id is its index.
  CanvasCard stand;
  // The id is the index the rectangle is about to get, so it must be taken before the append
  // below; intersects reads it back from data1. Recorded ring progress can stay, as a further
  // rectangle never frees a place.
  stand.id = QUuid(uint(m_rects.size()), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const QRectF r = canvasgeometry::standardized(rect);
  stand.worldPosition = WorldPoint{r.center().x(), r.center().y()};
  stand.worldSize = WorldSize{r.width(), r.height()};
  m_rects.append(rect);
  m_grid.insert(stand);
}

bool CanvasPlacement::Avoided::intersects(const QRectF& probe) const {
  if (m_rects.isEmpty()) return false;
  for (const QUuid& id : m_grid.cardIDs(probe)) {
    if (canvasgeometry::intersects(m_rects.at(qsizetype(id.data1)), probe)) return true;
  }
  return false;
}

bool CanvasPlacement::isAreaFree(const QRectF& rect, const CanvasState& state, const QSet<QUuid>& excluding,
                                 const Avoided& avoiding) {
  // Growing the probe demands kClearance on every side; a card with some area exactly that far
  // away only touches the probe's edge and does not count as overlapping.
  const QRectF probe = canvasgeometry::standardized(rect).adjusted(-kClearance, -kClearance, kClearance, kClearance);
  if (avoiding.intersects(probe)) return false;
  const QHash<QUuid, qsizetype>& index = state.cardIndex();
  const QList<CanvasCard>& cards = state.cards();
  for (const QUuid& id : state.spatialGrid().cardIDs(probe)) {
    if (excluding.contains(id)) continue;
    const auto found = index.constFind(id);
    // An id without an index entry has no card to test and does not block the area.
    if (found == index.constEnd()) continue;
    const CanvasCard& card = cards.at(*found);
    if (canvasgeometry::intersects(cardRect(card.worldPosition, card.worldSize), probe)) return false;
  }
  return true;
}

std::optional<QRectF> CanvasPlacement::occupiedBounds(const CanvasState& state) {
  std::optional<QRectF> bounds;
  for (const CanvasCard& card : state.cards())
    bounds = canvasgeometry::unite(bounds, cardRect(card.worldPosition, card.worldSize));
  return bounds;
}

CanvasPlacement::Resolution CanvasPlacement::resolve(const WorldSize& size, const WorldPoint& preferredCenter,
                                                     const CanvasState& state, const QSet<QUuid>& excluding,
                                                     const Avoided& avoiding) {
  if (isAreaFree(cardRect(preferredCenter, size), state, excluding, avoiding)) {
    return Resolution{preferredCenter, std::nullopt, std::nullopt};
  }
  // The stored boards, not a board the user is dragging: the search must not chase a moving target.
  if (const std::optional<CanvasRegionBoard> board =
          CanvasState::smallestRegionBoard(QPointF(preferredCenter.x, preferredCenter.y), state.regionBoards())) {
    if (auto onBoard = layOutOnBoard(size, *board, state, excluding, avoiding)) return *onBoard;
  }
  if (const auto spot = ringSearch(size, preferredCenter, state, excluding, avoiding)) {
    return Resolution{*spot, std::nullopt, std::nullopt};
  }
  // The new left edge lies kSpacing past the rightmost card: with that edge at 500 and a width of
  // 200, the centre is at 600 + kSpacing. With no cards, the wanted rectangle stands in for the
  // bounds.
  const QRectF bounds = occupiedBounds(state).value_or(cardRect(preferredCenter, size));
  return Resolution{WorldPoint{bounds.right() + kSpacing + size.width / 2, preferredCenter.y}, std::nullopt,
                    std::nullopt};
}

// None means either that the card does not exist or that it can stay where it is. The card is
// excluded from the tests because it would otherwise collide with itself.
std::optional<CanvasPlacement::Resolution> CanvasPlacement::resolution(const QUuid& besideCard,
                                                                       const CanvasState& state) {
  const CanvasCard* card = state.findCard(besideCard);
  if (!card) return std::nullopt;
  const QSet<QUuid> self{card->id};
  if (isAreaFree(cardRect(card->worldPosition, card->worldSize), state, self)) return std::nullopt;
  return resolve(card->worldSize, card->worldPosition, state, self);
}

// Searches in rings from the centre of the cards' joint bounds and, unlike resolve, does not look
// at region boards.
WorldPoint CanvasPlacement::freeCenterNearContent(const WorldSize& size, const CanvasState& state,
                                                  const Avoided& avoiding) {
  const std::optional<QRectF> bounds = occupiedBounds(state);
  if (!bounds) return WorldPoint{0, 0};
  const WorldPoint center{bounds->center().x(), bounds->center().y()};
  if (const auto spot = ringSearch(size, center, state, {}, avoiding)) return *spot;
  return WorldPoint{bounds->right() + kSpacing + size.width / 2, center.y};
}

}  // namespace vorn
