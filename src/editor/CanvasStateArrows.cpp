// Planning arrows of CanvasState, and the hit tests of the planning layer.
#include "editor/CanvasGeometry.h"
#include "editor/CanvasInteractionStore.h"
#include "editor/CanvasState.h"
#include "platform/MainThread.h"

#include <cmath>

namespace vorn {

namespace {

// The gap and fraction arithmetic further down assumes left <= right and top <= bottom, so board
// rectangles are built here and not straight from origin and size.
QRectF boardRect(const CanvasRegionBoard& board) {
  return canvasgeometry::standardized(
      QRectF(board.worldOrigin.x, board.worldOrigin.y, board.worldSize.width, board.worldSize.height));
}

WorldPoint moved(const WorldPoint& p, double dx, double dy) { return WorldPoint{p.x + dx, p.y + dy}; }

// Distance from a point to a rectangle: zero inside or on it.
double gapToRect(const QPointF& s, const QRectF& r) {
  // Each axis contributes only its overshoot past the nearer edge. For x 95 against a rectangle
  // spanning 100 to 200, dx is 5; with dy 0 the gap is 5, and off a corner the two overshoots
  // combine as a straight-line distance.
  const double dx = s.x() < r.left() ? r.left() - s.x() : (s.x() > r.right() ? s.x() - r.right() : 0);
  const double dy = s.y() < r.top() ? r.top() - s.y() : (s.y() > r.bottom() ? s.y() - r.bottom() : 0);
  return std::hypot(dx, dy);
}

// Projects s onto the line through a and b, then clamps to the segment. With a (0,0), b (10,0) and
// s (13,4), t is 130 / 100 = 1.3, clamped to 1, so the nearest point is b and the distance is
// hypot(3,4) = 5.
double distanceToSegment(const QPointF& s, const QPointF& a, const QPointF& b) {
  const QPointF ab = b - a;
  const double lengthSquared = QPointF::dotProduct(ab, ab);
  // A segment whose ends coincide has no direction; without this exit the projection would divide
  // by zero.
  if (lengthSquared == 0) return std::hypot(s.x() - a.x(), s.y() - a.y());
  double t = QPointF::dotProduct(s - a, ab) / lengthSquared;
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  const QPointF nearest = a + ab * t;
  return std::hypot(s.x() - nearest.x(), s.y() - nearest.y());
}

QPointF toPoint(const WorldPoint& p) { return QPointF(p.x, p.y); }

}  // namespace

// Returns the first match, or -1 when the id is not in the list. Callers must test for a negative
// index before using it.
qsizetype CanvasState::planningArrowIndex(const QUuid& id) const {
  for (qsizetype i = 0; i < m_planningArrows.size(); ++i) {
    if (m_planningArrows.at(i).id == id) return i;
  }
  return -1;
}

// Replaces the whole stored list. An equal list returns early, so no change signal goes out and
// listeners do no needless work.
void CanvasState::setPlanningArrows(const QList<CanvasPlanningArrow>& arrows) {
  assertMainThread();
  if (arrows == m_planningArrows) return;
  m_planningArrows = arrows;
  Q_EMIT planningArrowsChanged();
}

void CanvasState::setPlanningArrowPresentationPreview(const std::optional<CanvasPlanningArrow>& preview) {
  if (preview == m_planningArrowPresentationPreview) return;
  m_planningArrowPresentationPreview = preview;
  Q_EMIT planningArrowPresentationPreviewChanged();
}

void CanvasState::setActivePlanningArrowID(const std::optional<QUuid>& id) {
  if (id == m_activePlanningArrowID) return;
  m_activePlanningArrowID = id;
  Q_EMIT activePlanningArrowIDChanged();
}

// Touches only the arrow selection. Callers that want a single selected object clear the card and
// board selections themselves.
void CanvasState::setSelectedPlanningArrowID(const std::optional<QUuid>& id) {
  if (id == m_selectedPlanningArrowID) return;
  m_selectedPlanningArrowID = id;
  Q_EMIT selectedPlanningArrowIDChanged();
}

void CanvasState::setPlanningHaloProbe(const std::optional<QPointF>& probe) {
  // Compares coordinates exactly, because QPointF's own equality is approximate and could swallow
  // a tiny move. The probes are dereferenced only once both are known to hold a value.
  if (probe.has_value() == m_planningHaloProbe.has_value() &&
      (!probe || (probe->x() == m_planningHaloProbe->x() && probe->y() == m_planningHaloProbe->y()))) {
    return;
  }
  m_planningHaloProbe = probe;
  Q_EMIT planningHaloProbeChanged();
}

// Works on a copy and drops the arrow still being drawn, whose stored entry is only a placeholder
// with both ends at the press point until commitPlanningArrow fills it in.
QList<CanvasPlanningArrow> CanvasState::persistablePlanningArrows() const {
  QList<CanvasPlanningArrow> arrows = m_planningArrows;
  if (m_activePlanningArrowID) {
    const QUuid active = *m_activePlanningArrowID;
    arrows.removeIf([&active](const CanvasPlanningArrow& arrow) { return arrow.id == active; });
  }
  return arrows;
}

// ---- Anchors --------------------------------------------------------------------------------------

std::optional<QRectF> CanvasState::anchorTargetRect(const CanvasPlanningAnchorTarget& target) const {
  if (target.kind == CanvasPlanningAnchorTarget::Kind::region) {
    const std::optional<CanvasRegionBoard> board = regionBoard(target.id);
    if (!board) return std::nullopt;
    return boardRect(*board);
  }
  const CanvasCard* card = findCard(target.id);
  if (!card) return std::nullopt;
  // The live offset is added to the card's stored position so that attached arrows follow the card
  // while it is being dragged.
  const QSizeF offset = liveDragOffset(card->id);
  return canvasgeometry::centeredRect(card->worldPosition, card->worldSize).translated(offset.width(), offset.height());
}

std::optional<WorldPoint> CanvasState::anchorPoint(const CanvasPlanningArrowAnchor& anchor) const {
  const std::optional<QRectF> rect = anchorTargetRect(anchor.target);
  if (!rect) return std::nullopt;
  // Turns the stored fractions back into a world point, the inverse of planningAnchor. With nx
  // 0.25 and a target 200 wide, a left edge at 100 gives x 150; after the target moves to 300 the
  // same anchor gives 350.
  return WorldPoint{rect->left() + anchor.nx * rect->width(), rect->top() + anchor.ny * rect->height()};
}

// Computes where the arrow lies now from where its anchors are now. The stored arrow is not
// modified, so its own start and end remain the reference from which the shift is measured.
CanvasPlanningArrow CanvasState::resolvedPlanningArrow(const CanvasPlanningArrow& arrow) const {
  CanvasPlanningArrow resolved = arrow;
  if (arrow.startAnchor) {
    if (const auto point = anchorPoint(*arrow.startAnchor)) resolved.start = *point;
  }
  if (arrow.endAnchor) {
    if (const auto point = anchorPoint(*arrow.endAnchor)) resolved.end = *point;
  }
  // The control point moves by the average shift of the two ends, which keeps the bend in
  // proportion. If only the start moves by 10 in x, the control moves by 5; if both ends move by
  // 10, it moves by 10.
  if (arrow.control) {
    const double dx = ((resolved.start.x - arrow.start.x) + (resolved.end.x - arrow.end.x)) * 0.5;
    const double dy = ((resolved.start.y - arrow.start.y) + (resolved.end.y - arrow.end.y)) * 0.5;
    resolved.control = moved(*arrow.control, dx, dy);
  }
  return resolved;
}

CanvasPlanningArrow CanvasState::displayedPlanningArrow(const CanvasPlanningArrow& arrow) const {
  // While an arrow is being edited, its preview stands in for the stored entry, so drawing and hit
  // testing see the edit before it is written to the list.
  if (m_planningArrowPresentationPreview && m_planningArrowPresentationPreview->id == arrow.id) {
    return resolvedPlanningArrow(*m_planningArrowPresentationPreview);
  }
  return resolvedPlanningArrow(arrow);
}

// Keeps the order of the stored list; planningHitTarget depends on this when it scans from the
// back.
QList<CanvasPlanningArrow> CanvasState::displayedPlanningArrows() const {
  QList<CanvasPlanningArrow> arrows;
  arrows.reserve(m_planningArrows.size());
  for (const CanvasPlanningArrow& arrow : m_planningArrows) arrows.append(displayedPlanningArrow(arrow));
  return arrows;
}

std::optional<CanvasPlanningArrow> CanvasState::planningArrow(const QUuid& id) const {
  if (m_planningArrowPresentationPreview && m_planningArrowPresentationPreview->id == id) {
    return resolvedPlanningArrow(*m_planningArrowPresentationPreview);
  }
  const qsizetype index = planningArrowIndex(id);
  if (index < 0) return std::nullopt;
  return resolvedPlanningArrow(m_planningArrows.at(index));
}

// Picks the card or board an arrow end at this world point should attach to. Distances are
// measured in view pixels, so the reach stays the same at every zoom, while the returned fractions
// are taken from the world rectangle.
std::optional<CanvasPlanningArrowAnchor> CanvasState::planningAnchor(
    const WorldPoint& at, const std::optional<CanvasPlanningAnchorTarget>& excluding) const {
  const double z = effectiveZoom();
  const QPointF s = worldToScreen(toPoint(at));
  std::optional<CanvasPlanningAnchorTarget> best;
  QRectF bestWorld;
  double bestScore = 0;
  auto consider = [&](const CanvasPlanningAnchorTarget& target, const QRectF& world) {
    if (excluding && *excluding == target) return;
    const QRectF view = canvasgeometry::worldRectToScreen(world, m_viewportOffset, z);
    const double gap = gapToRect(s, view);
    // Targets more than 14 px away are dropped. The negated form also rejects a gap that is not a
    // number.
    if (!(gap <= 14)) return;
    double score = gap;
    // Inside a target the score is the distance to its nearest edge, so a small card on a large
    // board can win. A point 12 px from the card's edge and 200 px from the board's attaches to
    // the card.
    if (gap == 0) {
      score = std::fmin(std::fmin(s.x() - view.left(), view.right() - s.x()),
                        std::fmin(s.y() - view.top(), view.bottom() - s.y()));
    }
    // The strict comparison keeps the earlier candidate on a tie, and cards are considered before
    // boards.
    if (!best || score < bestScore) {
      best = target;
      bestWorld = world;
      bestScore = score;
    }
  };
  for (const CanvasCard& card : m_cards) {
    const QSizeF offset = liveDragOffset(card.id);
    consider(
        CanvasPlanningAnchorTarget::card(card.id),
        canvasgeometry::centeredRect(card.worldPosition, card.worldSize).translated(offset.width(), offset.height()));
  }
  for (const CanvasRegionBoard& board : displayedRegionBoards()) {
    consider(CanvasPlanningAnchorTarget::region(board.id), boardRect(board));
  }
  // Both extents must be positive because they are the divisors below.
  if (!best || !(bestWorld.width() > 0) || !(bestWorld.height() > 0)) return std::nullopt;
  // Fractions may fall slightly outside 0 to 1, since a point near but outside the target also
  // attaches. With left 100 and width 200, x 90 gives -0.05.
  return CanvasPlanningArrowAnchor{*best, (at.x - bestWorld.left()) / bestWorld.width(),
                                   (at.y - bestWorld.top()) / bestWorld.height()};
}

std::optional<CanvasPlanningAnchorTarget> CanvasState::planningHaloTarget() const {
  if (!m_planningHaloProbe) return std::nullopt;
  const QPointF world = screenToWorld(*m_planningHaloProbe);
  // Uses the same search, with nothing excluded, as beginPlanningArrow, so the halo marks the
  // target a new arrow started there would attach to.
  const auto anchor = planningAnchor(WorldPoint{world.x(), world.y()}, std::nullopt);
  if (!anchor) return std::nullopt;
  return anchor->target;
}

// ---- Drawing and editing --------------------------------------------------------------------------

void CanvasState::beginPlanningArrow(const WorldPoint& at) {
  assertMainThread();
  // A refusal must come before anything else changes, so that it leaves selection, list and active
  // id untouched.
  if (!willMutate()) return;
  commitRegionBoardTitleEdit();
  beginDirectManipulation();
  setSelectedRegionBoardID(std::nullopt);
  setSelectedPlanningArrowID(std::nullopt);
  setSelectedCardIDs({});
  CanvasPlanningArrow arrow;
  arrow.id = QUuid::createUuid();
  arrow.start = at;
  arrow.end = at;
  arrow.startAnchor = planningAnchor(at, std::nullopt);
  // The new arrow goes into the list with zero length. Later moves live only in the preview, and
  // commitPlanningArrow or cancelPlanningArrowCreation settles or removes this entry.
  m_planningArrows.append(arrow);
  Q_EMIT planningArrowsChanged();
  setActivePlanningArrowID(arrow.id);
}

void CanvasState::updatePlanningArrowCreation(const WorldPoint& to) {
  assertMainThread();
  if (!m_activePlanningArrowID) return;
  const qsizetype index = planningArrowIndex(*m_activePlanningArrowID);
  if (index < 0) return;
  CanvasPlanningArrow preview = m_planningArrows.at(index);
  // The start's target is excluded so that the far end does not attach to the same card or board.
  std::optional<CanvasPlanningAnchorTarget> skip;
  if (preview.startAnchor) skip = preview.startAnchor->target;
  preview.endAnchor = planningAnchor(to, skip);
  preview.end = to;
  setPlanningArrowPresentationPreview(preview);
}

bool CanvasState::commitPlanningArrow() {
  assertMainThread();
  const qsizetype index = m_activePlanningArrowID ? planningArrowIndex(*m_activePlanningArrowID) : -1;
  // With no active arrow in the list there is nothing to store, but the preview, the active id and
  // the direct manipulation are still wound up.
  if (index < 0) {
    setPlanningArrowPresentationPreview(std::nullopt);
    setActivePlanningArrowID(std::nullopt);
    endDirectManipulation();
    return false;
  }
  // Must be copied before the preview is cleared on the next statement. Without a matching preview
  // the zero-length placeholder is used.
  const CanvasPlanningArrow drawn =
      (m_planningArrowPresentationPreview && m_planningArrowPresentationPreview->id == *m_activePlanningArrowID)
          ? *m_planningArrowPresentationPreview
          : m_planningArrows.at(index);
  setPlanningArrowPresentationPreview(std::nullopt);
  const double length = std::hypot(drawn.end.x - drawn.start.x, drawn.end.y - drawn.start.y);
  // A negated comparison also discards an arrow whose length is not a number.
  if (!(length >= kMinimumArrowLength)) {
    m_planningArrows.removeAt(index);
    Q_EMIT planningArrowsChanged();
    setActivePlanningArrowID(std::nullopt);
    endDirectManipulation();
    return false;
  }
  // Stores the raw end points together with their anchors; resolution happens again on each read.
  m_planningArrows[index] = drawn;
  Q_EMIT planningArrowsChanged();
  setActivePlanningArrowID(std::nullopt);
  setSelectedPlanningArrowID(drawn.id);
  setSelectedRegionBoardID(std::nullopt);
  endDirectManipulation();
  return true;
}

void CanvasState::cancelPlanningArrowCreation() {
  assertMainThread();
  setPlanningArrowPresentationPreview(std::nullopt);
  setPlanningHaloProbe(std::nullopt);
  if (m_activePlanningArrowID) {
    const QUuid active = *m_activePlanningArrowID;
    if (m_planningArrows.removeIf([&active](const CanvasPlanningArrow& arrow) { return arrow.id == active; }) > 0) {
      Q_EMIT planningArrowsChanged();
    }
    setActivePlanningArrowID(std::nullopt);
  }
  // Runs whether or not an arrow was active, so the manipulation is ended on both paths.
  endDirectManipulation();
}

void CanvasState::updatePlanningArrowInteraction(const QUuid& id, const CanvasPlanningArrow& startArrow,
                                                 const CanvasPlanningHitTarget& target, const WorldPoint& point,
                                                 const QSizeF& delta) {
  assertMainThread();
  if (planningArrowIndex(id) < 0) return;
  // Each update starts afresh from the arrow as it was when the gesture began, so delta is the
  // total movement and not a step. Deltas of 5 and then 8 leave the arrow 8 from its start, not
  // 13.
  CanvasPlanningArrow arrow = startArrow;
  switch (target.kind) {
    case CanvasPlanningHitTarget::Kind::arrow:
      arrow.start = moved(arrow.start, delta.width(), delta.height());
      arrow.end = moved(arrow.end, delta.width(), delta.height());
      if (arrow.control) arrow.control = moved(*arrow.control, delta.width(), delta.height());
      // Moving the whole arrow detaches both ends. Kept anchors would make resolvedPlanningArrow
      // pull the ends back to their targets.
      arrow.startAnchor.reset();
      arrow.endAnchor.reset();
      break;
    case CanvasPlanningHitTarget::Kind::arrowHandle:
      switch (target.arrowHandle) {
        case CanvasPlanningArrowHandle::control:
          // Giving a straight arrow a control point turns it into a curve.
          arrow.control = point;
          break;
        case CanvasPlanningArrowHandle::end: {
          std::optional<CanvasPlanningAnchorTarget> skip;
          if (startArrow.startAnchor) skip = startArrow.startAnchor->target;
          arrow.endAnchor = planningAnchor(point, skip);
          arrow.end = point;
          break;
        }
        case CanvasPlanningArrowHandle::start: {
          std::optional<CanvasPlanningAnchorTarget> skip;
          if (startArrow.endAnchor) skip = startArrow.endAnchor->target;
          arrow.startAnchor = planningAnchor(point, skip);
          arrow.start = point;
          break;
        }
      }
      break;
    case CanvasPlanningHitTarget::Kind::regionBoard:
    case CanvasPlanningHitTarget::Kind::regionBoardResizeHandle:
      return;
  }
  // Only the preview changes here; the stored arrow stays as it was until it is replaced.
  setPlanningArrowPresentationPreview(arrow);
}

void CanvasState::replacePlanningArrow(const CanvasPlanningArrow& arrow) {
  assertMainThread();
  const qsizetype index = planningArrowIndex(arrow.id);
  if (index < 0) return;
  m_planningArrows[index] = arrow;
  Q_EMIT planningArrowsChanged();
}

void CanvasState::selectPlanningArrow(const QUuid& id) {
  assertMainThread();
  if (planningArrowIndex(id) < 0) return;
  commitRegionBoardTitleEdit();
  setSelectedCardIDs({});
  setEditingCardID(std::nullopt);
  setSelectedPlanningArrowID(id);
  setSelectedRegionBoardID(std::nullopt);
}

void CanvasState::deleteSelectedPlanningArrow() {
  assertMainThread();
  if (!m_selectedPlanningArrowID) return;
  const qsizetype index = planningArrowIndex(*m_selectedPlanningArrowID);
  // A selection that points at an arrow no longer in the list is just cleared, without asking
  // willMutate, since the list itself does not change.
  if (index < 0) {
    setSelectedPlanningArrowID(std::nullopt);
    return;
  }
  if (!willMutate()) return;
  m_planningArrows.removeAt(index);
  Q_EMIT planningArrowsChanged();
  setSelectedPlanningArrowID(std::nullopt);
}

void CanvasState::appendPlanningArrow(const CanvasPlanningArrow& arrow) {
  assertMainThread();
  if (!willMutate()) return;
  m_planningArrows.append(arrow);
  Q_EMIT planningArrowsChanged();
}

// ---- Hit testing ----------------------------------------------------------------------------------

std::optional<CanvasPlanningHitTarget> CanvasState::regionBoardResizeHandle(const QPointF& at) const {
  if (m_activeTool != CanvasTool::select || !m_selectedRegionBoardID) return std::nullopt;
  const std::optional<CanvasRegionBoard> board = regionBoard(*m_selectedRegionBoardID);
  if (!board) return std::nullopt;
  // The title area takes precedence over any resize handle that overlaps it.
  if (canvasgeometry::containsHalfOpen(regionBoardTitleRect(*board), at)) return std::nullopt;
  const QRectF r = canvasgeometry::worldRectToScreen(boardRect(*board), m_viewportOffset, effectiveZoom());
  QList<CanvasRegionBoardResizeHandle> handles;
  using H = CanvasRegionBoardResizeHandle;
  // The shorter side on screen decides how many handles are offered. A board shown at 20 by 300 px
  // has only the bottom right one, 30 by 300 has the four corners, and from 48 px on both sides
  // all are available.
  if (r.width() < 24 || r.height() < 24) {
    handles = {H::bottomRight};
  } else if (r.width() < 48 || r.height() < 48) {
    handles = {H::topLeft, H::topRight, H::bottomRight, H::bottomLeft};
  } else {
    handles = {kAllRegionBoardResizeHandles.begin(), kAllRegionBoardResizeHandles.end()};
  }
  std::optional<H> best;
  double bestDistance = 0;
  for (const H handle : handles) {
    const auto [fx, fy] = handleFractions(handle);
    const QPointF p(r.left() + fx * r.width(), r.top() + fy * r.height());
    // Each handle answers within a 20 px square centred on it; among handles that match, the
    // nearest one wins.
    if (!canvasgeometry::containsHalfOpen(QRectF(p.x() - 10, p.y() - 10, 20, 20), at)) continue;
    const double distance = std::hypot(at.x() - p.x(), at.y() - p.y());
    if (!best || distance < bestDistance) {
      best = handle;
      bestDistance = distance;
    }
  }
  if (!best) return std::nullopt;
  return CanvasPlanningHitTarget::regionBoardResizeHandle(board->id, *best);
}

// Tests in order of priority: resize handles of the selected board, handles of the selected arrow,
// arrows, then boards. The first hit is returned, so reordering these blocks changes what a press
// grabs.
std::optional<CanvasPlanningHitTarget> CanvasState::planningHitTarget(const QPointF& at) const {
  if (auto handle = regionBoardResizeHandle(at)) return handle;
  const double z = effectiveZoom();
  auto view = [this](const WorldPoint& p) { return worldToScreen(toPoint(p)); };
  if (m_selectedPlanningArrowID) {
    if (const auto arrow = planningArrow(*m_selectedPlanningArrowID)) {
      // A straight arrow offers its midpoint as the control handle, which is how it can be bent.
      const WorldPoint control =
          arrow->control.value_or(WorldPoint{(arrow->start.x + arrow->end.x) / 2, (arrow->start.y + arrow->end.y) / 2});
      const std::pair<CanvasPlanningArrowHandle, WorldPoint> points[] = {
          {CanvasPlanningArrowHandle::start, arrow->start},
          {CanvasPlanningArrowHandle::control, control},
          {CanvasPlanningArrowHandle::end, arrow->end}};
      for (const auto& [handle, point] : points) {
        const QPointF p = view(point);
        if (std::hypot(at.x() - p.x(), at.y() - p.y()) <= 12) {
          return CanvasPlanningHitTarget::arrowHandleTarget(arrow->id, handle);
        }
      }
    }
  }
  const QList<CanvasPlanningArrow> arrows = displayedPlanningArrows();
  // Goes from last to first, so that of overlapping arrows the one later in the list is hit.
  for (qsizetype i = arrows.size() - 1; i >= 0; --i) {
    const CanvasPlanningArrow& arrow = arrows.at(i);
    double nearest = INFINITY;
    if (!arrow.control) {
      nearest = distanceToSegment(at, view(arrow.start), view(arrow.end));
    } else {
      const QPointF s0 = view(arrow.start);
      const QPointF c = view(*arrow.control);
      const QPointF e = view(arrow.end);
      QPointF previous = s0;
      // Approximates the quadratic curve by 20 chords. At t 0.5 the weights are 0.25, 0.5 and
      // 0.25, so start (0,0), control (50,100) and end (100,0) give (50,50): the curve passes
      // below its control point's full height, not through it.
      for (int step = 1; step <= 20; ++step) {
        const double t = static_cast<double>(step) / 20.0;
        const QPointF next = s0 * ((1 - t) * (1 - t)) + c * (2 * t * (1 - t)) + e * (t * t);
        nearest = std::fmin(nearest, distanceToSegment(at, previous, next));
        previous = next;
      }
    }
    if (nearest <= 8) return CanvasPlanningHitTarget::arrow(arrow.id);
  }
  for (qsizetype i = m_regionBoards.size() - 1; i >= 0; --i) {
    const QRectF r = canvasgeometry::worldRectToScreen(boardRect(m_regionBoards.at(i)), m_viewportOffset, z);
    // The rectangle is grown by 4 px on each side, so a press just outside a board's edge still
    // hits it.
    if (canvasgeometry::containsHalfOpen(r.adjusted(-4, -4, 4, 4), at)) {
      return CanvasPlanningHitTarget::regionBoard(m_regionBoards.at(i).id);
    }
  }
  return std::nullopt;
}

}  // namespace vorn
