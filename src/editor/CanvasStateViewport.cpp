// Camera motion and hover of CanvasState: the queued pan and zoom flush, discrete camera commands,
// pan settling, and the hover hit tests that catch up once the camera rests.
#include "editor/CanvasGeometry.h"
#include "editor/CanvasInteractionStore.h"
#include "editor/CanvasState.h"
#include "editor/TextStudioButtonGeometry.h"
#include "platform/MainThread.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

// Step length for a motion's first flush, when the caller gives no interval and there is no
// earlier flush time to measure from.
constexpr double kFirstFlushInterval = 1.0 / 120.0;
// Floor for the time between two pan movements, so that two at the same clock reading do not
// divide by zero in notePanActivity.
constexpr double kMinPanEventInterval = 1.0 / 120.0;
// Exponential easing only approaches its target, so a step that ends within these tolerances lands
// on it exactly and ends the motion.
constexpr double kArrivalOffsetTolerance = 0.05;
constexpr double kArrivalZoomTolerance = 0.0005;

}  // namespace

void CanvasState::setCanvasScreenSize(const QSizeF& size) {
  assertMainThread();
  if (size == m_canvasScreenSize) return;
  m_canvasScreenSize = size;
  Q_EMIT canvasScreenSizeChanged();
}

void CanvasState::setMotionClock(CanvasMotionClock clock) {
  assertMainThread();
  m_motionClock = std::move(clock);
  // A deadline taken from the previous clock could not be compared with readings of the new one,
  // so it restarts at the new clock's present.
  m_panSettleDeadline = m_motionClock.monotonicSeconds();
}

void CanvasState::dropPresentations() {
  if (m_interactionStore && !m_interactionStore->presentationCache.isEmpty()) {
    m_interactionStore->dropAllPresentations();
  }
}

// ---- Queued motion --------------------------------------------------------------------------------

