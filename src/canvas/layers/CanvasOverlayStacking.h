#pragma once

#include "model/CanvasCard.h"

#include <QHash>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QUuid>

namespace vorn {

// Which cards the live overlay must show so that stacking stays right: the overlay is drawn above every
// card layer, so a card drawn above a live card and overlapping it must be live too, and so on upward.
// The canvas's stacking order is the order of its cards (a later card lies above). All rectangles are in
// world units. A card's placed rect is its drag rect when it has one, else its rect centred on its
// position; its claim rect (what cards above must not overlap) is, for an emphasized card, its chrome
// rect when given, else its rect grown by 0.75 on every side, and otherwise its placed rect.
namespace CanvasOverlayStacking {

// The emphasized cards that some later card overlaps.
QSet<QUuid> coveredEmphasizedIDs(const QList<CanvasCard>& cards, const QSet<QUuid>& emphasizedIDs,
                                 const QHash<QUuid, QRectF>& dragRects, const QHash<QUuid, QRectF>& chromeRects);

// The cards to show live, in stacking order: the pinned and covered emphasized cards, and every card
// above them that overlaps a card already taken.
QList<CanvasCard> overlayCards(const QList<CanvasCard>& cards, const QSet<QUuid>& pinnedIDs,
                               const QSet<QUuid>& emphasizedIDs, const QHash<QUuid, QRectF>& dragRects,
                               const QHash<QUuid, QRectF>& chromeRects);

}  // namespace CanvasOverlayStacking

}  // namespace vorn
