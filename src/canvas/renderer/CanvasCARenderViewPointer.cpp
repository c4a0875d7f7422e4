// Pointer input of the render view: mouse buttons per tool, hover, wheel, pinch and tablet.

#include "canvas/renderer/CanvasCARenderView.h"

#include "canvas/board/CanvasToolCursors.h"
#include "editor/CanvasGeometry.h"
#include "editor/CanvasInteractionStore.h"
#include "editor/CanvasState.h"
#include "editor/CanvasViewport.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "storage/SaveScheduler.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QTabletEvent>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vorn {

namespace {

using Router = CanvasCAInteractionRouter;

// Gives the tool a name for the press log line in mouseDown. The switch has no default, so a
// compiler that checks enum switches can point out a tool added later without a name.
const char* pointerToolName(CanvasState::CanvasTool tool) {
  switch (tool) {
    case CanvasState::CanvasTool::select:
      return "select";
    case CanvasState::CanvasTool::doodle:
      return "doodle";
    case CanvasState::CanvasTool::eraser:
      return "eraser";
    case CanvasState::CanvasTool::regionBoard:
      return "regionBoard";
    case CanvasState::CanvasTool::arrow:
      return "arrow";
  }
  return "unknown";
}

// QRectF counts its edges as inside, so a view 100 points wide still takes x = 100. Presses,
// scrolls and pinches outside this rectangle are left to other widgets.
bool pointerInside(const QWidget& view, const QPointF& point) { return QRectF(view.rect()).contains(point); }

// The text area of a text card (below its 40-point header) or of a sticky note (inside its 17-point
// padding), in the card's own coordinates.
QRectF pointerTextArea(const CanvasCard& card) {
  // The size is in world units, so the area does not depend on the zoom. The max calls keep a
  // small card from giving a negative size: a text card 30 high gets a text height of 0, not -10.
  const double w = card.worldSize.width;
  const double h = card.worldSize.height;
  if (card.kind == CardKind::text) return QRectF(0, 40, std::max(w, 0.0), std::max(h - 40, 0.0));
  // Both sides lose the padding twice: a 100 × 80 note gives a 66 × 46 area at (17, 17). Every
  // kind but text ends up here, so the caller must filter the kinds first.
  return QRectF(17, 17, std::max(w - 34, 0.0), std::max(h - 34, 0.0));
}

}  // namespace

// Written as a negated comparison so that NaN takes the 0.5 branch along with zero and negative
// values. For example 0 gives 0.5, 0.3 stays 0.3 and 1.4 becomes 1.
double CanvasCARenderView::clampedPressure(double pressure) {
  if (!(pressure > 0)) return 0.5;
  return std::min(pressure, 1.0);
}

// Takes the view point to world coordinates, then to the card's own, and tests it against the text
// area. With no card in editing, an id that finds no card, or a card of another kind the answer is
// false, and the wheel then moves the canvas.
bool CanvasCARenderView::editingCardTextAreaContains(const QPointF& viewPoint, const CanvasState& state) {
  const std::optional<QUuid> editing = state.editingCardID();
  if (!editing) return false;
  const CanvasCard* card = state.findCard(*editing);
  if (!card || (card->kind != CardKind::text && card->kind != CardKind::stickyNote)) return false;
  const QPointF world = worldPoint(viewPoint, state);
  // worldPosition is the card's centre, so half the size leads to its top-left corner. A 200 × 100
  // text card centred on (500, 300) starts at (400, 250); world point (450, 300) becomes local
  // (50, 50), which is below the header and so on the text.
  const QPointF local(world.x() - (card->worldPosition.x - card->worldSize.width / 2),
                      world.y() - (card->worldPosition.y - card->worldSize.height / 2));
  return canvasgeometry::containsHalfOpen(pointerTextArea(*card), local);
}

// Timer ids that the view already holds are cancelled through whichever scheduler is set at that
// moment, so set one before the first zoom or scroll. After a null one, the next use creates Qt's
// timers again.
void CanvasCARenderView::setScheduler(std::shared_ptr<SaveScheduler> scheduler) { m_scheduler = std::move(scheduler); }

// Creates the default scheduler on first use, so a host that sets its own beforehand never causes
// the Qt one to be made.
SaveScheduler& CanvasCARenderView::scheduler() {
  if (!m_scheduler) m_scheduler = std::make_shared<QtSaveScheduler>();
  return *m_scheduler;
}

