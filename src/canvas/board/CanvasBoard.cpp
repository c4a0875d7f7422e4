/*
 * Hosts the card renderer with its overlays and turns input into pans, zooms, hover and marquee
 * selection on a shared CanvasState. While the board is active and shown, an application event
 * filter watches the window's wheel, pointer and key events; wheel and middle-button motion is
 * only queued on the state, and a display tick flushes it. Left presses that reach the widget go
 * through the ordinary mouse handlers and end as a click that clears the selection or as a
 * marquee. Hit testing relies on canvasFrameInWindow, which show, resize and move events keep
 * current. Showing, hiding and setActive pair activateCanvas with deactivateCanvas.
 */
#include "canvas/board/CanvasBoard.h"

#include "canvas/board/CanvasAlignmentOverlay.h"
#include "canvas/board/CanvasEmptyState.h"
#include "canvas/board/CanvasKeyMonitor.h"
#include "canvas/board/CanvasPlanningOverlay.h"
#include "canvas/board/CanvasToolCursors.h"
#include "canvas/board/CanvasZoomControls.h"
#include "canvas/board/FileDropPlaceholder.h"
#include "canvas/renderer/CanvasCARenderView.h"
#include "canvas/renderer/CanvasCARendererHost.h"
#include "design/interaction/EventShield.h"
#include "design/keyboard/Hotkey.h"
#include "editor/CanvasEnvironment.h"
#include "editor/CanvasGeometry.h"
#include "editor/CanvasInteractionStore.h"
#include "media/CanvasPerfMonitor.h"
#include "media/views/CanvasPerfHUD.h"
#include "platform/MainThread.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

// Either flag alone is enough for the project-load entry. The value is not stored, so a method
// that changes one of these options has to pass the new result to the renderer host itself.
CanvasCardEntryAnimation boardEntryAnimation(const CanvasBoard::Options& options) {
  return options.isLoadingProject || options.isCanvasHydrating ? CanvasCardEntryAnimation::projectLoad
                                                               : CanvasCardEntryAnimation::none;
}

// A press that moves less than this many points is a click on the empty canvas.
constexpr double kBackgroundDragThreshold = 4;

// How long a scroll capture and a zoom gesture outlast their last event, in milliseconds.
constexpr int kBoardGestureSettleMilliseconds = 150;

// Scroll deltas in canvas points: pixel deltas are precise, angle deltas come in wheel lines.
QSizeF boardScrollPanDelta(double dx, double dy, bool precise, bool momentum) {
  // The clamp comes before the scale. A precise delta of 100 is cut to 64, or 52.48 under
  // momentum; one wheel line pans 2.4 points, and no wheel event pans more than 24 on an axis.
  const double limit = precise ? 64 : 10;
  const double scale = (precise ? 1 : 2.4) * (momentum ? 0.82 : 1);
  return QSizeF(std::clamp(dx, -limit, limit) * scale, std::clamp(dy, -limit, limit) * scale);
}

// The card's position is its centre and the edges count as inside: a card 200 wide at x 100
// contains x 0 and x 200.
bool cardWorldRectContains(const CanvasCard& card, const QPointF& world) {
  return std::abs(world.x() - card.worldPosition.x) <= card.worldSize.width / 2 &&
         std::abs(world.y() - card.worldPosition.y) <= card.worldSize.height / 2;
}

// A default-built QRectF fails this test, so a frame left in that state excludes no part of the
// canvas.
bool boardRectIsShown(const QRectF& rect) { return !rect.isNull() && !rect.isEmpty(); }

}  // namespace

