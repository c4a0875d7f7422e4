#pragma once

#include "canvas/layers/CanvasAppearancePalette.h"
#include "canvas/layers/CanvasExternalFileDrop.h"
#include "canvas/layers/CanvasMetalGridLayer.h"
#include "canvas/renderer/CanvasCAInteractionRouter.h"
#include "platform/CanvasDisplayTick.h"
#include "platform/layers/LayerHostWidget.h"
#include "platform/layers/ShapeLayer.h"

#include <QPointer>
#include <QRect>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QDropEvent;
class QMouseEvent;
class QNativeGestureEvent;
class QSettings;
class QTabletEvent;
class QWheelEvent;

namespace vorn {

class CanvasState;
class SaveScheduler;

// The widget that shows the canvas: it owns the layer tree the canvas reconcilers draw into (the dot
// grid, the world content under the camera, the screen overlay above), applies the camera, reports
// its frame in the window and takes files dragged in from other applications. The renderer
// coordinator attaches it to a canvas state, hands its layers to the reconcilers and calls
// applyCamera on every apply pass.
//
// A world point p is drawn at lastOffset + lastZoom × p, in the view's top-left, y-down points.
//
// Pointer input: presses, drags and releases go by the active tool to the interaction router (select)
// or to the canvas state's drawing commands; wheel, pinch and middle-button drags only queue camera
// motion for the state's motion code. An event the canvas does not take is ignored, so it reaches the
// board beneath (its background gestures and context menu). Ctrl stands for the Command modifier.
class CanvasCARenderView : public LayerHostWidget {
 public:
  // Whether a higher interaction layer of the window (a surface or a blocker's backdrop) owns the
  // point, given in window coordinates. Unset: the window's interaction coordinator is asked
  // (`coveredByInteractionLayer`).
  using CoverageProbe = std::function<bool(const QWidget* window, const QPointF& windowPoint)>;

  // True when the interaction coordinator registered for the window gives anything but the base for a
  // pointer event at the point (also asked for scrolls); false without a window or a coordinator.
  static bool coveredByInteractionLayer(const QWidget* window, const QPointF& windowPoint);

  explicit CanvasCARenderView(QWidget* parent = nullptr);
  ~CanvasCARenderView() override;

  // ---- Layers -------------------------------------------------------------------------------------
  const std::shared_ptr<CanvasMetalGridLayer>& gridLayer() const { return m_gridLayer; }
  const std::shared_ptr<Layer>& contentLayer() const { return m_contentLayer; }
  const std::shared_ptr<Layer>& overlayLayer() const { return m_overlayLayer; }
  const std::shared_ptr<Layer>& regionBoardsLayer() const { return m_regionBoardsLayer; }
  const std::shared_ptr<Layer>& cardsLayer() const { return m_cardsLayer; }
  const std::shared_ptr<Layer>& generationLayer() const { return m_generationLayer; }
  const std::shared_ptr<Layer>& doodleLayer() const { return m_doodleLayer; }
  const std::shared_ptr<Layer>& dragProxyLayer() const { return m_dragProxyLayer; }
  const std::shared_ptr<ShapeLayer>& marqueeLayer() const { return m_marqueeLayer; }
  const std::shared_ptr<Layer>& selectionChromeLayer() const { return m_selectionChromeLayer; }
  const std::shared_ptr<Layer>& textCardActionLayer() const { return m_textCardActionLayer; }

  // ---- Camera -------------------------------------------------------------------------------------
  // Moves the world content to the camera and repaints the background in the palette the defaults
  // ask for now, all as one change. A non-finite zoom or offset keeps the last camera.
  void applyCamera(double zoom, const QPointF& offset, const QSizeF& size);
  double lastZoom() const { return m_lastZoom; }
  QPointF lastOffset() const { return m_lastOffset; }
  CanvasAppearancePalette lastPalette() const { return m_lastPalette; }
  // The view point where world point p is drawn now, and back.
  QPointF viewPoint(const QPointF& worldPoint) const;
  // Uses the canvas state's camera, with its zoom clamped to 0.15…2 as pointer handling does.
  static QPointF worldPoint(const QPointF& viewPoint, const CanvasState& state);

  // Where the palette is read from; the application's settings when unset.
  void setDefaults(QSettings* defaults) { m_defaults = defaults; }

  // ---- Attachment ---------------------------------------------------------------------------------
  void setInteractionState(CanvasState* state);
  CanvasState* interactionState() const;
  // The card the keyboard stays on while no card is selected, until a card is selected or the keyboard leaves the
  // view: a side panel about the card, closed by its keys (which lets go of the card), gives the keyboard back to
  // the card here rather than to the canvas as a whole. Set before the selection is let go of.
  void keepKeyboardOnCard(std::optional<QUuid> card);
  std::optional<QUuid> keyboardRestingCard() const { return m_restingCard; }
  CanvasDisplayTick& planningDisplayTick() { return m_planningDisplayTick; }
  // Ends what the view is doing for its canvas state and lets the state go.
  void tearDownInteraction();

  void setCoverageProbe(CoverageProbe probe) { m_coverageProbe = std::move(probe); }
  // True when a higher interaction layer of the window owns this view point.
  bool isInteractionCovered(const QPointF& viewPoint) const;

