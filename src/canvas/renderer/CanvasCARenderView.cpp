/*
 * Shows the canvas as a tree of layers inside a widget and ties it to a canvas state, to assistive
 * technology and to files dragged in from outside. The camera is applied as one transform on the
 * content layer, while overlay layers stay in view points; the last zoom, offset and palette are
 * kept so that a resize can repeat the camera step without the caller. Attaching a state
 * subscribes to its card and selection signals, and tearing down cancels whatever gesture runs
 * before letting the state go. Layout, window frame and file drags are reported to the host
 * through optional callbacks. The work belongs on the main thread.
 */
#include "canvas/renderer/CanvasCARenderView.h"

#include "design/foundation/FoundationAccessibility.h"

#include "canvas/renderer/CanvasCardsAccessibility.h"
#include "design/interaction/WindowInteractionCoordinator.h"

#include "editor/CanvasGeometry.h"
#include "editor/CanvasState.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "storage/SaveScheduler.h"

#include <QAccessible>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QMimeData>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QShowEvent>

#include <cmath>
#include <utility>

namespace vorn {

namespace {

// Anchor and position both sit at the top-left corner, so a scale set on the container grows from
// the view's origin. The formula in viewPoint relies on this: with another anchor, the drawn place
// of a world point would also depend on the layer's size.
std::shared_ptr<Layer> makeContainer(const QString& name) {
  auto layer = std::make_shared<Layer>();
  layer->setName(name);
  layer->setAnchorPoint(QPointF(0, 0));
  layer->setPosition(QPointF(0, 0));
  layer->setAllowsEdgeAntialiasing(true);
  return layer;
}

}  // namespace

CanvasCARenderView::CanvasCARenderView(QWidget* parent)
    : LayerHostWidget(parent),
      m_gridLayer(std::make_shared<CanvasMetalGridLayer>()),
      m_contentLayer(makeContainer(QStringLiteral("content"))),
      m_overlayLayer(makeContainer(QStringLiteral("overlay"))),
      m_regionBoardsLayer(makeContainer(QStringLiteral("regionBoards"))),
      m_cardsLayer(makeContainer(QStringLiteral("cards"))),
      m_generationLayer(makeContainer(QStringLiteral("generation"))),
      m_doodleLayer(makeContainer(QStringLiteral("doodle"))),
      m_dragProxyLayer(makeContainer(QStringLiteral("dragProxy"))),
      m_marqueeLayer(std::make_shared<ShapeLayer>()),
      m_selectionChromeLayer(makeContainer(QStringLiteral("selectionChrome"))),
      m_textCardActionLayer(std::make_shared<Layer>()) {
  assertMainThread();
  setObjectName(QStringLiteral("canvas.renderView"));
  // Without this Qt delivers none of the drag and drop events handled at the end of the class.
  setAcceptDrops(true);
  setFocusPolicy(Qt::StrongFocus);
  // The root paints an opaque background over every pixel.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Hover drives the arrow tool's anchor halo.
  setMouseTracking(true);
  // Lets a pen that hovers without touching send move events too, as mouse tracking does for the
  // mouse.
  setAttribute(Qt::WA_TabletTracking);
  // The callback captures this view, so the destructor has to clear it.
  m_planningDisplayTick.onTick = [this] { flushPendingPlanningDrag(); };
  buildLayerTree();
  installCanvasCardsAccessibility();
  // Its focus is told as the card the keyboard is on, when there is one.
  VornFoundation::tellFocusThroughCurrentItem(this);
}

// Stops what could still call back into the view before its members go. The scheduler may be null
// here, and a timer id of 0 means that no timer is pending.
CanvasCARenderView::~CanvasCARenderView() {
  m_planningDisplayTick.stop();
  m_planningDisplayTick.onTick = nullptr;
  if (m_scheduler) {
    if (m_zoomSettleTimer != 0) m_scheduler->cancelTimer(m_zoomSettleTimer);
    if (m_scrollCaptureTimer != 0) m_scheduler->cancelTimer(m_scrollCaptureTimer);
  }
}

// World layers hang under the content layer, so the single camera transform there moves and scales
// them together. Selection chrome, marquee and text card action hang under the overlay, which gets
// bounds but no camera transform; whatever is placed there must already be in view points. The
// grid sits directly under the root and receives the camera as numbers instead.
void CanvasCARenderView::buildLayerTree() {
  Layer& root = *rootLayer();
  root.setName(QStringLiteral("root"));
  root.setAllowsEdgeAntialiasing(true);
  root.setBackgroundColor(canvasBackgroundColor(m_lastPalette));
  m_gridLayer->setName(QStringLiteral("grid"));
  m_marqueeLayer->setName(QStringLiteral("marquee"));
  m_marqueeLayer->setAnchorPoint(QPointF(0, 0));
  // No marquee is in progress yet, so the shape starts out of sight.
  m_marqueeLayer->setHidden(true);
  m_marqueeLayer->setAllowsEdgeAntialiasing(true);
  m_textCardActionLayer->setName(QStringLiteral("textCardAction"));
  m_textCardActionLayer->setAllowsEdgeAntialiasing(true);

  root.addSublayer(m_gridLayer);
  root.addSublayer(m_contentLayer);
  for (const auto& world : {m_regionBoardsLayer, m_cardsLayer, m_generationLayer, m_doodleLayer, m_dragProxyLayer}) {
    m_contentLayer->addSublayer(world);
  }
  root.addSublayer(m_overlayLayer);
  m_overlayLayer->addSublayer(m_selectionChromeLayer);
  m_overlayLayer->addSublayer(m_marqueeLayer);
  m_overlayLayer->addSublayer(m_textCardActionLayer);
}

// ---- Camera ---------------------------------------------------------------------------------------

void CanvasCARenderView::applyCamera(double zoom, const QPointF& offset, const QSizeF& size) {
  // Takes the view size as a parameter because layoutLayers passes the new size along with the old
  // camera. A zoom or offset that is infinite or not a number leaves everything as it was, palette
  // and bounds included, and is logged the first time.
  assertMainThread();
  if (!std::isfinite(zoom) || !std::isfinite(offset.x()) || !std::isfinite(offset.y())) {
    // A broken camera would poison every transform below; the last good one stays on screen.
    if (!m_loggedNonFiniteCamera) {
      m_loggedNonFiniteCamera = true;
      logNonFatal(logCanvas(), QStringLiteral("CARenderView.applyCamera kept the last camera"),
                  QStringLiteral("zoom %1, offset (%2, %3) is not finite").arg(zoom).arg(offset.x()).arg(offset.y()));
    }
    return;
  }
  // Remembered before the layers change: viewPoint and the next layout both read these values.
  m_lastZoom = zoom;
  m_lastOffset = offset;
  m_lastPalette = currentCanvasAppearancePalette(m_defaults);

  LayerTransaction transaction;
  rootLayer()->setBackgroundColor(canvasBackgroundColor(m_lastPalette));
  const QRectF viewBounds(QPointF(0, 0), size);
  m_contentLayer->setBounds(viewBounds);
  // Translation first, then scale: the scale acts on the world point before the offset is added.
  m_contentLayer->setTransform(QTransform().translate(offset.x(), offset.y()).scale(zoom, zoom));
  m_overlayLayer->setBounds(viewBounds);
  // The world layers get the same bounds as their parent but no transform of their own; scaling
  // them here as well would apply the zoom twice.
  for (const auto& world : {m_regionBoardsLayer, m_cardsLayer, m_generationLayer, m_doodleLayer, m_dragProxyLayer}) {
    world->setBounds(m_contentLayer->bounds());
  }
  m_selectionChromeLayer->setBounds(m_overlayLayer->bounds());
  // Until the apply pass drives the grid, the camera step keeps it in step with the camera.
  const CanvasState* state = m_interactionState.data();
  // The pixel ratio is held to at least 1, and without a state the grid is drawn as not zooming
  // and with no gesture anchor.
  m_gridLayer->update(zoom, offset, size, std::max(devicePixelRatioF(), 1.0), m_lastPalette,
                      state && state->isZooming(), state ? state->zoomGestureStartAnchor : std::nullopt);
}

// Uses the camera last applied to the layers, so the result matches what is on screen. With zoom 2
// and offset (10, 20), world point (5, 5) gives (20, 30).
QPointF CanvasCARenderView::viewPoint(const QPointF& worldPoint) const {
  return m_lastOffset + m_lastZoom * worldPoint;
}

// Reads the camera from the state rather than the last one applied, so it undoes viewPoint when
// both hold the same zoom and offset and the zoom is within the clamp. With zoom 2 and offset (10,
// 20), view point (20, 30) gives (5, 5). Clamping also keeps the divisor away from zero.
QPointF CanvasCARenderView::worldPoint(const QPointF& viewPoint, const CanvasState& state) {
  const double zoom = canvasgeometry::clampedZoom(state.viewportZoom());
  return (viewPoint - state.viewportOffset()) / zoom;
}

// ---- Layout ---------------------------------------------------------------------------------------

void CanvasCARenderView::resizeEvent(QResizeEvent* event) {
  LayerHostWidget::resizeEvent(event);
  layoutLayers();
}

// Repeats the last camera with the new size, since the content bounds and the grid both depend on
// it. The host's layout callback runs last, while the transaction is still open, so layer changes
// it makes fall inside the same scope.
void CanvasCARenderView::layoutLayers() {
  reportFrameInWindowIfChanged();
  const QRectF viewBounds(QPointF(0, 0), QSizeF(size()));
  LayerTransaction transaction;
  rootLayer()->setFrame(viewBounds);
  rootLayer()->setBackgroundColor(canvasBackgroundColor(m_lastPalette));
  m_overlayLayer->setFrame(viewBounds);
  applyCamera(m_lastZoom, m_lastOffset, viewBounds.size());
  if (onLayout) onLayout();
}

void CanvasCARenderView::moveEvent(QMoveEvent* event) {
  LayerHostWidget::moveEvent(event);
  reportFrameInWindowIfChanged();
}

void CanvasCARenderView::showEvent(QShowEvent* event) {
  LayerHostWidget::showEvent(event);
  reportFrameInWindowIfChanged();
}

void CanvasCARenderView::hideEvent(QHideEvent* event) {
  LayerHostWidget::hideEvent(event);
  // Off screen there are no refreshes to follow.
  m_planningDisplayTick.stop();
}

// Layout, moves and showing all end up here, and a frame equal to the last one reported is
// dropped. The new frame is stored before the callback runs, so a nested call with the same frame
// stops at the comparison.
void CanvasCARenderView::reportFrameInWindowIfChanged() {
  const QWidget* owner = window();
  if (!owner) return;
  const QRect frame(mapTo(owner, QPoint(0, 0)), size());
  if (m_lastReportedFrameInWindow == frame) return;
  m_lastReportedFrameInWindow = frame;
  if (onFrameInWindowChange) onFrameInWindowChange(frame);
}

// ---- Attachment -----------------------------------------------------------------------------------

void CanvasCARenderView::tearDownInteraction() {
  // The order matters. The pending drag point and the display tick go first, so no late flush can
  // move an object after its session is cancelled. Cancelling needs both the session and the
  // state, so these are cleared afterwards.
  assertMainThread();
  m_pendingPlanningDragScreenPoint.reset();
  m_planningDisplayTick.stop();
  if (CanvasState* state = m_interactionState.data()) {
    CanvasCAInteractionRouter::cancelInteraction(m_interactionSession, *state);
    state->cancelRegionBoardCreation();
    state->cancelPlanningArrowCreation();
    state->setDirectManipulationActive(false);
  }
  if (m_zoomSettleTimer != 0) scheduler().cancelTimer(m_zoomSettleTimer);
  m_zoomSettleTimer = 0;
  m_interactionSession.reset();
  // Must come before the state pointer is cleared, because disconnecting goes through that
  // pointer.
  detachAccessibility();
  m_interactionState = nullptr;
  m_isMiddleMousePanning = false;
}

// A null slot removes every connection of that signal to this view, including the lambdas, which
// use the view as their context.
void CanvasCARenderView::detachAccessibility() {
  if (m_interactionState) {
    disconnect(m_interactionState, &CanvasState::cardsChanged, this, nullptr);
    disconnect(m_interactionState, &CanvasState::selectionObservationChanged, this, nullptr);
  }
  m_toldSelection.clear();
}

// Drops the old state's connections before taking the new one, so attaching the same state twice
// does not announce things twice. The told selection starts as the new state's current one, so the
// first change is compared with what was already selected. Null is accepted and leaves the view
// without a state.
void CanvasCARenderView::setInteractionState(CanvasState* state) {
  detachAccessibility();
  m_interactionState = state;
  m_toldSelection = state ? state->selectedCardIDs() : QSet<QUuid>();
  // The cards are this view's children for assistive technology: a screen reader re-reads them when they change,
  // and hears the selection move among them.
  if (state) {
    connect(state, &CanvasState::cardsChanged, this, [this] { announceCanvasCards(this); });
    connect(state, &CanvasState::selectionObservationChanged, this, [this] {
      const QSet<QUuid> before =
          std::exchange(m_toldSelection, m_interactionState ? m_interactionState->selectedCardIDs() : QSet<QUuid>());
      // Selecting something else takes the keyboard off the resting card, but clearing the
      // selection leaves it there. Going from {A} to {B} resets it; going from {A} to nothing does
      // not.
      if (!m_toldSelection.isEmpty() && m_toldSelection != before) m_restingCard.reset();
      if (QAccessible::isActive() && before != m_toldSelection) announceCanvasSelection(this, before);
    });
  }
  // Another canvas's cards, or none: the elements of the cards that are not on it go.
  announceCanvasCards(this);
}

CanvasState* CanvasCARenderView::interactionState() const { return m_interactionState.data(); }

// The card stays until another call replaces it, a different non-empty selection arrives or the
// view loses focus. Passing no value clears it.
void CanvasCARenderView::keepKeyboardOnCard(std::optional<QUuid> card) { m_restingCard = card; }

void CanvasCARenderView::focusOutEvent(QFocusEvent* event) {
  LayerHostWidget::focusOutEvent(event);
  m_restingCard.reset();
}

void CanvasCARenderView::focusInEvent(QFocusEvent* event) {
  LayerHostWidget::focusInEvent(event);
  if (event->reason() == Qt::MouseFocusReason) {
    // A press takes the keyboard before it chooses a card or none: told once the press is through, as what it left
    // current, not first as the card chosen before it.
    VornFoundation::tellFocusOnceHandled(this);
    return;
  }
  // The view's own focus is told once the focus change is through; the card told now would be cut off by the
  // canvas's name. Told after it, the card is what is heard last, as when the arrows move.
  QMetaObject::invokeMethod(
      this, [this] { announceCanvasKeyboardCard(this); }, Qt::QueuedConnection);
}

// A point counts as covered when the window's coordinator gives pointer input there to something
// other than the base. With no window or no registered coordinator, nothing covers the canvas.
bool CanvasCARenderView::coveredByInteractionLayer(const QWidget* window, const QPointF& windowPoint) {
  using namespace VornFoundation;
  if (!window) return false;
  const WindowInteractionCoordinator* coordinator = WindowInteractionCoordinator::registered(window);
  if (!coordinator) return false;
  return coordinator->disposition(windowPoint, window, InteractionEventKind::pointer).kind() !=
         InteractionDisposition::Kind::base;
}

bool CanvasCARenderView::isInteractionCovered(const QPointF& viewPoint) const {
  const QWidget* owner = window();
  if (!owner) return false;
  const QPointF windowPoint = mapTo(owner, viewPoint);
  // A probe, when set, replaces the coordinator's answer entirely. Both are given the point in
  // window coordinates.
  return m_coverageProbe ? m_coverageProbe(owner, windowPoint) : coveredByInteractionLayer(owner, windowPoint);
}

// ---- External file drag ---------------------------------------------------------------------------

void CanvasCARenderView::dragEnterEvent(QDragEnterEvent* event) { updateExternalFileDrag(event); }

void CanvasCARenderView::dragMoveEvent(QDragMoveEvent* event) { updateExternalFileDrag(event); }

void CanvasCARenderView::dragLeaveEvent(QDragLeaveEvent* event) {
  event->accept();
  endExternalFileDrag();
}

// Serves both entering and moving, so the host hears the current point and preview on each event.
// Over a covered point it is told the same values as when a drag ends, which takes its drop
// feedback away.
void CanvasCARenderView::updateExternalFileDrag(QDropEvent* event) {
  assertMainThread();
  const QPointF point = event->position();
  if (isInteractionCovered(point)) {
    if (onExternalFileDragChanged)
      onExternalFileDragChanged(false, true, QPointF(0, 0), CanvasExternalFileDrop::defaultPreview());
    event->setDropAction(Qt::IgnoreAction);
    event->ignore();
    return;
  }
  const QMimeData* data = event->mimeData();
  const bool acceptable = CanvasExternalFileDrop::canAccept(CanvasExternalFileDrop::fileURLs(data));
  // The drag stays with the view even when it cannot be dropped, so the host can show why.
  event->setDropAction(acceptable ? Qt::CopyAction : Qt::IgnoreAction);
  event->accept();
  // The enter event stays accepted because Qt sends no moves to a widget that refused it; refusing
  // the move is enough to show that a drop would not be taken here.
  if (!acceptable && event->type() == QEvent::DragMove) event->ignore();
  if (onExternalFileDragChanged)
    onExternalFileDragChanged(true, acceptable, point, CanvasExternalFileDrop::preview(data));
}

void CanvasCARenderView::dropEvent(QDropEvent* event) {
  assertMainThread();
  const QPointF point = event->position();
  const QList<QUrl> urls = CanvasExternalFileDrop::fileURLs(event->mimeData());
  // Checked again at the drop itself, since a layer may have come to cover the point after the
  // last move.
  const bool droppable = !isInteractionCovered(point) && CanvasExternalFileDrop::canAccept(urls);
  if (droppable) {
    if (onExternalFileDrop) onExternalFileDrop(urls, point);
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->setDropAction(Qt::IgnoreAction);
    event->ignore();
  }
  // Qt sends no leave event after a drop, so the host's drag feedback is ended here, whether or
  // not the files were taken.
  endExternalFileDrag();
}

void CanvasCARenderView::endExternalFileDrag() {
  if (onExternalFileDragChanged)
    onExternalFileDragChanged(false, true, QPointF(0, 0), CanvasExternalFileDrop::defaultPreview());
}

}  // namespace vorn