// The options are moved into m_options before the body runs, so everything below reads the member
// and not the parameter. The planning overlay, alignment overlay and empty state must all be made
// here, because resizeEvent uses them without a null check; the zoom bar is optional and is
// checked.
CanvasBoard::CanvasBoard(CanvasState& state, Options options, QWidget* parent)
    : QWidget(parent), m_state(&state), m_options(std::move(options)) {
  setObjectName(QStringLiteral("canvas.board"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_host = new CanvasCARendererHost(state, m_options.isActive, boardEntryAnimation(m_options), this);
  layout->addWidget(m_host);
  m_host->setAssetResolvers(m_options.assetURLResolver, m_options.assetResolver);
  m_host->setWaveformCache(m_options.waveformCache);
  m_host->setMachineServices(m_options.hardwareProfile, m_options.imageThumbnails);
  // A board out of sight has its cards' pictures made ahead once its project has loaded (the project opened in
  // another section), so that when it comes into sight every card is there at once, none arriving after the others.
  m_host->setPreparesWhileInactive(!m_options.isLoadingProject);

  CanvasCARenderView* view = m_host->renderView();
  view->onExternalFileDrop = [this](const QList<QUrl>& urls, const QPointF& point) {
    if (m_options.onFileDrop) m_options.onFileDrop(urls, point);
  };
  // The placeholder is created further down. The callback reads the member when it is called, so
  // this order works as long as no drag is reported before the constructor ends.
  view->onExternalFileDragChanged = [this](bool active, bool supported, const QPointF& location,
                                           const CanvasExternalFileDrop::Preview& preview) {
    if (!active || !m_state) {
      m_fileDropPlaceholder->setPresented(false);
      return;
    }
    m_fileDropPlaceholder->setDrop(supported, preview, m_state->viewportZoom());
    // The size is read after setDrop, so any change that call makes to it is included. A 200 by
    // 100 placeholder for a pointer at (300, 200) is moved to (200, 150), which centres it.
    const QSize size = m_fileDropPlaceholder->size();
    m_fileDropPlaceholder->move(static_cast<int>(std::lround(location.x() - size.width() / 2.0)),
                                static_cast<int>(std::lround(location.y() - size.height() / 2.0)));
    m_fileDropPlaceholder->setPresented(true);
    m_fileDropPlaceholder->raise();
  };
  view->onOpenMediaInPlayback = [this](const QUuid& cardID) { openMediaInPlayback(cardID); };
  // Assigned only when an action was given, so otherwise the view keeps whatever it already has.
  if (m_options.onOpenTextStudio) view->onOpenTextStudio = m_options.onOpenTextStudio;

  m_planningOverlay = new CanvasPlanningOverlay(state, this);
  m_planningOverlay->raise();
  m_fileDropPlaceholder = new FileDropPlaceholder(this);
  m_fileDropPlaceholder->hide();
  m_emptyState = new CanvasEmptyState(this);
  m_emptyState->raise();
  refreshEmptyState();
  // These three collections are the ones refreshEmptyState tests, so a change to one of them can
  // show or hide the hint.
  for (auto signal :
       {&CanvasState::cardsChanged, &CanvasState::regionBoardsChanged, &CanvasState::planningArrowsChanged}) {
    connect(&state, signal, this, [this] {
      countBodyForPerf();
      refreshEmptyState();
    });
  }
  m_alignmentOverlay = new CanvasAlignmentOverlay(state, this);
  m_alignmentOverlay->raise();
  if (m_options.showsZoomControls) {
    m_zoomControls = new CanvasZoomControlsBar(state, this);
    m_zoomControls->setCanvasArea(this);
    m_zoomControls->raise();
  }

  // Both timers are single-shot and are started again by each new event, which restarts the wait.
  // Events at 0 ms and 100 ms therefore end the capture at about 250 ms, not at 150.
  m_scrollCaptureTimer = new QTimer(this);
  m_scrollCaptureTimer->setSingleShot(true);
  m_scrollCaptureTimer->setInterval(kBoardGestureSettleMilliseconds);
  connect(m_scrollCaptureTimer, &QTimer::timeout, this, [this] { m_scrollCaptured = false; });
  m_zoomSettleTimer = new QTimer(this);
  m_zoomSettleTimer->setSingleShot(true);
  m_zoomSettleTimer->setInterval(kBoardGestureSettleMilliseconds);
  // The zoom flag is cleared before hover is refreshed because pointer moves do not update the
  // hovered card during a zoom. Dropping the anchor lets the next gesture take a new one.
  connect(m_zoomSettleTimer, &QTimer::timeout, this, [this] {
    if (!m_state) return;
    m_state->setZooming(false);
    m_state->zoomGestureStartAnchor.reset();
    m_state->refreshHoverFromCursor();
  });

  connect(&state, &CanvasState::activeToolChanged, this, [this] {
    if (m_state) handleToolChange(m_state->activeTool());
  });

  // Must come before the first call to perfMonitor(), which dereferences the local monitor
  // whenever the options carry none.
  if (!m_options.perfMonitor) m_localPerfMonitor = std::make_unique<CanvasPerfMonitor>();
  connect(&perfMonitor(), &CanvasPerfMonitor::isEnabledChanged, this, [this] {
    reportInteractionToPerf();
    refreshPerfHUD();
  });
  connect(&state, &CanvasState::isPanningChanged, this, &CanvasBoard::reportInteractionToPerf);
  connect(&state, &CanvasState::isZoomingChanged, this, &CanvasBoard::reportInteractionToPerf);
  refreshPerfHUD();
  publishEnvironment();
  attachCommands();
  attachKeyboardCommands();
}

CanvasBoard::~CanvasBoard() {
  // The renderer's tear-down below (a child) ends drafts on the canvas state, whose change signals would
  // otherwise reach this board after its own members are gone.
  if (m_state) disconnect(m_state, nullptr, this, nullptr);
  detachKeyboardFocusWatcher();
  m_keyMonitor.reset();
  // Runs while the timers still exist: they are children of this widget and are deleted only after
  // this body. It also clears the cursor callback that was stored on the canvas state.
  removeEventMonitors();
}

// Starts from the parent's environment and overlays the board's own services. Resolvers, hardware
// profile and thumbnails replace the inherited ones only when given, while the retry, playback and
// context actions are assigned even when empty and so hide any inherited action.
void CanvasBoard::publishEnvironment() {
  CanvasEnvironment environment = CanvasEnvironment::of(parent());
  // The card views over the canvas resolve media as the rasters below them do.
  if (m_options.assetURLResolver) environment.assetURLResolver = m_options.assetURLResolver;
  if (m_options.assetResolver) environment.assetResolver = m_options.assetResolver;
  environment.canvasPerfMonitor = &perfMonitor();
  environment.canvasCardRetryAction = m_options.onCardRetry;
  // The editor's action as given: the board's own preview fallback is not offered to card views.
  environment.canvasMediaOpenInPlaybackAction = m_options.onOpenMediaInPlayback;
  environment.canvasContextRetryAction = m_options.onContextRetry;
  environment.canvasContextAttachToAction = m_options.onContextAttachTo;
  // The callback can be held by copies of the environment that outlive the board, hence the weak
  // pointer. It does nothing for an unknown card. With cards A and B selected, returning from A
  // narrows the selection to A before the render view takes the keyboard.
  environment.canvasCardKeyboardReturnAction = [board = QPointer<CanvasBoard>(this)](const QUuid& cardID) {
    if (!board || !board->m_state || !board->m_host || !board->m_state->card(cardID)) return;
    if (board->m_state->selectedCardIDs() != QSet<QUuid>{cardID}) board->m_state->selectCard(cardID, false);
    if (CanvasCARenderView* view = board->m_host->renderView()) view->setFocus(Qt::OtherFocusReason);
  };
  if (m_options.hardwareProfile) environment.hardwareProfile = m_options.hardwareProfile;
  if (m_options.imageThumbnails) environment.imageThumbnails = m_options.imageThumbnails;
  CanvasEnvironment::install(this, environment);
}

void CanvasBoard::setShowsPerfHUD(bool shows) {
  m_options.showsPerfHUD = shows;
  refreshPerfHUD();
}

void CanvasBoard::refreshPerfHUD() {
  const bool shows = m_options.showsPerfHUD && perfMonitor().isEnabled();
  if (!shows) {
    // Built only while it shows: a hidden panel would still follow the monitor's every publication.
    delete m_perfHUD;
    // Clearing the pointer keeps a second call from deleting the panel again and lets the next
    // enable build a new one.
    m_perfHUD = nullptr;
    return;
  }
  if (!m_perfHUD) {
    m_perfHUD = new CanvasPerfHUD(&perfMonitor(), this);
    m_perfHUD->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_perfHUD->show();
  }
  // Anchored 12 points from the bottom right corner: a 200 by 100 panel on an 800 by 600 board
  // sits at (588, 488). Since the position depends on the board's size, resizeEvent calls this
  // method again.
  const QSize panel = m_perfHUD->sizeHint();
  m_perfHUD->setGeometry(width() - 12 - panel.width(), height() - 12 - panel.height(), panel.width(), panel.height());
  m_perfHUD->raise();
}

void CanvasBoard::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The environment was derived from the former parent, so it has to be built again from the new
  // one.
  if (event->type() == QEvent::ParentChange) publishEnvironment();
}

void CanvasBoard::countBodyForPerf() {
  CanvasPerfMonitor& monitor = perfMonitor();
  if (monitor.isEnabled()) ++monitor.counters().boardBodies;
}

// Zoom wins when the state is both zooming and panning. The monitor is written only when the value
// differs, and the method also runs when monitoring is switched on, so the reading is right from
// the start.
void CanvasBoard::reportInteractionToPerf() {
  CanvasPerfMonitor& monitor = perfMonitor();
  if (!m_state || !monitor.isEnabled()) return;
  const QString interaction = m_state->isZooming()   ? QStringLiteral("zoom")
                              : m_state->isPanning() ? QStringLiteral("pan")
                                                     : QStringLiteral("idle");
  if (monitor.statistics().lastInteraction != interaction) monitor.setLastInteraction(interaction);
}

CanvasPerfMonitor& CanvasBoard::perfMonitor() const {
  return m_options.perfMonitor ? *m_options.perfMonitor : *m_localPerfMonitor;
}

// Setting the current value again does nothing. The entry animation is settled before the host is
// made active. A board that is hidden at this point only records the flag, and its next showEvent
// starts the input monitoring.
void CanvasBoard::setActive(bool active) {
  if (m_options.isActive == active) return;
  m_options.isActive = active;
  if (active && !m_options.isLoadingProject) {
    // A board that was not showing while its project loaded (the project opened in another section) has its cards
    // brought in by the section's own cross-fade, all of them together: none enters on its own as on a project load.
    m_options.isCanvasHydrating = false;
    m_host->setEntryAnimation(boardEntryAnimation(m_options));
  }
  m_host->setActive(active);
  if (!active) {
    deactivateCanvas();
  } else if (isVisible()) {
    activateCanvas();
  }
}

void CanvasBoard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!m_state) return;
  CanvasState& state = *m_state;
  const QSizeF size = QSizeF(this->size());
  // Resizes before the first show are not passed to the state, so the screen size is reported
  // here, ahead of the centring that relies on it. Later shows leave the camera alone.
  if (!m_didFirstShow) {
    m_didFirstShow = true;
    state.setCanvasScreenSize(size);
    // Only an empty canvas that still has the untouched default camera is centred on the world origin;
    // a project that opens with anything on it keeps the camera it was saved with.
    if (state.cards().isEmpty() && state.regionBoards().isEmpty() && state.planningArrows().isEmpty() &&
        state.viewportOffset() == QPointF(0, 0) && state.viewportZoom() == 1) {
      state.centerViewport(QPointF(0, 0), size);
    }
    handleToolChange(state.activeTool());
  }
  // The frame is reported before activation because the monitors hit-test against it from their
  // first event.
  reportWindowFrame();
  if (m_options.isActive) activateCanvas();
}