void CanvasCARenderView::notifyInteractionVisualStateChange() {
  if (onInteractionVisualStateChange) onInteractionVisualStateChange();
}

// Without a tablet stroke the missing value becomes 0, which clampedPressure turns into the
// neutral 0.5.
double CanvasCARenderView::currentStrokePressure() const { return clampedPressure(m_tabletPressure.value_or(0)); }

// Drops the waiting point together with the tick; a point left behind would be applied by the next
// flush, possibly to a different drag. A release must therefore flush before it stops the tick, as
// leftMouseUp does.
void CanvasCARenderView::stopPlanningDrag() {
  m_pendingPlanningDragScreenPoint.reset();
  m_planningDisplayTick.stop();
}

// ---- Buttons --------------------------------------------------------------------------------------

bool CanvasCARenderView::event(QEvent* event) {
  // QWidget has no handler of its own for native gestures, so the pinch is picked out here.
  // Returning the accepted state reports a pinch that magnify ignored as not handled; other
  // gestures go to the base class.
  if (event->type() == QEvent::NativeGesture) {
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
      magnify(gesture);
      return event->isAccepted();
    }
  }
  return LayerHostWidget::event(event);
}

void CanvasCARenderView::mousePressEvent(QMouseEvent* event) {
  assertMainThread();
  const QPointF point = event->position();
  switch (event->button()) {
    case Qt::LeftButton:
      mouseDown(event, 1);
      return;
    case Qt::RightButton:
      // A press on a covering layer ends whatever the canvas was doing and is accepted, so that it
      // does not travel on to the board and open a menu there.
      if (isInteractionCovered(point)) {
        cancelActiveInteraction();
        event->accept();
        return;
      }
      // The board's context menu and background gestures read where the menu was asked for.
      if (CanvasState* state = m_interactionState.data(); state && pointerInside(*this, point)) {
        state->cursorScreenPoint = point;
      }
      event->ignore();
      return;
    case Qt::MiddleButton:
      if (m_interactionState && pointerInside(*this, point) && !isInteractionCovered(point)) {
        m_isMiddleMousePanning = true;
        // Kept in global coordinates, as the later deltas are, so a move of the view within the
        // screen during the pan does not count as pointer motion.
        m_lastMiddlePanPoint = event->globalPosition();
        event->accept();
        return;
      }
      event->ignore();
      return;
    default:
      event->ignore();
      return;
  }
}

// Qt delivers the second press of a double click as this event in place of a press. The left
// button passes on a click count of 2; the other buttons are handled as plain presses, so quick
// repeated middle or right clicks still work.
void CanvasCARenderView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    mouseDown(event, 2);
    return;
  }
  mousePressEvent(event);
}

void CanvasCARenderView::mouseMoveEvent(QMouseEvent* event) {
  assertMainThread();
  // The left button is tested first, so it decides when several are held. Middle motion counts
  // only while a pan begun by a press is still running; after a cancel, further middle motion is
  // ignored.
  if (event->buttons() & Qt::LeftButton) {
    leftMouseDragged(event);
    return;
  }
  if ((event->buttons() & Qt::MiddleButton) && m_isMiddleMousePanning) {
    // Deltas between events, unscaled: the motion code moves the camera by screen points.
    const QPointF global = event->globalPosition();
    // A move from (100, 50) to (112, 45) adds (12, -5). The delta is added to what is already
    // waiting, so several events between two camera updates are not lost.
    const QPointF delta = global - m_lastMiddlePanPoint;
    m_lastMiddlePanPoint = global;
    if (CanvasState* state = m_interactionState.data()) {
      state->pendingPanDelta += QSizeF(delta.x(), delta.y());
    }
    event->accept();
    return;
  }
  if (event->buttons() & Qt::RightButton) {
    if (isInteractionCovered(event->position())) {
      cancelActiveInteraction();
      event->accept();
      return;
    }
    event->ignore();
    return;
  }
  if (event->buttons() == Qt::NoButton) {
    mouseHover(event);
    return;
  }
  event->ignore();
}