void CanvasState::flushViewportMotion(std::optional<double> frameInterval) {
  assertMainThread();
  // Kept to measure at the end how far this flush really moved the camera.
  const QPointF before = m_viewportOffset;
  const QSizeF pan = pendingPanDelta;
  const QSizeF scroll = pendingScrollPanDelta;
  pendingPanDelta = QSizeF(0, 0);
  pendingScrollPanDelta = QSizeF(0, 0);
  // An unfinished target is carried on, so new input adds to where the camera is heading rather
  // than to where it has got so far.
  const bool hadTarget = m_pendingViewportMotionTarget.has_value();
  CanvasViewport target =
      hadTarget ? *m_pendingViewportMotionTarget : CanvasViewport(m_viewportOffset, effectiveZoom());

  // A direct pan moves the camera at once, without easing. A target under way shifts by the same
  // amount; otherwise the remaining easing would pull the camera back.
  if (!pan.isNull()) {
    panViewport(pan);
    if (hadTarget) {
      target.offset += QPointF(pan.width(), pan.height());
    } else {
      // Read again after the pan, so that zoom and scroll below build on the moved offset.
      target = CanvasViewport(m_viewportOffset, effectiveZoom());
    }
  }

  bool needsStep = true;
  if (!pendingZoomEvents.isEmpty()) {
    const CanvasViewport base = target;
    for (const ZoomEvent& event : std::as_const(pendingZoomEvents)) {
      // Each factor builds on the zoom left by the one before, and the anchor's distance to the
      // offset scales with it. With anchor 100, offset 20, zoom 1 and factor 1.1 the offset
      // becomes 100 - 80 × 1.1 = 12, and world point 80 still shows at 100.
      const double next = canvasgeometry::clampedZoom(target.zoom * event.factor);
      target.offset = event.anchor - (event.anchor - target.offset) * (next / target.zoom);
      target.zoom = next;
    }
    // A burst of zoom steps never changes the zoom by more than 1.2× per frame; when it would, the
    // whole burst becomes one limited step about the last anchor.
    const double ratio = target.zoom / base.zoom;
    const double limited = std::clamp(ratio, 1.0 / kMaxZoomRatioPerFlush, kMaxZoomRatioPerFlush);
    // Two events of 1.15 from zoom 1 ask for 1.3225, which is limited to 1.2. The step is then
    // computed afresh from base, dropping the offsets accumulated in the loop.
    if (limited != ratio) {
      const QPointF anchor = pendingZoomEvents.last().anchor;
      const double next = canvasgeometry::clampedZoom(base.zoom * limited);
      target.offset = anchor - (anchor - base.offset) * (next / base.zoom);
      target.zoom = next;
    }
    pendingZoomEvents.clear();  // keeps its storage
    // Added after the zoom, so the scroll distance is not scaled by it.
    if (!scroll.isNull()) target.offset += QPointF(scroll.width(), scroll.height());
  } else if (!scroll.isNull()) {
    target.offset += QPointF(scroll.width(), scroll.height());
  } else if (!hadTarget) {
    // Nothing is left to ease; a direct pan has already been applied. Forgetting the flush time
    // keeps the idle gap out of the next motion's first step.
    m_lastViewportMotionFlushTime.reset();
    needsStep = false;
  }

  if (needsStep) {
    m_pendingViewportMotionTarget = target;
    double dt = kFirstFlushInterval;
    // A given interval is not clamped here because stepFactor limits it, and it leaves the stored
    // flush time alone.
    if (frameInterval) {
      dt = *frameInterval;
    } else {
      const double now = m_motionClock.wallSeconds();
      if (m_lastViewportMotionFlushTime) {
        // A wall clock that was set back gives a negative gap, which becomes the minimum interval.
        dt = std::clamp(now - *m_lastViewportMotionFlushTime, CanvasViewport::kMinStepInterval,
                        CanvasViewport::kMaxStepInterval);
      }
      m_lastViewportMotionFlushTime = now;
    }
    CanvasViewport current;
    current.offset = m_viewportOffset;
    current.zoom = effectiveZoom();
    const CanvasViewport next = current.step(target, dt);
    // The outcome of this step is tested, not the present camera, so the last stretch is closed in
    // the same flush.
    if (std::abs(next.offset.x() - target.offset.x()) <= kArrivalOffsetTolerance &&
        std::abs(next.offset.y() - target.offset.y()) <= kArrivalOffsetTolerance &&
        std::abs(next.zoom - target.zoom) <= kArrivalZoomTolerance) {
      m_pendingViewportMotionTarget.reset();
      m_lastViewportMotionFlushTime.reset();
      applyViewport(target.offset, target.zoom);
    } else {
      applyViewport(next.offset, next.zoom);
    }
  }

  const QPointF after = m_viewportOffset;
  // The offset is compared as a whole, so a zoom that shifts it about an anchor counts as pan
  // activity too.
  if (after.x() != before.x() || after.y() != before.y()) {
    notePanActivity(QSizeF(after.x() - before.x(), after.y() - before.y()));
  }
}

// The discrete commands below call this first. A target left behind would make the next flush ease
// the camera away from the position they set.
void CanvasState::cancelPendingViewportMotion() {
  pendingPanDelta = QSizeF(0, 0);
  pendingScrollPanDelta = QSizeF(0, 0);
  pendingZoomEvents.clear();
  m_pendingViewportMotionTarget.reset();
  m_lastViewportMotionFlushTime.reset();
}

// ---- Discrete camera commands ---------------------------------------------------------------------

void CanvasState::setViewport(const QPointF& offset, double zoom) {
  assertMainThread();
  cancelPendingViewportMotion();
  setViewportZoom(zoom);
  setViewportOffset(offset);
  dropPresentations();
}

void CanvasState::centerViewport(const QPointF& onWorldPoint, const QSizeF& screenSize) {
  assertMainThread();
  cancelPendingViewportMotion();
  // Solves offset + zoom × p = screen centre for the offset. With width 800, world x 100 and zoom
  // 2 it is 400 - 200 = 200.
  setViewportOffset(QPointF(screenSize.width() * 0.5 - onWorldPoint.x() * m_viewportZoom,
                            screenSize.height() * 0.5 - onWorldPoint.y() * m_viewportZoom));
  dropPresentations();
}

void CanvasState::zoomToActualSize(const QSizeF& screenSize) {
  assertMainThread();
  cancelPendingViewportMotion();
  const QPointF center(screenSize.width() * 0.5, screenSize.height() * 0.5);
  const double z = effectiveZoom();
  // Keeps the world point at the screen centre in place. With zoom 0.5, centre 400 and offset 100,
  // that point is 600, and the new offset 400 - 300 × 2 = -200 shows it at 400 again.
  setViewportOffset(center - (center - m_viewportOffset) * (1.0 / z));
  setViewportZoom(1.0);
  dropPresentations();
}

