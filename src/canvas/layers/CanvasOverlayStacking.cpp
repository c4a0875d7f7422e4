/*
 * Selects the cards to draw live by growing a starting set upward through the stacking order.
 * overlayCards() starts from the pinned cards and those coveredEmphasizedIDs() finds, then adds
 * later cards that overlap one already taken. The rectangle helpers decide what area a card
 * occupies and what area it claims against the cards above it.
 */
#include "canvas/layers/CanvasOverlayStacking.h"

#include "editor/CanvasGeometry.h"

namespace vorn::CanvasOverlayStacking {

namespace {

QRectF stackingBaseRect(const CanvasCard& card) {
  return QRectF(card.worldPosition.x - card.worldSize.width / 2, card.worldPosition.y - card.worldSize.height / 2,
                card.worldSize.width, card.worldSize.height);
}

QRectF stackingPlacedRect(const CanvasCard& card, const QHash<QUuid, QRectF>& dragRects) {
  const auto drag = dragRects.constFind(card.id);
  return drag != dragRects.constEnd() ? *drag : stackingBaseRect(card);
}

// The drag rect is not consulted for an emphasized card. Without a chrome rect, a 100 by 50 card
// claims 101.5 by 51.5 around its own position.
QRectF stackingClaimRect(const CanvasCard& card, const QSet<QUuid>& emphasizedIDs,
                         const QHash<QUuid, QRectF>& dragRects, const QHash<QUuid, QRectF>& chromeRects) {
  if (!emphasizedIDs.contains(card.id)) return stackingPlacedRect(card, dragRects);
  const auto chrome = chromeRects.constFind(card.id);
  if (chrome != chromeRects.constEnd()) return *chrome;
  return stackingBaseRect(card).adjusted(-0.75, -0.75, 0.75, 0.75);
}

}  // namespace

QSet<QUuid> coveredEmphasizedIDs(const QList<CanvasCard>& cards, const QSet<QUuid>& emphasizedIDs,
                                 const QHash<QUuid, QRectF>& dragRects, const QHash<QUuid, QRectF>& chromeRects) {
  QSet<QUuid> covered;
  if (emphasizedIDs.isEmpty() || cards.isEmpty()) return covered;
  for (qsizetype i = 0; i < cards.size(); ++i) {
    const CanvasCard& card = cards.at(i);
    if (!emphasizedIDs.contains(card.id)) continue;
    const QRectF claim = stackingClaimRect(card, emphasizedIDs, dragRects, chromeRects);
    // Only later cards are tested, since earlier ones lie below; one hit is enough.
    for (qsizetype j = i + 1; j < cards.size(); ++j) {
      if (canvasgeometry::intersects(claim, stackingPlacedRect(cards.at(j), dragRects))) {
        covered.insert(card.id);
        break;
      }
    }
  }
  return covered;
}

QList<CanvasCard> overlayCards(const QList<CanvasCard>& cards, const QSet<QUuid>& pinnedIDs,
                               const QSet<QUuid>& emphasizedIDs, const QHash<QUuid, QRectF>& dragRects,
                               const QHash<QUuid, QRectF>& chromeRects) {
  // An ID that matches no card adds nothing to the result.
  const QSet<QUuid> seeds = pinnedIDs + coveredEmphasizedIDs(cards, emphasizedIDs, dragRects, chromeRects);
  QList<CanvasCard> result;
  if (seeds.isEmpty()) return result;
  QList<QRectF> claimed;
  result.reserve(seeds.size());
  claimed.reserve(seeds.size());
  // One pass is enough, because a card can be pulled in only by cards before it. If A is pinned, B
  // overlaps A and C overlaps only B, then B's claim brings in C, while a card below A stays out.
  for (const CanvasCard& card : cards) {
    const QRectF claim = stackingClaimRect(card, emphasizedIDs, dragRects, chromeRects);
    bool take = seeds.contains(card.id);
    if (!take && !claimed.isEmpty()) {
      const QRectF placed = stackingPlacedRect(card, dragRects);
      for (const QRectF& rect : claimed) {
        if (canvasgeometry::intersects(placed, rect)) {
          take = true;
          break;
        }
      }
    }
    if (!take) continue;
    result.append(card);
    // Later cards are tested against the claim, which for an emphasized card can differ from its
    // placed rect.
    claimed.append(claim);
  }
  return result;
}

}  // namespace vorn::CanvasOverlayStacking
