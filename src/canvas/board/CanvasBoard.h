#pragma once

#include "editor/CanvasState.h"
#include "platform/CanvasDisplayTick.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QCursor;
class QMouseEvent;
class QTimer;
class QWheelEvent;

namespace vorn {

class CanvasCARendererHost;
class CanvasZoomControlsBar;
class CanvasAlignmentOverlay;
class CanvasEmptyState;
class FileDropPlaceholder;

// The canvas area of an open project: the layer renderer with the canvas overlays stacked above it, one
// coordinate space (the screen space of the canvas state), and the input machinery that runs only while
// the board is active: the application-wide event monitors and the display tick that applies queued
// viewport motion once per refresh.
class CanvasBoard : public QWidget {
 public:
  struct Options {
    bool isActive = true;
    bool isLoadingProject = false;
    bool isCanvasHydrating = false;
    bool hasPendingDrafts = false;
    // A drag from the tool rail is armed: the empty-board hint shows its drop look.
    bool isRailDragArmed = false;
    // The board's own zoom bar in the bottom-right corner, clear of the trailing chrome.
    bool showsZoomControls = false;
    double trailingChromeInset = 0;
    std::function<void(const QList<QUrl>&, const QPointF&)> onFileDrop;
    std::function<void(const QUuid&)> onOpenMediaInPlayback;
    std::function<void(const QUuid&)> onOpenTextStudio;
  };

  CanvasBoard(CanvasState& state, Options options, QWidget* parent = nullptr);
  ~CanvasBoard() override;

  CanvasState& canvasState() const { return *m_state; }
  CanvasCARendererHost* rendererHost() const { return m_host; }
  CanvasZoomControlsBar* zoomControls() const { return m_zoomControls; }
  CanvasAlignmentOverlay* alignmentOverlay() const { return m_alignmentOverlay; }
  // The hint shows while nothing is loading and the canvas has no card, board, arrow or pending draft.
  CanvasEmptyState* emptyState() const { return m_emptyState; }
  // Shown, centred on the pointer, while files from outside are dragged over the canvas.
  FileDropPlaceholder* fileDropPlaceholder() const { return m_fileDropPlaceholder; }
  void setLoadingProject(bool loading);
  void setPendingDrafts(bool pending);
  void setRailDragArmed(bool armed);

  bool isActive() const { return m_options.isActive; }
  // Turning active on starts the monitors and the tick (once the board is shown); off stops them.
  void setActive(bool active);

  bool areEventMonitorsInstalled() const { return m_monitorsInstalled; }
  // True from a scroll the canvas took until 0.15 s after the last one: the sequence stays on the
  // canvas even when the pointer passes over an inner scroller.
  bool isScrollCaptured() const { return m_scrollCaptured; }
  bool isMiddleMousePanning() const { return m_isMiddleMousePanning; }
  CanvasDisplayTick& displayTick() { return m_displayTick; }

  // Screen rectangles of the chrome over the canvas, computed afresh at every call; input there belongs
  // to the chrome.
  QList<QRectF> chromeExclusionRects() const;

  // Opens a media card in the program monitor, or previews it on the canvas when the editor took no
  // such action.
  void openMediaInPlayback(const QUuid& cardID);

  // Ends a marquee in progress without selecting; the selection stays as the marquee's start left it.
  void cancelMarquee();

  // Whether a background press at the screen point belongs to something else: a manipulation in
  // progress, the chrome, a card or a planning mark.
  bool shouldSuppressBackgroundGesture(const QPointF& at, const QList<QRectF>& exclusionRects) const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The background gesture: presses the render view leaves alone (empty canvas) arrive here.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void activateCanvas();
  void deactivateCanvas();
  void installEventMonitors();
  void removeEventMonitors();
  void handleToolChange(CanvasState::CanvasTool tool);
  void reportWindowFrame();
  std::optional<QPointF> cursorPointInCanvas() const;
  void placeZoomControls();
  void refreshEmptyState();
  // Pointer events of the board's window, seen once at the window before any widget.
  bool handleWheel(QWheelEvent* event);
  bool handleMiddleMouse(QMouseEvent* event);
  bool isEventBlockedByOverlay(const QPointF& windowPoint) const;
  // Keeps the pointer's canvas point, the hover state and the cursor current; never takes the event.
  void handleMouseMoved(QMouseEvent* event);
  void clearHover();
  void setBoardCursor(const QCursor& cursor);
  // The canvas point of a window point when the event is the canvas's to take.
  std::optional<QPointF> canvasPointIfOnCanvas(const QPointF& windowPoint) const;
  void captureScroll();
  void releaseScrollCapture();
  void markZoomingAndScheduleSettle();
  bool backgroundGestureCancels(const QPointF& start) const;
  void endBackgroundGesture();

  QPointer<CanvasState> m_state;
  Options m_options;
  CanvasCARendererHost* m_host = nullptr;
  CanvasEmptyState* m_emptyState = nullptr;
  FileDropPlaceholder* m_fileDropPlaceholder = nullptr;
  CanvasAlignmentOverlay* m_alignmentOverlay = nullptr;
  CanvasZoomControlsBar* m_zoomControls = nullptr;
  CanvasDisplayTick m_displayTick;
  bool m_monitorsInstalled = false;
  bool m_scrollCaptured = false;
  bool m_isMiddleMousePanning = false;
  // A region-board resize cursor is showing; leaving the handle puts the arrow back once.
  bool m_isResizeCursorActive = false;
  QPointF m_lastMiddlePoint;
  QTimer* m_scrollCaptureTimer = nullptr;
  QTimer* m_zoomSettleTimer = nullptr;
  bool m_didFirstShow = false;
  std::optional<QPointF> m_backgroundPressStart;
  bool m_suppressesCurrentBackgroundGesture = false;
  std::optional<QPointF> m_marqueeOrigin;
  std::optional<QList<QUuid>> m_marqueeInputBaseline;
  std::optional<QSet<QUuid>> m_marqueeSelectionBaseline;
};

}  // namespace vorn
