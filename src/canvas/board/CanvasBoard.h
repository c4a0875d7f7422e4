#pragma once

#include "editor/CanvasState.h"
#include "model/Asset.h"
#include "platform/CanvasDisplayTick.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QContextMenuEvent;
class QCursor;
class QMenu;
class QMouseEvent;
class QTimer;
class QWheelEvent;

namespace vorn {

class CanvasCARendererHost;
class CanvasKeyMonitor;
class CanvasPerfHUD;
class CanvasPerfMonitor;
class CanvasPlanningOverlay;
class CanvasZoomControlsBar;
class EditorState;
class HardwareProfile;
class ImageThumbnailCache;
class WaveformCache;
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
    // Resolve an asset to its file and to its record: the cards' faces draw their media through them, and a card
    // copied to the clipboard carries its file.
    std::function<std::optional<QUrl>(const QUuid&)> assetURLResolver;
    std::function<std::optional<Asset>(const QUuid&)> assetResolver;
    // The editor's waveform envelopes, drawn by audio and music cards.
    std::shared_ptr<WaveformCache> waveformCache;
    // Whether pasting is allowed at all right now; unset allows it.
    std::function<bool()> isCanvasPasteEnabled;
    std::function<void(const QUuid&)> onCardRetry;
    // The context menus' actions; a row whose action is unset does nothing when chosen.
    std::function<void(const QUuid&)> onContextRetry;
    std::function<void(const QUuid&)> onContextRefine;
    std::function<void(const QUuid&)> onContextContinueShot;
    std::function<bool(const QUuid&)> canContextContinueShot;
    bool isGenerationPanelOpen = false;
    std::function<void(const QUuid&, CardKind)> onContextAttachTo;
    // A new generation of the kind (a sticky note for stickyNote) at a point in canvas coordinates.
    std::function<void(CardKind, const QPointF&)> onContextNewGenerationAt;
    std::function<bool(const QUuid&)> canContextSaveGeneratedToLibrary;
    std::function<void(const QUuid&)> onContextSaveGeneratedToLibrary;
    std::function<void(const QUuid&)> onContextExportCard;
    // The timeline drag's keyboard equivalent: the card's menu row and the "E" key on a selected card.
    std::function<bool(const QUuid&)> canContextPlaceOnTimeline;
    std::function<void(const QUuid&)> onContextPlaceOnTimeline;
    // The editor's performance monitor; without one the board keeps its own.
    CanvasPerfMonitor* perfMonitor = nullptr;
    // The machine the board's motion and its cards' quality scale by, and the cache the image cards decode
    // through; none: the process's.
    HardwareProfile* hardwareProfile = nullptr;
    ImageThumbnailCache* imageThumbnails = nullptr;
    bool showsPerfHUD = false;
    // The editor whose Delete key and shortcuts the board's key monitor serves while the board is active;
    // without one no key monitor runs.
    EditorState* editor = nullptr;
  };

  CanvasBoard(CanvasState& state, Options options, QWidget* parent = nullptr);
  ~CanvasBoard() override;

  // The card menu's row that places the card on the timeline at the playhead, and its key on a selected card.
  static QString placeOnTimelineTitle() { return QStringLiteral("Add to Timeline"); }
  static constexpr Qt::Key kPlaceOnTimelineKey = Qt::Key_E;

  CanvasState& canvasState() const { return *m_state; }
  CanvasCARendererHost* rendererHost() const { return m_host; }
  CanvasZoomControlsBar* zoomControls() const { return m_zoomControls; }
  CanvasAlignmentOverlay* alignmentOverlay() const { return m_alignmentOverlay; }
  // Board titles, handles, arrows and the halo, above the renderer; it places the title editor too.
  CanvasPlanningOverlay* planningOverlay() const { return m_planningOverlay; }
  // The hint shows while nothing is loading and the canvas has no card, board, arrow or pending draft.
  CanvasEmptyState* emptyState() const { return m_emptyState; }
  // Shown, centred on the pointer, while files from outside are dragged over the canvas.
  FileDropPlaceholder* fileDropPlaceholder() const { return m_fileDropPlaceholder; }
  void setLoadingProject(bool loading);
  void setPendingDrafts(bool pending);
  void setRailDragArmed(bool armed);
  const Options& options() const { return m_options; }
  void setGenerationPanelOpen(bool open) { m_options.isGenerationPanelOpen = open; }

  // The given performance monitor, else the board's own.
  CanvasPerfMonitor& perfMonitor() const;
  // The monitor's panel in the bottom-right corner, shown while the HUD is allowed and the monitor is on.
  CanvasPerfHUD* perfHUD() const { return m_perfHUD; }
  void setShowsPerfHUD(bool shows);
  // The Delete key and shortcut routing of the editor window while the board is active with an editor.
  CanvasKeyMonitor* keyMonitor() const { return m_keyMonitor.get(); }

  // The context menu for the canvas point under `cursorScreenPoint`, built from the state right now: the
  // menu of the topmost card there, else the menu of the empty canvas. The caller owns the menu.
  QMenu* buildContextMenu(QWidget* parent = nullptr);
  QMenu* cardContextMenu(const CanvasCard& card, QWidget* parent = nullptr);
  QMenu* backgroundContextMenu(QWidget* parent = nullptr);
  // "Video Generation" and so on; empty for a sticky note.
  static QString generationTitle(CardKind kind);
  // Pastes clipboard cards at the pointer, or hands pastable media files to `onFileDrop`; false when
  // nothing was pasted or handed on.
  bool pasteFromGeneralPasteboard();
  // Whether the paste command and the menu's Paste row are offered: pasting is enabled and the clipboard
  // holds something pastable (the clipboard is read only when pasting is enabled).
  bool canPasteFromGeneralPasteboard() const;
  // Tidies the canvas up, the cards easing to their new places over tidyUpDuration().
  void tidyUpAnimated();
  // Seconds of the tidy-up ease at an effects intensity: 0.22 scaled, never under 0.05, practically
  // instant without effects.
  static double tidyUpDuration(double effectsIntensity);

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
  // to the chrome. The title editor of a board being renamed counts while it stands on the canvas.
  QList<QRectF> chromeExclusionRects() const;

  // Opens a media card in the program monitor, or previews it on the canvas when the editor took no
  // such action.
  void openMediaInPlayback(const QUuid& cardID);

  // ---- Keyboard ----------------------------------------------------------------------------------
  // While the canvas has the keyboard focus (Tab reaches it) the arrows move the selection to the nearest card in
  // their direction (the first card when none is selected), Return opens the selected card as a double click does,
  // and the context-menu key or Shift+F10 opens the selected card's menu.
  enum class KeyboardDirection { left, right, up, down };
  bool hasKeyboardFocus() const;
  // The card the arrow moves to from the selection; nothing when no card lies that way.
  std::optional<QUuid> keyboardTarget(KeyboardDirection direction) const;
  void moveKeyboardSelection(KeyboardDirection direction);
  bool openSelectedCard();
  // Opens the one selected card's menu at the card; the menu while it is open.
  QMenu* openSelectedCardMenu();
  QMenu* openMenu() const;
  // The ring drawn around the canvas while it has the keyboard focus the keyboard brought.
  QWidget* keyboardFocusRing() const { return m_focusRing; }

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
  void changeEvent(QEvent* event) override;
  // The background gesture: presses the render view leaves alone (empty canvas) arrive here.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void attachCommands();
  void attachKeyboardCommands();
  void detachKeyboardFocusWatcher();
  void refreshKeyboardFocusRing();
  void popUpMenu(QMenu* menu, const QPoint& globalPos);
  // Hands the card views below the board its perf monitor and card actions, over what it inherits.
  void publishEnvironment();
  void refreshPerfHUD();
  // While the performance monitor is on: one board body per change of what the board shows, and the gesture
  // under way ("zoom", "pan" or "idle").
  void countBodyForPerf();
  void reportInteractionToPerf();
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
  CanvasPlanningOverlay* m_planningOverlay = nullptr;
  CanvasEmptyState* m_emptyState = nullptr;
  FileDropPlaceholder* m_fileDropPlaceholder = nullptr;
  CanvasAlignmentOverlay* m_alignmentOverlay = nullptr;
  CanvasZoomControlsBar* m_zoomControls = nullptr;
  CanvasPerfHUD* m_perfHUD = nullptr;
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
  std::unique_ptr<CanvasPerfMonitor> m_localPerfMonitor;
  std::unique_ptr<CanvasKeyMonitor> m_keyMonitor;
  QPointer<QMenu> m_openMenu;
  QPointer<QMenu> m_lastMenu;  // the menu opened last, kept once closed until the next opens
  QWidget* m_focusRing = nullptr;
  // Watches the render view's focus for the ring; removed before the board's own destruction begins, since the
  // children's tear-down moves the focus and would call back into a half-destroyed board.
  QObject* m_focusWatcher = nullptr;
  bool m_focusFromKeyboard = false;
};

}  // namespace vorn
