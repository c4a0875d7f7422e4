/*
 * Finds the nearest alignment between a dragged rectangle and its neighbours on each axis, and
 * works out the nested frames of a card. Each neighbour supplies three anchors per axis, which
 * alignmentBestMatch compares with the dragged rectangle's own three coordinates. The two axes are
 * matched separately against the rectangle as it was passed in, so a result holds at most one
 * vertical and one horizontal guide, and the offset of one axis never changes the match of the
 * other. No state is kept between calls.
 */
#include "canvas/board/CanvasAlignmentEngine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace vorn {

namespace {

constexpr double kAlignmentScreenThreshold = 4;
// Added in world units, so on screen the overhang grows and shrinks with the zoom.
constexpr double kAlignmentGuideOverhang = 20;

// The source rectangle travels with the coordinate because the guide must later span both it and
// the dragged card.
struct AlignmentAnchor {
  double value = 0;
  QRectF rect;
};

struct AlignmentMatch {
  AlignmentAnchor anchor;
  double draggedValue = 0;
  double distance = 0;
};

// Scans the dragged coordinates in order against every anchor; only a strictly closer anchor replaces
// the best, so ties keep the earlier dragged edge and the earlier anchor.
std::optional<AlignmentMatch> alignmentBestMatch(const std::array<double, 3>& dragged,
                                                 const QList<AlignmentAnchor>& anchors, double threshold) {
  // The search reaches one unit past the threshold. At zoom 1 the threshold is 4 and best starts
  // at 5, so a distance of 4.6 matches but is not reported as snapped, and a distance of exactly 5
  // does not match.
  double best = threshold + 1;
  std::optional<AlignmentMatch> match;
  for (double value : dragged) {
    for (const AlignmentAnchor& anchor : anchors) {
      const double d = std::abs(value - anchor.value);
      if (d < best) {
        best = d;
        match = AlignmentMatch{anchor, value, d};
      }
    }
  }
  return match;
}

}  // namespace

const CanvasAlignmentEngine::Result& CanvasAlignmentEngine::emptyResult() {
  static const Result empty;
  return empty;
}

CanvasAlignmentEngine::Result CanvasAlignmentEngine::snap(const QRectF& draggingRect, const QList<QRectF>& candidates,
                                                          bool suppressSnap, double zoom) {
  if (candidates.isEmpty()) return emptyResult();
  QList<AlignmentAnchor> xAnchors;
  QList<AlignmentAnchor> yAnchors;
  xAnchors.reserve(candidates.size() * 3);
  yAnchors.reserve(candidates.size() * 3);
  for (const QRectF& rect : candidates) {
    xAnchors.append({rect.left(), rect});
    xAnchors.append({rect.center().x(), rect});
    xAnchors.append({rect.right(), rect});
    yAnchors.append({rect.top(), rect});
    yAnchors.append({rect.center().y(), rect});
    yAnchors.append({rect.bottom(), rect});
  }
  // Zoom 0.5 gives 8 world units and zoom 2 gives 2.
  const double threshold = kAlignmentScreenThreshold / zoom;

  Result result;
  const std::optional<AlignmentMatch> xMatch =
      alignmentBestMatch({draggingRect.left(), draggingRect.center().x(), draggingRect.right()}, xAnchors, threshold);
  if (xMatch) {
    // An anchor at 100 and a dragged edge at 103 give an offset of -3.
    const double dx = suppressSnap ? 0 : xMatch->anchor.value - xMatch->draggedValue;
    const QRectF snapped = draggingRect.translated(dx, 0);
    CanvasAlignmentGuide guide;
    guide.axis = CanvasAlignmentGuide::Axis::vertical;
    guide.worldCoordinate = xMatch->anchor.value;
    // The span comes from the moved rectangle, but without the other axis's offset, which is not
    // known at this point.
    guide.perpMin = std::min(snapped.top(), xMatch->anchor.rect.top()) - kAlignmentGuideOverhang;
    guide.perpMax = std::max(snapped.bottom(), xMatch->anchor.rect.bottom()) + kAlignmentGuideOverhang;
    guide.draggingRect = snapped;
    guide.snapped = xMatch->distance <= threshold && !suppressSnap;
    result.snapOffset.setWidth(dx);
    result.guides.append(guide);
  }
  const std::optional<AlignmentMatch> yMatch =
      alignmentBestMatch({draggingRect.top(), draggingRect.center().y(), draggingRect.bottom()}, yAnchors, threshold);
  if (yMatch) {
    const double dy = suppressSnap ? 0 : yMatch->anchor.value - yMatch->draggedValue;
    const QRectF snapped = draggingRect.translated(0, dy);
    CanvasAlignmentGuide guide;
    guide.axis = CanvasAlignmentGuide::Axis::horizontal;
    guide.worldCoordinate = yMatch->anchor.value;
    guide.perpMin = std::min(snapped.left(), yMatch->anchor.rect.left()) - kAlignmentGuideOverhang;
    guide.perpMax = std::max(snapped.right(), yMatch->anchor.rect.right()) + kAlignmentGuideOverhang;
    guide.draggingRect = snapped;
    guide.snapped = yMatch->distance <= threshold && !suppressSnap;
    result.snapOffset.setHeight(dy);
    result.guides.append(guide);
  }
  if (result.guides.isEmpty()) return emptyResult();
  return result;
}

QRectF cardFrameInWorld(const CanvasCard& card) {
  return QRectF(card.worldPosition.x - card.worldSize.width / 2, card.worldPosition.y - card.worldSize.height / 2,
                card.worldSize.width, card.worldSize.height);
}

CardFrameGeometry cardFrameGeometry(const CanvasCard& card, bool flag, double zoom) {
  CardFrameGeometry geometry;
  switch (card.kind) {
    case CardKind::text:
      geometry.chromeClass = CardChromeClass::text;
      break;
    case CardKind::stickyNote:
      geometry.chromeClass = CardChromeClass::stickyNote;
      break;
    case CardKind::video:
    case CardKind::image:
    case CardKind::audio:
    case CardKind::music:
      geometry.chromeClass = CardChromeClass::media;
      break;
  }
  geometry.zoom = zoom;
  geometry.flag = flag;
  geometry.frameRect = cardFrameInWorld(card);
  geometry.contentRect = geometry.frameRect.adjusted(8, 8, -8, -8);
  // A zero zoom must not divide by zero: the hairline is then as wide as a double allows.
  const double hairline = 0.75 / std::max(zoom, std::numeric_limits<double>::denorm_min());
  // Dividing by the zoom keeps this outset at 0.75 points on screen, which is 1.5 world units at
  // zoom 0.5. The 8 and 16 used for the content and layer rectangles are plain world units and
  // scale with the card.
  geometry.hairlineRect = geometry.frameRect.adjusted(-hairline, -hairline, hairline, hairline);
  geometry.layerRect = geometry.frameRect.adjusted(-16, -16, 16, 16);
  return geometry;
}

}  // namespace vorn
