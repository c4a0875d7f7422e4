#pragma once

#include "editor/CanvasAlignmentGuide.h"
#include "model/CanvasCard.h"

#include <QList>
#include <QRectF>
#include <QSizeF>

namespace vorn {

// Snaps a dragged card to the edges and centres of the cards around it. Pure: everything is in world
// units, and the caller gathers the neighbours and applies the offset.
class CanvasAlignmentEngine {
 public:
  struct Result {
    QSizeF snapOffset{0, 0};
    QList<CanvasAlignmentGuide> guides;
  };

  // The one result with no offset and no guides; returned whenever there is nothing to report.
  static const Result& emptyResult();

  // The snap threshold is 4 screen points in world units; anchors up to one world unit past it still
  // move the drag, but only those within it report `snapped`. With `suppressSnap` the guides are still
  // found, the offset is zero and no guide is snapped. `zoom` is expected clamped to the canvas range.
  static Result snap(const QRectF& draggingRect, const QList<QRectF>& candidates, bool suppressSnap, double zoom);
};

enum class CardChromeClass { text, stickyNote, media };

// Where a card and its chrome sit in world units, as the card layers lay them out.
struct CardFrameGeometry {
  CardChromeClass chromeClass = CardChromeClass::media;
  double zoom = 1;
  bool flag = false;
  QRectF contentRect;
  QRectF frameRect;
  QRectF hairlineRect;
  QRectF layerRect;

  friend bool operator==(const CardFrameGeometry&, const CardFrameGeometry&) = default;
};

// `flag` is carried through untouched; the layers pass false.
CardFrameGeometry cardFrameGeometry(const CanvasCard& card, bool flag, double zoom);

// The world rectangle a card covers: its centre ± half its size.
QRectF cardFrameInWorld(const CanvasCard& card);

}  // namespace vorn