void CanvasBoard::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // The isActive option is left as it is, so showing the board again resumes input without another
  // setActive call.
  deactivateCanvas();
}

void CanvasBoard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (m_state && m_didFirstShow) m_state->setCanvasScreenSize(QSizeF(event->size()));
  // The guides are drawn in canvas coordinates and the hint centres itself: both span the whole board.
  m_planningOverlay->setGeometry(rect());
  m_alignmentOverlay->setGeometry(rect());
  m_emptyState->setGeometry(rect());
  refreshKeyboardFocusRing();
  placeZoomControls();
  refreshPerfHUD();
  reportWindowFrame();
}

void CanvasBoard::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // Hit tests use the board's frame in window coordinates, and a move without a resize shifts that
  // frame too.
  reportWindowFrame();
}

// The hint needs all three collections empty, no project loading and no pending drafts. Without a
// canvas state the board does not count as empty and the hint stays hidden.
void CanvasBoard::refreshEmptyState() {
  const bool empty =
      m_state && m_state->cards().isEmpty() && m_state->regionBoards().isEmpty() && m_state->planningArrows().isEmpty();
  m_emptyState->setDragArmed(m_options.isRailDragArmed);
  m_emptyState->setVisible(!m_options.isLoadingProject && empty && !m_options.hasPendingDrafts);
}