void CanvasCARenderView::mouseReleaseEvent(QMouseEvent* event) {
  assertMainThread();
  switch (event->button()) {
    case Qt::LeftButton:
      leftMouseUp(event);
      return;
    case Qt::MiddleButton:
      // Only a release that ends a running pan is taken. If the press was refused or the pan was
      // cancelled, the release goes on to the board.
      if (m_isMiddleMousePanning) {
        m_isMiddleMousePanning = false;
        event->accept();
        return;
      }
      event->ignore();
      return;
    case Qt::RightButton:
      if (isInteractionCovered(event->position())) {
        cancelActiveInteraction();
        event->accept();
        return;
      }
      event->ignore();
      return;
    default:
      event->ignore();
      return;
  }
}

// Starts the left-button action of the active tool. The checks run in a fixed order: covering
// layers first, then the attached state, then the card in editing, and only then is the keyboard
// focus taken.
void CanvasCARenderView::mouseDown(QMouseEvent* event, int clickCount) {
  assertMainThread();
  const QPointF p = event->position();
  if (isInteractionCovered(p)) {
    cancelActiveInteraction();
    event->accept();
    return;
  }
  CanvasState* state = m_interactionState.data();
  if (!state) {
    event->ignore();
    return;
  }
  // A press on the card whose text is being edited belongs to its editor.
  const std::optional<QUuid> hit = state->cardID(p);
  // The test for a hit is needed: two empty optionals compare equal, so without it a press on
  // empty canvas while nothing is edited would be swallowed here. Returning before setFocus leaves
  // the keyboard with the editor.
  if (hit && state->editingCardID() == hit) {
    event->accept();
    return;
  }
  setFocus(Qt::MouseFocusReason);
  // A point still waiting from an earlier planning drag must not be applied to the drag that this
  // press may begin.
  stopPlanningDrag();
  if (!pointerInside(*this, p)) {
    event->ignore();
    return;
  }
  qCDebug(logCanvas, "CARenderView.mouseDown tool=%s point=(%f,%f) clickCount=%d", pointerToolName(state->activeTool()),
          p.x(), p.y(), clickCount);
  event->accept();
  // Drawing tools work in world coordinates, while the router, the hit tests and the halo probe
  // take the view point p.
  const QPointF world = worldPoint(p, *state);
  switch (state->activeTool()) {
    case CanvasState::CanvasTool::select:
      handleSelectToolPress(event, p, clickCount, *state);
      return;
    case CanvasState::CanvasTool::doodle:
      state->beginStroke(world, currentStrokePressure());
      setCursor(doodleDrawingCursor());
      return;
    case CanvasState::CanvasTool::eraser:
      // The raw zoom with a floor, not the conversion's clamp: the eraser keeps its screen size.
      state->eraseStrokes(world, state->doodleBaseThickness() / std::max(state->viewportZoom(), 0.05));
      return;
    case CanvasState::CanvasTool::regionBoard:
      state->beginRegionBoardCreation(WorldPoint{world.x(), world.y()});
      setCursor(Qt::CrossCursor);
      return;
    case CanvasState::CanvasTool::arrow:
      state->beginPlanningArrow(WorldPoint{world.x(), world.y()});
      state->setPlanningHaloProbe(p);
      setCursor(Qt::CrossCursor);
      return;
  }
}

// Tries the targets from the most specific to the least: the text studio button, then for a single
// click a drag session or clearing the selection, for a double click a board title or the router's
// double-click handling. mouseDown has already accepted the event, so the ignore calls here take
// that back and let the board beneath have the press.
void CanvasCARenderView::handleSelectToolPress(QMouseEvent* event, const QPointF& p, int clickCount,
                                               CanvasState& state) {
  if (const std::optional<QUuid> button = state.textStudioButtonCardID(p)) {
    if (!state.isTextStudioButtonPressed()) state.setTextStudioButtonPressed(true);
    // Remembering the card makes the following drag and release belong to the button. The studio
    // opens on release, not here.
    m_pressedTextStudioButtonCardID = button;
    notifyInteractionVisualStateChange();
    return;
  }
  if (clickCount < 2) {
    // Only single clicks open a session. After a double click none exists, so moving the pointer
    // with the button still down drags nothing.
    if (auto session = Router::beginInteraction(p, state)) {
      m_interactionSession = std::move(session);
      notifyInteractionVisualStateChange();
      return;
    }
    if (Router::clearSelectionOnEmptyClick(p, state)) {
      notifyInteractionVisualStateChange();
      return;
    }
    event->ignore();
    return;
  }
  // A title whose editing cannot begin does not end the search; the double click then goes on to
  // the router.
  if (const std::optional<QUuid> title = state.regionBoardTitleID(p);
      title && state.beginRegionBoardTitleEdit(*title)) {
    notifyInteractionVisualStateChange();
    return;
  }
  if (Router::handleDoubleClick(p, state, onOpenMediaInPlayback, onOpenTextStudio)) {
    notifyInteractionVisualStateChange();
    return;
  }
  event->ignore();
}