void CanvasState::zoom(double by, const QPointF& anchor) {
  assertMainThread();
  cancelPendingViewportMotion();
  // The stored zoom keeps the anchor exact for a camera already in range; a stored zoom that could
  // not scale anything (zero, negative, not finite) is read as its clamped value instead.
  const double z = std::isfinite(m_viewportZoom) && m_viewportZoom > 0 ? m_viewportZoom : effectiveZoom();
  // The ratio uses the clamped result, not the requested factor: at zoom 2.0 a further zoom in
  // gives next / z = 1, so the offset does not drift.
  const double next = canvasgeometry::clampedZoom(z * by);
  setViewportOffset(QPointF(anchor.x() - (anchor.x() - m_viewportOffset.x()) * next / z, m_viewportOffset.y()));
  setViewportOffset(QPointF(m_viewportOffset.x(), anchor.y() - (anchor.y() - m_viewportOffset.y()) * next / z));
  setViewportZoom(next);
  dropPresentations();
}

void CanvasState::fitViewport(const QRectF& to, const QSizeF& screenSize, double padding) {
  assertMainThread();
  cancelPendingViewportMotion();
  const QRectF rect = canvasgeometry::standardized(to);
  const double innerWidth = screenSize.width() - 2 * padding;
  const double innerHeight = screenSize.height() - 2 * padding;
  if (!rect.isNull() && rect.width() > 0 && rect.height() > 0 && innerWidth > 0 && innerHeight > 0) {
    // The smaller ratio lets both sides fit. A 1000×800 screen with padding 100 leaves 800×600; a
    // 1600×400 rectangle gives ratios 0.5 and 1.5, so 0.5 is used. When the clamp changes the
    // zoom, the rectangle is still centred.
    const double z = canvasgeometry::clampedZoom(std::min(innerHeight / rect.height(), innerWidth / rect.width()));
    setViewportOffset(
        QPointF(screenSize.width() * 0.5 - rect.center().x() * z, screenSize.height() * 0.5 - rect.center().y() * z));
    setViewportZoom(z);
  } else {
    // With nothing to fit, or no room inside the padding, the offset stays and only the stored
    // zoom is replaced by the effective one.
    setViewportZoom(effectiveZoom());
  }
  dropPresentations();
}

// Leaves queued motion alone, unlike the commands above, because flushViewportMotion calls it
// while a target may still be under way.
void CanvasState::panViewport(const QSizeF& by) {
  assertMainThread();
  setViewportOffset(QPointF(m_viewportOffset.x() + by.width(), m_viewportOffset.y()));
  setViewportOffset(QPointF(m_viewportOffset.x(), m_viewportOffset.y() + by.height()));
  dropPresentations();
}

void CanvasState::applyViewport(const QPointF& offset, double zoom) {
  assertMainThread();
  // A step that moves nothing returns here, which keeps the cached presentations.
  if (zoom == m_viewportZoom && offset.x() == m_viewportOffset.x() && offset.y() == m_viewportOffset.y()) return;
  setViewportZoom(zoom);
  setViewportOffset(offset);
  dropPresentations();
}

// ---- Pan activity ---------------------------------------------------------------------------------

void CanvasState::notePanActivity(const QSizeF& delta) {
  assertMainThread();
  const double now = m_motionClock.wallSeconds();
  const double dt = std::max(now - m_lastPanEventTime, kMinPanEventInterval);
  // Smooths the velocity by blending 60% of the old value with 40% of the newest. From rest, 12
  // points in 0.02 s is 600 per second and gives 240.
  m_panVelocity = QPointF(m_panVelocity.x() * 0.6 + (delta.width() / dt) * 0.4,
                          m_panVelocity.y() * 0.6 + (delta.height() / dt) * 0.4);
  m_lastPanEventTime = now;
  // Only the first movement of a pan does this; the title under the cursor is looked up again when
  // the pan settles.
  if (!m_isPanning) {
    setPanning(true);
    setHoveredRegionBoardTitleID(std::nullopt);
  }
  // Further movements only push the deadline out. The wake already scheduled notices that in
  // panSettleTick, so no second timer is started.
  m_panSettleDeadline = m_motionClock.monotonicSeconds() + kPanSettleDelay;
  if (!m_panDecayTaskRunning) {
    m_panDecayTaskRunning = true;
    schedulePanSettle();
  }
}