// When loading ends, the project-load animation still applies if the hydrating flag is set;
// setActive(true) is what clears that flag.
void CanvasBoard::setLoadingProject(bool loading) {
  m_options.isLoadingProject = loading;
  m_host->setEntryAnimation(boardEntryAnimation(m_options));
  m_host->setPreparesWhileInactive(!loading);
  refreshEmptyState();
}

void CanvasBoard::setPendingDrafts(bool pending) {
  m_options.hasPendingDrafts = pending;
  refreshEmptyState();
}

void CanvasBoard::setRailDragArmed(bool armed) {
  m_options.isRailDragArmed = armed;
  refreshEmptyState();
}

void CanvasBoard::placeZoomControls() {
  if (!m_zoomControls) return;
  m_zoomControls->setScreenSize(QSizeF(size()));
  const QSize bar = m_zoomControls->sizeHint();
  // The inset keeps the bar clear of whatever covers the trailing edge. A board 1000 wide with an
  // inset of 300 puts the bar's right edge at 688.
  const int right = width() - static_cast<int>(std::lround(m_options.trailingChromeInset)) - 12;
  m_zoomControls->setGeometry(right - bar.width(), height() - 12 - bar.height(), bar.width(), bar.height());
}

void CanvasBoard::reportWindowFrame() {
  if (!m_state) return;
  const QPoint origin = mapTo(window(), QPoint(0, 0));
  m_state->canvasFrameInWindow = QRectF(QPointF(origin), QSizeF(size()));
}

// Can run again while already active, since both showEvent and setActive lead here. The monitors
// and the key monitor are then kept, and only the tick callback is replaced. The key monitor needs
// both an editor and a hotkey registry; without them the pointer input still works.
void CanvasBoard::activateCanvas() {
  assertMainThread();
  installEventMonitors();
  QPointer<CanvasState> state = m_state;
  // The callback holds a weak pointer, so a tick after the canvas state is destroyed does nothing.
  m_displayTick.onTick = [state] {
    if (state) state->flushViewportMotion();
  };
  m_displayTick.start();
  if (m_options.editor && !m_keyMonitor) {
    VornFoundation::HotkeyRegistry* registry = VornFoundation::hotkeyRegistryFor(this);
    if (registry) m_keyMonitor = std::make_unique<CanvasKeyMonitor>(*m_options.editor, *registry, window());
  }
}

// Undoes activateCanvas and also drops a marquee in progress. Hiding a board that is already
// inactive runs it a second time, so its steps have to tolerate having nothing to undo.
void CanvasBoard::deactivateCanvas() {
  assertMainThread();
  cancelMarquee();
  m_keyMonitor.reset();
  if (m_state) m_state->setDirectManipulationActive(false);
  removeEventMonitors();
  m_displayTick.stop();
  m_displayTick.onTick = nullptr;
}

void CanvasBoard::installEventMonitors() {
  if (m_monitorsInstalled || !m_state) return;
  m_monitorsInstalled = true;
  QPointer<CanvasBoard> board = this;
  // The state keeps this callback, so it holds the board weakly and reports no cursor once the
  // board is destroyed.
  m_state->liveCanvasCursorPoint = [board]() -> std::optional<QPointF> {
    return board ? board->cursorPointInCanvas() : std::nullopt;
  };
  // The modifier may have changed while no monitor listened (released in another application or while
  // the board was hidden); a stale value would keep every later click extending the selection.
  m_state->setExtendSelectionHeld(QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier));
  // A filter on the application sees the events of every object in it, which is why eventFilter
  // compares the receiver with this board's own window before acting on wheel and mouse events.
  qApp->installEventFilter(this);
}

void CanvasBoard::removeEventMonitors() {
  if (!m_monitorsInstalled) return;
  m_monitorsInstalled = false;
  qApp->removeEventFilter(this);
  // With the filter gone the button's release would not be seen, so the pan ends here. The settle
  // timer is stopped for a similar reason: the zoom is ended directly below instead of by its
  // timeout.
  m_isMiddleMousePanning = false;
  m_zoomSettleTimer->stop();
  releaseScrollCapture();
  if (!m_state) return;
  CanvasState& state = *m_state;
  state.liveCanvasCursorPoint = nullptr;
  state.setHoveredRegionBoardTitleID(std::nullopt);
  state.setZooming(false);
  state.zoomGestureStartAnchor.reset();
}