// Routes a left drag by what the press started. A button press comes before the tool, so holding
// the text studio button never moves a card, and a covered point ends the interaction instead of
// moving it.
void CanvasCARenderView::leftMouseDragged(QMouseEvent* event) {
  const QPointF p = event->position();
  if (isInteractionCovered(p)) {
    cancelActiveInteraction();
    event->accept();
    return;
  }
  CanvasState* state = m_interactionState.data();
  if (m_pressedTextStudioButtonCardID) {
    // The button shows pressed only while the pointer stays on it.
    event->accept();
    if (state) {
      // Compared with the card that was pressed, so sliding onto another card's button shows the
      // first one as released. Sliding back presses it again.
      const bool inside = state->textStudioButtonCardID(p) == m_pressedTextStudioButtonCardID;
      if (state->isTextStudioButtonPressed() != inside) state->setTextStudioButtonPressed(inside);
    }
    return;
  }
  if (!state) {
    event->ignore();
    return;
  }
  event->accept();
  switch (state->activeTool()) {
    case CanvasState::CanvasTool::eraser:
      state->eraseStrokes(worldPoint(p, *state), state->doodleBaseThickness() / std::max(state->viewportZoom(), 0.05));
      return;
    case CanvasState::CanvasTool::regionBoard:
    case CanvasState::CanvasTool::arrow:
      // Only the newest point is kept; flushPendingPlanningDrag applies it on the next display
      // refresh. Many moves between two refreshes thus cost one update.
      m_pendingPlanningDragScreenPoint = p;
      m_planningDisplayTick.start();
      return;
    case CanvasState::CanvasTool::doodle:
      // A stroke that was ended while the button is still down is not resumed: without an active
      // stroke the motion is accepted but draws nothing.
      if (state->activeStrokeID()) state->extendStroke(worldPoint(p, *state), currentStrokePressure());
      return;
    case CanvasState::CanvasTool::select:
      break;
  }
  // The press found nothing to drag, so the accept above is taken back and the board gets the
  // motion for its own gestures.
  if (!m_interactionSession) {
    event->ignore();
    return;
  }
  // Thins out the log: the counter is 1 after the first motion, which is logged, and then samples
  // 15, 30, 45 and so on follow.
  const qint64 previous = m_dragEventLogCounter++;
  if (previous == 0 || m_dragEventLogCounter % 15 == 0) {
    qCDebug(logCanvas, "CARenderView.mouseDragged sample=%lld point=(%f,%f)",
            static_cast<long long>(m_dragEventLogCounter), p.x(), p.y());
  }
  if (std::holds_alternative<Router::PlanningInteractionSession>(*m_interactionSession)) {
    // Planning drags move at most once per display refresh, with the newest point.
    m_pendingPlanningDragScreenPoint = p;
    m_planningDisplayTick.start();
    return;
  }
  // Card drags are applied at once for each event, unlike planning drags, which wait for the
  // display tick.
  Router::updateCardDrag(std::get<Router::CardInteractionSession>(*m_interactionSession), p, *state);
  notifyInteractionVisualStateChange();
}

// Converts the waiting point with the camera as it is now, not as it was when the pointer moved.
// Called by the display tick and once more on release; with nothing waiting or no state it does
// nothing.
void CanvasCARenderView::flushPendingPlanningDrag() {
  assertMainThread();
  CanvasState* state = m_interactionState.data();
  if (!m_pendingPlanningDragScreenPoint || !state) return;
  const QPointF p = *m_pendingPlanningDragScreenPoint;
  // Cleared before use so each point is applied once, and a refresh without new motion changes
  // nothing.
  m_pendingPlanningDragScreenPoint.reset();
  const QPointF world = worldPoint(p, *state);
  switch (state->activeTool()) {
    case CanvasState::CanvasTool::select:
      // The session can have ended or be a card session by the time the point is flushed, so its
      // kind is checked before std::get, which would throw on the wrong one.
      if (m_interactionSession && std::holds_alternative<Router::PlanningInteractionSession>(*m_interactionSession)) {
        Router::updatePlanningDrag(std::get<Router::PlanningInteractionSession>(*m_interactionSession), p, *state);
      }
      return;
    case CanvasState::CanvasTool::regionBoard:
      state->updateRegionBoardCreation(WorldPoint{world.x(), world.y()});
      return;
    case CanvasState::CanvasTool::arrow:
      state->updatePlanningArrowCreation(WorldPoint{world.x(), world.y()});
      state->setPlanningHaloProbe(p);
      return;
    // Drags with these tools queue no point. One can arrive here only if the tool changed after it
    // was queued.
    case CanvasState::CanvasTool::doodle:
    case CanvasState::CanvasTool::eraser:
      return;
  }
}