void CanvasState::schedulePanSettle() {
  const double wait = std::max(m_panSettleDeadline - m_motionClock.monotonicSeconds(), 0.0);
  // The timer's context is this state, so a closed canvas drops the pending wake with it.
  QPointer<CanvasState> weak(this);
  m_motionClock.schedule(wait, this, [weak] {
    if (weak) weak->panSettleTick();
  });
}

void CanvasState::panSettleTick() {
  if (!m_panDecayTaskRunning) return;
  // Later movements pushed the deadline out: wait again for the new one.
  if (m_motionClock.monotonicSeconds() < m_panSettleDeadline) {
    schedulePanSettle();
    return;
  }
  m_panDecayTaskRunning = false;
  m_panVelocity = QPointF(0, 0);
  // Must come before the hover refresh, which returns early while panning.
  setPanning(false);
  refreshHoverFromCursor();
}

// ---- Hover ----------------------------------------------------------------------------------------

void CanvasState::setHoveredTextStudioButtonCardID(const std::optional<QUuid>& id) {
  assertMainThread();
  if (id == m_hoveredTextStudioButtonCardID) return;
  m_hoveredTextStudioButtonCardID = id;
  Q_EMIT hoveredTextStudioButtonCardIDChanged();
  // A press cannot outlast the hover it began on.
  if (!id) setTextStudioButtonPressed(false);
}

void CanvasState::setTextStudioButtonPressed(bool pressed) {
  assertMainThread();
  if (pressed == m_isTextStudioButtonPressed) return;
  m_isTextStudioButtonPressed = pressed;
  Q_EMIT isTextStudioButtonPressedChanged();
}

std::optional<QRectF> CanvasState::textStudioButtonHitRect(const QRectF& cardScreenRect) {
  return textStudioButtonHitFrame(cardScreenRect);
}

std::optional<QUuid> CanvasState::textStudioButtonCardID(const QPointF& atScreenPoint) const {
  if (m_activeTool != CanvasTool::select) return std::nullopt;
  if (editingCardID()) return std::nullopt;
  if (m_isPanning || m_isZooming) return std::nullopt;
  if (!draggingCardIDs().isEmpty()) return std::nullopt;
  // Only the hovered card is tested, so the hovered card must be up to date before this is called.
  if (!m_hoveredHostObservation) return std::nullopt;
  const CanvasCard* card = findCard(*m_hoveredHostObservation);
  if (!card || card->kind != CardKind::text) return std::nullopt;
  const auto& phase = card->metadata.generationPhase;
  if (phase && phase->kind == CanvasCardMetadata::GenerationPhase::Kind::generating) return std::nullopt;
  const QRectF screen = canvasgeometry::worldRectToScreen(
      canvasgeometry::centeredRect(card->worldPosition, card->worldSize), m_viewportOffset, effectiveZoom());
  const std::optional<QRectF> button = textStudioButtonHitRect(screen);
  if (!button || !canvasgeometry::containsHalfOpen(*button, atScreenPoint)) return std::nullopt;
  return card->id;
}

void CanvasState::refreshHoverFromCursor() {
  assertMainThread();
  // Hover stays as it was during camera motion; panSettleTick calls again once a pan has ended.
  if (m_activeTool != CanvasTool::select || m_isPanning || m_isZooming) return;
  if (!liveCanvasCursorPoint) return;
  const std::optional<QPointF> point = liveCanvasCursorPoint();
  if (!point) {
    if (m_hoveredHostObservation) setHoveredCardID(std::nullopt);
    setHoveredRegionBoardTitleID(std::nullopt);
    setHoveredTextStudioButtonCardID(std::nullopt);
    return;
  }
  const std::optional<QUuid> title = regionBoardTitleID(*point);
  setHoveredRegionBoardTitleID(title);
  // A hovered title hides the card beneath it.
  setHoveredCardID(title ? std::nullopt : cardID(*point));
  // Comes last because it reads the hovered card set just above. A hovered title has cleared that
  // card, so it also rules out the button.
  setHoveredTextStudioButtonCardID(textStudioButtonCardID(*point));
}

}  // namespace vorn