// Returning true stops an event from reaching its receiver. That happens only for wheel events and
// middle-button drags the canvas takes; key events, hover moves and left presses carry on to the
// widgets.
bool CanvasBoard::eventFilter(QObject* watched, QEvent* event) {
  if (!m_state) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      // The extend-selection modifier, whichever window has the keyboard; the key event goes on.
      const auto* key = static_cast<QKeyEvent*>(event);
      bool held = key->modifiers().testFlag(Qt::ControlModifier);
      // For the Control key itself the event type decides, because the modifiers sent with its own
      // press or release need not include that change on every platform.
      if (key->key() == Qt::Key_Control) held = event->type() == QEvent::KeyPress;
      m_state->setExtendSelectionHeld(held);
      break;
    }
    case QEvent::Wheel:
      // Qt delivers a wheel event to the native window first and then to a widget under the
      // pointer. Matching the window alone handles each event once, with its position in window
      // coordinates.
      if (watched == static_cast<QObject*>(window()->windowHandle()))
        return handleWheel(static_cast<QWheelEvent*>(event));
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
      if (watched == static_cast<QObject*>(window()->windowHandle())) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (handleMiddleMouse(mouse)) return true;
        // Hover never takes the move: views under the pointer still track it.
        if (event->type() == QEvent::MouseMove && mouse->buttons() == Qt::NoButton) handleMouseMoved(mouse);
        return false;
      }
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

// Walks from the deepest widget under the point up through its parents, so an event shield also
// covers everything nested inside it. The point is in window coordinates.
bool CanvasBoard::isEventBlockedByOverlay(const QPointF& windowPoint) const {
  const QWidget* top = window();
  for (const QWidget* hit = top->childAt(windowPoint.toPoint()); hit; hit = hit->parentWidget()) {
    if (dynamic_cast<const VornFoundation::EventShield*>(hit)) return true;
  }
  return CanvasCARenderView::coveredByInteractionLayer(top, windowPoint);
}

// Turns a window point into a board point, or gives nothing when it is covered, outside the board
// or over chrome. With the board's frame at (200, 50), window point (250, 80) becomes (50, 30).
std::optional<QPointF> CanvasBoard::canvasPointIfOnCanvas(const QPointF& windowPoint) const {
  if (isEventBlockedByOverlay(windowPoint) || !m_state) return std::nullopt;
  const QRectF frame = m_state->canvasFrameInWindow;
  if (!frame.contains(windowPoint)) return std::nullopt;
  const QPointF point = windowPoint - frame.topLeft();
  for (const QRectF& rect : chromeExclusionRects()) {
    if (rect.contains(point)) return std::nullopt;
  }
  return point;
}

bool CanvasBoard::handleWheel(QWheelEvent* event) {
  CanvasState& state = *m_state;
  const QPointF windowPoint = event->position();
  // An overlay ends the capture at once, so that scrolling over the canvas afterwards is judged
  // afresh. Chrome also refuses the event but leaves the capture running until its timer fires.
  if (isEventBlockedByOverlay(windowPoint)) {
    releaseScrollCapture();
    return false;
  }
  const std::optional<QPointF> point = canvasPointIfOnCanvas(windowPoint);
  if (!point) return false;
  // Once the canvas has taken a scroll, these checks are skipped while the capture lasts, so a
  // gesture does not switch to a scroller that slides under the pointer.
  if (!m_scrollCaptured) {
    // Inner scrollers and the card being edited scroll themselves unless a canvas scroll is under way.
    for (const QWidget* hit = window()->childAt(windowPoint.toPoint()); hit; hit = hit->parentWidget()) {
      if (qobject_cast<const QAbstractScrollArea*>(hit)) return false;
    }
    if (const std::optional<QUuid> editing = state.editingCardID()) {
      if (const std::optional<CanvasCard> card = state.card(*editing)) {
        const double zoom = canvasgeometry::clampedZoom(state.viewportZoom());
        // The card is measured in world units, so the pointer is converted first: board x 210 with
        // an offset of 10 at zoom 2 is world x 100.
        if (cardWorldRectContains(*card, (*point - state.viewportOffset()) / zoom)) return false;
      }
    }
  }
  const bool precise = !event->pixelDelta().isNull();
  // Qt reports 120 units for one notch of a common wheel, so the angle delta becomes 1 per notch.
  const QPointF delta = precise ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta()) / 120.0;
  const bool momentum = event->phase() == Qt::ScrollMomentum;
  if (event->modifiers().testFlag(Qt::ControlModifier)) {
    // Has to run before markZoomingAndScheduleSettle sets the zooming flag. The anchor is taken
    // once per gesture, so the zoom stays centred on the starting point even if the pointer
    // drifts.
    if (!state.isZooming()) state.zoomGestureStartAnchor = *point;
    double factor = 1;
    if (!momentum) {
      const double limit = precise ? 24 : 10;
      // The exponential makes equal and opposite scrolls cancel out. One notch gives a factor of
      // about 1.01, and the clamps hold a single event to about 1.27 when precise and 1.11 for a
      // wheel. Momentum events keep a factor of 1 but still prolong the gesture.
      factor = std::exp(std::clamp(delta.y(), -limit, limit) * 0.01);
    }
    state.pendingZoomEvents.append({factor, state.zoomGestureStartAnchor.value_or(*point)});
    markZoomingAndScheduleSettle();
  } else {
    // Added to rather than assigned, because several events can arrive before the next tick.
    state.pendingScrollPanDelta += boardScrollPanDelta(delta.x(), delta.y(), precise, momentum);
  }
  captureScroll();
  return true;
}