// Finishes what the press began: opens the studio, ends the session, or commits the stroke, board
// or arrow. A release over a covering layer goes through cancelActiveInteraction instead, so no
// board or arrow is committed there.
void CanvasCARenderView::leftMouseUp(QMouseEvent* event) {
  const QPointF p = event->position();
  if (isInteractionCovered(p)) {
    cancelActiveInteraction();
    event->accept();
    return;
  }
  CanvasState* state = m_interactionState.data();
  if (!state) {
    event->ignore();
    return;
  }
  // The end always sees the last position of a planning drag.
  flushPendingPlanningDrag();
  m_planningDisplayTick.stop();
  event->accept();
  if (m_pressedTextStudioButtonCardID) {
    const QUuid pressed = *m_pressedTextStudioButtonCardID;
    // Forgotten before the callback runs, so a host that re-enters the view from onOpenTextStudio
    // finds no button held. The studio opens only if the release is on the button of the same
    // card.
    m_pressedTextStudioButtonCardID.reset();
    if (state->isTextStudioButtonPressed()) state->setTextStudioButtonPressed(false);
    if (state->textStudioButtonCardID(p) == pressed && onOpenTextStudio) onOpenTextStudio(pressed);
    notifyInteractionVisualStateChange();
    return;
  }
  switch (state->activeTool()) {
    case CanvasState::CanvasTool::select: {
      if (!m_interactionSession) {
        event->ignore();
        return;
      }
      qCDebug(logCanvas, "CARenderView.mouseUp select dragSamples=%lld", static_cast<long long>(m_dragEventLogCounter));
      QElapsedTimer timer;
      timer.start();
      // A copy, because the member is reset before the end runs and the router still needs the
      // session's data.
      const Router::InteractionSession session = *m_interactionSession;
      // Forgotten before the end runs: an end that re-enters the view finds no session.
      m_interactionSession.reset();
      if (const auto* planning = std::get_if<Router::PlanningInteractionSession>(&session)) {
        Router::endPlanningInteraction(*planning, *state);
      } else {
        Router::endCardInteraction(std::get<Router::CardInteractionSession>(session), *state);
      }
      // Nanoseconds to milliseconds: 2,500,000 is logged as 2.5.
      qCDebug(logCanvas, "CARenderView.mouseUp select endInteractionMs=%f",
              static_cast<double>(timer.nsecsElapsed()) / 1.0e6);
      // Back to zero so that the first motion of the next drag is logged again.
      m_dragEventLogCounter = 0;
      notifyInteractionVisualStateChange();
      return;
    }
    case CanvasState::CanvasTool::doodle:
      // The stroke may already have been finished by cancelActiveInteraction while the button was
      // down; then there is nothing left to end.
      if (!state->activeStrokeID()) {
        event->ignore();
        return;
      }
      state->endStroke();
      // Back to the board's cursor, which shows the marker at rest.
      unsetCursor();
      return;
    // Erasing took effect during the press and the drags, so the release has nothing to commit.
    case CanvasState::CanvasTool::eraser:
      event->ignore();
      return;
    case CanvasState::CanvasTool::regionBoard:
      // One board per press, then back to the select tool.
      state->commitRegionBoardCreation();
      state->setActiveTool(CanvasState::CanvasTool::select);
      unsetCursor();
      notifyInteractionVisualStateChange();
      return;
    case CanvasState::CanvasTool::arrow:
      state->commitPlanningArrow();
      state->setActiveTool(CanvasState::CanvasTool::select);
      // Removes the halo right away; otherwise it would stay until the next hover or until the
      // pointer leaves the view.
      state->setPlanningHaloProbe(std::nullopt);
      unsetCursor();
      notifyInteractionVisualStateChange();
      return;
  }
}