  // ---- Pointer input ------------------------------------------------------------------------------
  // A zoom burst ends, and a scroll stops holding the canvas, this long after the latest event.
  static constexpr int kSettleMilliseconds = 150;
  // The settle timers; Qt's by default.
  void setScheduler(std::shared_ptr<SaveScheduler> scheduler);
  // Abandons the pointer session, drafts, planning drag, middle-button pan and ends an active stroke.
  void cancelActiveInteraction();
  // Applies the newest pending planning drag point; run on every display refresh of a planning drag.
  void flushPendingPlanningDrag();
  const std::optional<CanvasCAInteractionRouter::InteractionSession>& interactionSession() const {
    return m_interactionSession;
  }
  std::optional<QPointF> pendingPlanningDragScreenPoint() const { return m_pendingPlanningDragScreenPoint; }
  std::optional<QUuid> pressedTextStudioButtonCardID() const { return m_pressedTextStudioButtonCardID; }
  qint64 dragEventLogCounter() const { return m_dragEventLogCounter; }
  bool isMiddleMousePanning() const { return m_isMiddleMousePanning; }
  bool isScrollWheelCaptured() const { return m_isScrollWheelCaptured; }
  bool hasZoomSettlePending() const { return m_zoomSettleTimer != 0; }
  // A stroke pressure of the event kind: above 0 limited to 1, else 0.5 (mice report none).
  static double clampedPressure(double pressure);
  // The pressure a stroke point gets now: the tablet's while a tablet stroke runs, else 0.5.
  double currentStrokePressure() const;
  // True when the view point lies on the text area of the card being edited inline.
  static bool editingCardTextAreaContains(const QPointF& viewPoint, const CanvasState& state);

  // ---- Callbacks to the host (each skipped when unset) -----------------------------------------------
  std::function<void(bool active, bool acceptable, const QPointF& viewPoint,
                     const CanvasExternalFileDrop::Preview& preview)>
      onExternalFileDragChanged;
  std::function<void(const QList<QUrl>& urls, const QPointF& viewPoint)> onExternalFileDrop;
  std::function<void()> onLayout;
  // The view's rectangle in its window, top-left origin; once per distinct rectangle.
  std::function<void(const QRect& frame)> onFrameInWindowChange;
  std::function<void()> onInteractionVisualStateChange;
  std::function<void(const QUuid& cardID)> onOpenMediaInPlayback;
  std::function<void(const QUuid& cardID)> onOpenTextStudio;

  std::optional<QRect> lastReportedFrameInWindow() const { return m_lastReportedFrameInWindow; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void tabletEvent(QTabletEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void mouseDown(QMouseEvent* event, int clickCount);
  void handleSelectToolPress(QMouseEvent* event, const QPointF& point, int clickCount, CanvasState& state);
  void leftMouseDragged(QMouseEvent* event);
  void leftMouseUp(QMouseEvent* event);
  void mouseHover(QMouseEvent* event);
  void magnify(QNativeGestureEvent* event);
  void registerZoomEvent(CanvasState& state, double factor, const QPointF& viewPoint);
  void captureScrollWheel();
  void releaseScrollWheel();
  void stopPlanningDrag();
  void notifyInteractionVisualStateChange();
  SaveScheduler& scheduler();
  void buildLayerTree();
  void layoutLayers();
  void reportFrameInWindowIfChanged();
  void updateExternalFileDrag(QDropEvent* event);
  void endExternalFileDrag();
  void detachAccessibility();

  std::shared_ptr<CanvasMetalGridLayer> m_gridLayer;
  std::shared_ptr<Layer> m_contentLayer;
  std::shared_ptr<Layer> m_overlayLayer;
  std::shared_ptr<Layer> m_regionBoardsLayer;
  std::shared_ptr<Layer> m_cardsLayer;
  std::shared_ptr<Layer> m_generationLayer;
  std::shared_ptr<Layer> m_doodleLayer;
  std::shared_ptr<Layer> m_dragProxyLayer;
  std::shared_ptr<ShapeLayer> m_marqueeLayer;
  std::shared_ptr<Layer> m_selectionChromeLayer;
  std::shared_ptr<Layer> m_textCardActionLayer;
  double m_lastZoom = 1;
  QPointF m_lastOffset{0, 0};
  CanvasAppearancePalette m_lastPalette = CanvasAppearancePalette::studio;
  QPointer<CanvasState> m_interactionState;
  // The card selection assistive technology was last told of.
  QSet<QUuid> m_toldSelection;
  std::optional<QUuid> m_restingCard;
  CanvasDisplayTick m_planningDisplayTick;
  QSettings* m_defaults = nullptr;
  CoverageProbe m_coverageProbe;
  std::optional<QRect> m_lastReportedFrameInWindow;
  bool m_loggedNonFiniteCamera = false;

  std::optional<CanvasCAInteractionRouter::InteractionSession> m_interactionSession;
  qint64 m_dragEventLogCounter = 0;
  bool m_isMiddleMousePanning = false;
  QPointF m_lastMiddlePanPoint;
  bool m_isScrollWheelCaptured = false;
  std::uint64_t m_scrollCaptureTimer = 0;
  std::optional<QPointF> m_pendingPlanningDragScreenPoint;
  std::uint64_t m_zoomSettleTimer = 0;
  std::optional<QUuid> m_pressedTextStudioButtonCardID;
  // The pressure of the tablet stroke in progress; mouse events of a tablet carry none of their own.
  std::optional<double> m_tabletPressure;
  std::shared_ptr<SaveScheduler> m_scheduler;
};

}  // namespace vorn