bool CanvasBoard::handleMiddleMouse(QMouseEvent* event) {
  // A move event carries no button of its own, so the held buttons are tested for it instead.
  if (event->button() != Qt::MiddleButton &&
      !(event->type() == QEvent::MouseMove && event->buttons().testFlag(Qt::MiddleButton))) {
    return false;
  }
  const QPointF windowPoint = event->position();
  if (isEventBlockedByOverlay(windowPoint)) {
    m_isMiddleMousePanning = false;
    return false;
  }
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      m_isMiddleMousePanning = canvasPointIfOnCanvas(windowPoint).has_value();
      m_lastMiddlePoint = event->globalPosition();
      return m_isMiddleMousePanning;
    case QEvent::MouseMove: {
      // A pan can start in the middle of a drag, when the button went down off the canvas or an
      // overlay ended the earlier pan. Resetting the last point makes the first delta zero, so the
      // view does not jump.
      if (!m_isMiddleMousePanning) {
        if (!canvasPointIfOnCanvas(windowPoint)) return false;
        m_isMiddleMousePanning = true;
        m_lastMiddlePoint = event->globalPosition();
      }
      const QPointF delta = event->globalPosition() - m_lastMiddlePoint;
      m_lastMiddlePoint = event->globalPosition();
      m_state->pendingPanDelta += QSizeF(delta.x(), delta.y());
      return true;
    }
    case QEvent::MouseButtonRelease:
      if (!m_isMiddleMousePanning) return false;
      m_isMiddleMousePanning = false;
      return true;
    default:
      return false;
  }
}

void CanvasBoard::setBoardCursor(const QCursor& cursor) { setCursor(cursor); }

// Uses m_state without a check: it is reached through handleMouseMoved, which eventFilter calls
// only after testing the state. The cursor is reset only if a board title had changed it.
void CanvasBoard::clearHover() {
  CanvasState& state = *m_state;
  if (state.interactionStore().hoveredCardID()) state.setHoveredCardID(std::nullopt);
  state.setHoveredTextStudioButtonCardID(std::nullopt);
  if (state.hoveredRegionBoardTitleID()) {
    state.setHoveredRegionBoardTitleID(std::nullopt);
    setBoardCursor(Qt::ArrowCursor);
  }
}

void CanvasBoard::handleMouseMoved(QMouseEvent* event) {
  assertMainThread();
  CanvasState& state = *m_state;
  const QPointF windowPoint = event->position();
  if (isEventBlockedByOverlay(windowPoint) || !state.canvasFrameInWindow.contains(windowPoint)) {
    clearHover();
    return;
  }
  const QPointF p = windowPoint - state.canvasFrameInWindow.topLeft();
  state.cursorScreenPoint = p;
  const QList<QRectF> chrome = chromeExclusionRects();
  const bool inChrome = std::any_of(chrome.begin(), chrome.end(), [&](const QRectF& r) { return r.contains(p); });
  // Read before the new hit replaces it, so the text cursor can be taken away once the pointer
  // leaves a title.
  const std::optional<QUuid> oldTitle = state.hoveredRegionBoardTitleID();
  const CanvasState::CanvasTool tool = state.activeTool();
  const bool selectsFreely = tool == CanvasState::CanvasTool::select && !state.isPanning() && !state.isZooming();

  std::optional<QUuid> titleHit;
  std::optional<CanvasPlanningHitTarget> boardHit;
  // A title takes precedence over a resize handle under the same point. Neither is looked for over
  // chrome, with a drawing tool, or during a pan or zoom.
  if (!inChrome && selectsFreely) {
    titleHit = state.regionBoardTitleID(p);
    if (!titleHit) boardHit = state.regionBoardResizeHandle(p);
  }
  state.setHoveredRegionBoardTitleID(titleHit);
  if (titleHit) {
    m_isResizeCursorActive = false;
    setBoardCursor(Qt::IBeamCursor);
  } else if (boardHit && boardHit->kind == CanvasPlanningHitTarget::Kind::regionBoardResizeHandle) {
    m_isResizeCursorActive = true;
    setBoardCursor(regionBoardResizeCursor(boardHit->boardHandle));
  } else if (m_isResizeCursorActive) {
    m_isResizeCursorActive = false;
    setBoardCursor(Qt::ArrowCursor);
  } else if (oldTitle) {
    setBoardCursor(Qt::ArrowCursor);
  }

  if (inChrome) {
    // Drawing tools show the plain arrow over chrome and get their own cursor back on the first
    // move outside it.
    if (tool != CanvasState::CanvasTool::select) setBoardCursor(Qt::ArrowCursor);
    // The hovered card and Text Studio button keep their values over the chrome.
    if (m_isResizeCursorActive) {
      m_isResizeCursorActive = false;
      setBoardCursor(Qt::ArrowCursor);
    }
    return;
  }
  switch (tool) {
    case CanvasState::CanvasTool::regionBoard:
    case CanvasState::CanvasTool::arrow:
      setBoardCursor(Qt::CrossCursor);
      break;
    case CanvasState::CanvasTool::eraser:
      setBoardCursor(eraserCursor());
      break;
    case CanvasState::CanvasTool::doodle:
      setBoardCursor(state.activeStrokeID() ? doodleDrawingCursor() : doodleIdleCursor());
      break;
    case CanvasState::CanvasTool::select:
      break;
  }

  if (selectsFreely) {
    // A hovered title hides any card beneath it, so the two are not highlighted together.
    const std::optional<QUuid> newHover = titleHit ? std::nullopt : state.cardID(p);
    if (newHover != state.interactionStore().hoveredCardID()) state.setHoveredCardID(newHover);
    const std::optional<QUuid> oldButton = state.hoveredTextStudioButtonCardID();
    const std::optional<QUuid> newButton = state.textStudioButtonCardID(p);
    state.setHoveredTextStudioButtonCardID(newButton);
    // Comes after the title and handle cursors, so the pointing hand replaces them when they
    // overlap.
    if (newButton) {
      setBoardCursor(Qt::PointingHandCursor);
    } else if (oldButton) {
      setBoardCursor(Qt::ArrowCursor);
    }
  } else {
    // With the select tool this branch means a pan or zoom is under way: the hovered card is kept
    // and only the Text Studio button is dropped. With another tool both are cleared.
    if (tool != CanvasState::CanvasTool::select && state.interactionStore().hoveredCardID())
      state.setHoveredCardID(std::nullopt);
    state.setHoveredTextStudioButtonCardID(std::nullopt);
  }
}