// Ignored from the start, so every hover also reaches the board, whatever the tool. Only the arrow
// tool keeps a halo point; with the others it is cleared once and then left alone, without a write
// for each move.
void CanvasCARenderView::mouseHover(QMouseEvent* event) {
  event->ignore();
  CanvasState* state = m_interactionState.data();
  if (!state) return;
  if (state->activeTool() == CanvasState::CanvasTool::arrow) {
    state->setPlanningHaloProbe(event->position());
  } else if (state->planningHaloProbe()) {
    state->setPlanningHaloProbe(std::nullopt);
  }
}

void CanvasCARenderView::leaveEvent(QEvent* event) {
  LayerHostWidget::leaveEvent(event);
  if (CanvasState* state = m_interactionState.data()) state->setPlanningHaloProbe(std::nullopt);
}

// ---- Wheel, pinch, tablet -------------------------------------------------------------------------

void CanvasCARenderView::wheelEvent(QWheelEvent* event) {
  assertMainThread();
  const QPointF p = event->position();
  // Ending the capture too means that the next scroll back on the canvas is judged afresh,
  // including whether it starts on the edited text.
  if (isInteractionCovered(p)) {
    cancelActiveInteraction();
    releaseScrollWheel();
    event->accept();
    return;
  }
  CanvasState* state = m_interactionState.data();
  if (!state || !pointerInside(*this, p)) {
    releaseScrollWheel();
    event->ignore();
    return;
  }
  // A scroll that starts on the edited card's text scrolls the text.
  if (!m_isScrollWheelCaptured && editingCardTextAreaContains(p, *state)) {
    event->ignore();
    return;
  }
  // Events with a pixel delta are used as they are; the rest are converted to lines. With 3 lines
  // per notch, one notch of 120 gives 3.
  const bool precise = !event->pixelDelta().isNull();
  // Wheel notches come as eighths of a degree; a notch of 120 moves the system's lines per notch.
  const QPointF delta =
      precise ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta()) / 120.0 * QApplication::wheelScrollLines();
  const bool momentum = event->phase() == Qt::ScrollMomentum;
  if (event->modifiers() & Qt::ControlModifier) {
    if (!state->isZooming()) state->zoomGestureStartAnchor = p;
    const double limit = precise ? 24 : 10;
    // The exponential makes equal scrolls in opposite directions cancel out. A 3-line notch gives
    // exp(0.03), about 1.03; a precise delta of 100 is limited to 24 and gives about 1.27.
    // Momentum has factor 1: it leaves the zoom alone but still prolongs the burst.
    const double factor = momentum ? 1.0 : std::exp(0.01 * std::clamp(delta.y(), -limit, limit));
    registerZoomEvent(*state, factor, p);
  } else {
    const QPointF pan = CanvasViewport::normalizedScrollDelta(delta, precise, momentum);
    // Added up until the camera motion takes it, in a field separate from the middle-button pan.
    state->pendingScrollPanDelta += QSizeF(pan.x(), pan.y());
  }
  captureScrollWheel();
  event->accept();
}

void CanvasCARenderView::magnify(QNativeGestureEvent* event) {
  const QPointF p = event->position();
  if (isInteractionCovered(p)) {
    cancelActiveInteraction();
    event->accept();
    return;
  }
  CanvasState* state = m_interactionState.data();
  if (!state || !pointerInside(*this, p)) {
    event->ignore();
    return;
  }
  // Set only when no burst is running, so later pinch events keep the first anchor even if the
  // fingers or the pointer drift.
  if (!state->isZooming()) state->zoomGestureStartAnchor = p;
  // The limit keeps the factor between 0.5 and 1.5, so one event can never give zero or a mirrored
  // zoom: a value of -0.7 becomes 0.5.
  registerZoomEvent(*state, 1 + std::clamp(event->value(), -0.5, 0.5), p);
  event->accept();
}