void CanvasBoard::captureScroll() {
  m_scrollCaptured = true;
  m_scrollCaptureTimer->start();
}

void CanvasBoard::releaseScrollCapture() {
  m_scrollCaptureTimer->stop();
  m_scrollCaptured = false;
}

void CanvasBoard::markZoomingAndScheduleSettle() {
  // The flag and the title hover change only on the first event of a gesture; later ones just
  // restart the timer.
  if (!m_state->isZooming()) {
    m_state->setZooming(true);
    m_state->setHoveredRegionBoardTitleID(std::nullopt);
  }
  m_zoomSettleTimer->start();
}

// Tests the board's bounds alone, so unlike canvasPointIfOnCanvas it also returns points over
// chrome and overlays.
std::optional<QPointF> CanvasBoard::cursorPointInCanvas() const {
  const QPointF point = mapFromGlobal(QCursor::pos());
  if (!rect().contains(point.toPoint())) return std::nullopt;
  return point;
}

// Built anew for each query, because the frame of an open title editor depends on the current
// camera. The rectangles are in board coordinates.
QList<QRectF> CanvasBoard::chromeExclusionRects() const {
  QList<QRectF> rects;
  if (!m_state) return rects;
  const CanvasState& state = *m_state;
  for (const QRectF& frame : {state.toolRailFrameInCanvas, state.floatingPreviewFrameInCanvas,
                              state.inspectorFrameInCanvas, state.zoomControlsFrameInCanvas}) {
    if (boardRectIsShown(frame)) rects.append(frame);
  }
  if (const std::optional<QUuid> editing = state.editingRegionBoardID()) {
    if (const std::optional<CanvasRegionBoard> board = state.regionBoard(*editing)) {
      const QRectF frame = CanvasPlanningOverlay::titleEditorFrame(*board, state.viewportOffset(), state.viewportZoom(),
                                                                   state.canvasScreenSize());
      if (boardRectIsShown(frame)) rects.append(frame);
    }
  }
  return rects;
}

void CanvasBoard::openMediaInPlayback(const QUuid& cardID) {
  if (m_options.onOpenMediaInPlayback) {
    m_options.onOpenMediaInPlayback(cardID);
  } else if (m_state) {
    m_state->setPreviewingCardID(cardID);
  }
}

// Also called when no marquee is running, on tool changes and on each suppressed move, so having
// nothing to clear is normal. The origin and baselines are dropped even without a canvas state.
void CanvasBoard::cancelMarquee() {
  m_marqueeOrigin.reset();
  m_marqueeInputBaseline.reset();
  m_marqueeSelectionBaseline.reset();
  if (!m_state) return;
  m_state->setMarqueeRect(std::nullopt);
  m_state->raiseSelectionObservation();
  m_state->interactionStore().setMarqueePreviewSelection(std::nullopt);
}

// Tells whether a press at this board point belongs to something other than the background. A null
// state counts as yes. The flags and chrome are tested first and the card and planning hit tests
// come last, so they are skipped when an earlier check decides.
bool CanvasBoard::shouldSuppressBackgroundGesture(const QPointF& at, const QList<QRectF>& exclusionRects) const {
  if (!m_state) return true;
  const CanvasState& state = *m_state;
  if (state.isDirectManipulationActive()) return true;
  if (!state.draggingCardIDs().isEmpty()) return true;
  if (state.resizingCardID()) return true;
  if (state.activeRegionBoardID() || state.activePlanningArrowID()) return true;
  for (const QRectF& rect : exclusionRects) {
    if (rect.contains(at)) return true;
  }
  return state.cardID(at).has_value() || state.planningHitTarget(at).has_value();
}

// Asked on release, since a press without any move never went through the latch in mouseMoveEvent.
// It tests the point where the press began, not where it ended, and expects the caller to have
// checked m_state.
bool CanvasBoard::backgroundGestureCancels(const QPointF& start) const {
  const CanvasState& state = *m_state;
  return m_suppressesCurrentBackgroundGesture || state.activeTool() != CanvasState::CanvasTool::select ||
         shouldSuppressBackgroundGesture(start, chromeExclusionRects()) || !state.draggingCardIDs().isEmpty() ||
         state.resizingCardID().has_value();
}

void CanvasBoard::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !m_state) {
    QWidget::mousePressEvent(event);
    return;
  }
  // The press only records its position. Whether it is a click or a marquee is decided later, so
  // the selection does not change yet.
  m_backgroundPressStart = event->position();
  m_suppressesCurrentBackgroundGesture = false;
  event->accept();
}

void CanvasBoard::mouseMoveEvent(QMouseEvent* event) {
  if (!m_backgroundPressStart || !m_state) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  CanvasState& state = *m_state;
  const QPointF start = *m_backgroundPressStart;
  // Latched for the rest of the press once it belongs to something else. The latch then says all that
  // backgroundGestureCancels would, so the hit tests run once per move.
  if (!m_suppressesCurrentBackgroundGesture) {
    m_suppressesCurrentBackgroundGesture = state.activeTool() != CanvasState::CanvasTool::select ||
                                           shouldSuppressBackgroundGesture(start, chromeExclusionRects());
  }
  if (m_suppressesCurrentBackgroundGesture) {
    cancelMarquee();
    return;
  }
  // A move of (2, 3) is about 3.6 points and still counts as a click; (3, 3) is about 4.2 and
  // starts the marquee.
  const QPointF location = event->position();
  // Back within the threshold the rectangle keeps its last extent.
  if (std::hypot(location.x() - start.x(), location.y() - start.y()) < kBackgroundDragThreshold) return;
  // Runs once per marquee, so later moves are measured against the selection as it stood at the
  // start. At most one baseline is set: the picks of an input selection come first, then the
  // current selection if the extend modifier is held. With neither, the old selection is cleared.
  if (!m_marqueeOrigin) {
    m_marqueeOrigin = start;
    if (state.inputSelection()) {
      m_marqueeInputBaseline = state.inputSelection()->picked;
    } else if (state.isExtendSelectionHeld()) {
      m_marqueeSelectionBaseline = state.interactionStore().selection();
    } else {
      state.clearSelection();
    }
  }
  const QPointF origin = *m_marqueeOrigin;
  // The minimum and absolute difference allow a drag in any direction: from (100, 100) to (60,
  // 130) gives a rectangle at (60, 100) sized 40 by 30.
  const QRectF marquee(std::min(location.x(), origin.x()), std::min(location.y(), origin.y()),
                       std::abs(location.x() - origin.x()), std::abs(location.y() - origin.y()));
  state.setMarqueeRect(marquee);
  state.updateMarqueeSelection(m_marqueeInputBaseline, m_marqueeSelectionBaseline, marquee);
}

void CanvasBoard::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_backgroundPressStart || event->button() != Qt::LeftButton || !m_state) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  const QPointF start = *m_backgroundPressStart;
  CanvasState& state = *m_state;
  if (backgroundGestureCancels(start)) {
    cancelMarquee();
  } else {
    const QPointF location = event->position();
    const double distance = std::hypot(location.x() - start.x(), location.y() - start.y());
    // A release past the threshold with no marquee started, as when no move arrived in between, is
    // neither a click nor a marquee and leaves the selection alone.
    if (!m_marqueeOrigin && distance < kBackgroundDragThreshold) state.clearSelection();
    if (!m_marqueeOrigin) {
      state.raiseSelectionObservation();
      state.interactionStore().setMarqueePreviewSelection(std::nullopt);
    } else {
      // The commit comes before the rectangle and baselines are reset and before
      // endBackgroundGesture clears the preview selection.
      state.commitMarqueeSelection();
    }
    state.setMarqueeRect(std::nullopt);
    m_marqueeOrigin.reset();
    m_marqueeInputBaseline.reset();
    m_marqueeSelectionBaseline.reset();
  }
  endBackgroundGesture();
}

// The end of a press, released or cancelled: whatever marquee is left goes with it.
void CanvasBoard::endBackgroundGesture() {
  m_backgroundPressStart.reset();
  m_suppressesCurrentBackgroundGesture = false;
  cancelMarquee();
}

// Also runs on the first show with the tool already active, where it closes drafts that belong to
// other tools. A marquee is dropped whichever tool is chosen.
void CanvasBoard::handleToolChange(CanvasState::CanvasTool tool) {
  using Tool = CanvasState::CanvasTool;
  cancelMarquee();
  if (!m_state) return;
  CanvasState& state = *m_state;
  // A drawing that belongs to the tool being left is finished; one of the tool chosen stays open.
  if (tool != Tool::doodle && state.activeStrokeID()) state.endStroke();
  if (tool != Tool::regionBoard && state.activeRegionBoardID()) state.commitRegionBoardCreation();
  if (tool != Tool::arrow && state.activePlanningArrowID()) state.commitPlanningArrow();
}

}  // namespace vorn