// Shared end of the Ctrl-wheel and pinch paths: queues the step and restarts the settle timer.
// Events at 0, 100 and 200 ms form one burst that ends at 350 ms.
void CanvasCARenderView::registerZoomEvent(CanvasState& state, double factor, const QPointF& viewPoint) {
  // Every event of a burst zooms about the point where the burst began.
  state.pendingZoomEvents.append(CanvasState::ZoomEvent{factor, state.zoomGestureStartAnchor.value_or(viewPoint)});
  state.setZooming(true);
  // Id 0 means that no timer runs. The old timer must go first, or it would end the burst while
  // events still arrive.
  if (m_zoomSettleTimer != 0) scheduler().cancelTimer(m_zoomSettleTimer);
  // The view or the state may be destroyed before the timer fires, hence the guarded pointers. The
  // state is the one that was zoomed, even if the view has another one attached by then.
  QPointer<CanvasCARenderView> self(this);
  QPointer<CanvasState> weakState(&state);
  m_zoomSettleTimer = scheduler().startTimer(std::chrono::milliseconds(kSettleMilliseconds), [self, weakState] {
    if (!self) return;
    self->m_zoomSettleTimer = 0;
    if (!weakState) return;
    weakState->setZooming(false);
    weakState->zoomGestureStartAnchor.reset();
    // The zoom moved the content under a pointer that may have stood still, so the hover is worked
    // out again once zooming is off.
    weakState->refreshHoverFromCursor();
  });
}

// Each scroll event restarts the wait, so the capture lasts through a continuous scroll and ends
// after a pause. Ctrl-wheel zooms hold it as well; pinches do not.
void CanvasCARenderView::captureScrollWheel() {
  m_isScrollWheelCaptured = true;
  if (m_scrollCaptureTimer != 0) scheduler().cancelTimer(m_scrollCaptureTimer);
  QPointer<CanvasCARenderView> self(this);
  m_scrollCaptureTimer = scheduler().startTimer(std::chrono::milliseconds(kSettleMilliseconds), [self] {
    if (!self) return;
    self->m_scrollCaptureTimer = 0;
    self->m_isScrollWheelCaptured = false;
  });
}

void CanvasCARenderView::releaseScrollWheel() {
  // Clearing the id alone would leave the old timer running, and its callback could later end a
  // newer capture too early.
  if (m_scrollCaptureTimer != 0) scheduler().cancelTimer(m_scrollCaptureTimer);
  m_scrollCaptureTimer = 0;
  m_isScrollWheelCaptured = false;
}

void CanvasCARenderView::tabletEvent(QTabletEvent* event) {
  assertMainThread();
  const QPointF p = event->position();
  // Qt turns an ignored tablet event into mouse events; they carry the stroke, the tablet its pressure.
  event->ignore();
  if (event->type() == QEvent::TabletRelease) {
    m_tabletPressure.reset();
    return;
  }
  // Stored before Qt makes the mouse event from this one, so the beginStroke or extendStroke call
  // that follows reads the pressure of the same pen sample.
  m_tabletPressure = event->pressure();
  if (isInteractionCovered(p)) {
    cancelActiveInteraction();
    // Accepting it also stops Qt from producing the mouse event, so the covered pen input does not
    // arrive a second time as a press or drag.
    event->accept();
    return;
  }
  CanvasState* state = m_interactionState.data();
  // Changes the pressure of a running stroke only. The pen's press is left out because the stroke
  // begins with the mouse event that follows.
  if (event->type() == QEvent::TabletMove && state && state->activeTool() == CanvasState::CanvasTool::doodle &&
      state->activeStrokeID() && pointerInside(*this, p)) {
    state->updateActiveStrokePressure(clampedPressure(event->pressure()));
  }
}

// ---- Cancel ---------------------------------------------------------------------------------------

void CanvasCARenderView::cancelActiveInteraction() {
  assertMainThread();
  stopPlanningDrag();
  if (CanvasState* state = m_interactionState.data()) {
    // Receives the optional as it stands, with or without a session, and must run before the reset
    // below, while the session's data still exists.
    Router::cancelInteraction(m_interactionSession, *state);
    // A stroke in progress is finished, not thrown away.
    if (state->activeStrokeID()) {
      state->endStroke();
      unsetCursor();
    }
    // Both creations are cancelled whatever the active tool is, so a tool changed in mid-drag
    // leaves no draft behind.
    state->cancelRegionBoardCreation();
    state->cancelPlanningArrowCreation();
  }
  // Outside the state check, so a session and a middle-button pan are dropped even when the canvas
  // state is already gone. The host is told in either case.
  m_interactionSession.reset();
  m_isMiddleMousePanning = false;
  notifyInteractionVisualStateChange();
}

}  // namespace vorn
