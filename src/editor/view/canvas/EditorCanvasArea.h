#pragma once

#include "inspector/pane/InspectorPaneView.h"

#include "design/foundation/EasedValue.h"
#include "design/foundation/PresenceTransition.h"
#include "editor/view/canvas/CanvasAreaRules.h"
#include "editor/view/canvas/EditorSideDocks.h"
#include "editor/view/rail/RailImportPanel.h"
#include "generation/SystemPromptsStore.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vorn {

class CanvasBoard;
class CanvasModeLayer;
class CanvasPerfHUD;
class CanvasPerfMonitor;
class CanvasSearchOverlay;
class CanvasZoomControlsBar;
class EditorCanvasArea;
class EditorState;
class FloatingLabRail;
class FloatingPreviewCardSession;
class FloatingPreviewFullscreenOverlay;
class InputSelectionBorder;
class InputSelectionChipRow;
class LeftDockController;
class MarkerSettingsLifecycleModifier;
class MovablePreviewPane;
class PlayerController;
class ProjectLoadStatusLayer;
class SaveScheduler;
struct LibraryItem;

// What the canvas section needs of the editor around it. Views of other subsystems come from factories; a
// factory left empty skips its piece (no empty card, no dock target). Every callback runs on the main thread.
struct EditorCanvasAreaServices {
  // Timed steps of the docks. None: logged, and the area times them with Qt timers, as it cannot run without.
  std::shared_ptr<SaveScheduler> scheduler;
  // The hardware profile's effects intensity (0…1); none: 1.
  std::function<double()> effectsIntensity;
  CanvasPerfMonitor* perfMonitor = nullptr;
  // The player session the movable preview pane and the full-screen preview share; none: neither is shown.
  FloatingPreviewCardSession* previewCardSession = nullptr;
  PlayerController* playerController = nullptr;
  // Room kept free at the bottom of the area.
  double bottomInset = 0;
  // The widget whose coordinates the preview pane reports its frame in; none: the window.
  QPointer<QWidget> overlaySpace;

  // The lab rail of the left dock; it reads the rail scale and the pointer from the area. The floating lab rail
  // wired to the editor is EditorCanvasArea::floatingLabRail(). None: the dock holds the search button alone.
  std::function<QWidget*(EditorCanvasArea& area, QWidget* parent)> labRail;
  // The generation panel of a draft, with the last draft seen as its fallback.
  std::function<QWidget*(const QUuid& draftID, const std::optional<QUuid>& fallbackDraftID, QWidget* parent)>
      generationPanel;
  // The voice recorder deck of the right side panel.
  std::function<QWidget*(QWidget* parent)> recorderPanel;
  // The Library panel; it calls back to add an item to the canvas and to close.
  std::function<QWidget*(std::function<void(const LibraryItem&)> onAddToCanvas, std::function<void()> onClose,
                         QWidget* parent)>
      libraryPanel;
  // What the inspector of the right side panel is built with: the unified context panel for one selected media
  // card, the inspector pane with its header otherwise. The area logs each one left empty when it is made.
  InspectorPaneFactories inspectorFactories;
  // Opens Text Studio for a text card.
  std::function<void(const QUuid& cardID)> openTextStudio;
  // The chip shown while a generation draft picks its inputs.
  std::function<QWidget*(std::function<void()> onCancel, std::function<void()> onConfirm, QWidget* parent)>
      inputSelectionChip;
  // The placeholder over the canvas while a generation draft is open.
  std::function<QWidget*(const QUuid& draftID, QWidget* parent)> generationPlaceholder;
  // The generation subsystem's open draft; the owner calls generationDraftDidChange() when it changes.
  std::function<std::optional<QUuid>()> activeGenerationDraftID;
  std::function<void(const QUuid& draftID)> cancelGenerationDraft;
  // Applies the picked cards to the draft.
  std::function<void()> confirmInputSelection;
  // The saved system prompts a refine or regenerate on the board matches; none: no prompt is matched.
  QPointer<SystemPromptsStore> systemPrompts;
  // The shell's timed right side panel transition, which answers through setRightSidePanelState(); none: the
  // panel follows the wanted target at once.
  std::function<void(const std::optional<EditorRightSidePanelTarget>& target)> showRightSidePanel;
  // The load recovery panel's "Back to Projects": the application's way out of the editor. With it the area shows
  // the project load's status (the loading card, the recovery panel); none: it shows neither.
  std::function<void()> closeProject;
};

// How the right side panel is shown right now.
struct EditorRightSidePanelState {
  std::optional<EditorRightSidePanelTarget> target;
  bool isVisible = false;
  EditorRightSidePanelExitMode exitMode = EditorRightSidePanelExitMode::slide;
  double reservedWidth = 0;  // the width the canvas chrome keeps free for the panel
  friend bool operator==(const EditorRightSidePanelState&, const EditorRightSidePanelState&) = default;
};

// The canvas section of the editor window: the canvas board and everything floating over it, back to front the
// left dock with the lab rail, the mode overlays (input selection, generation draft, recording), the right side
// panel, the movable preview pane, canvas search, the zoom bar, the performance read-out, the loading card or
// recovery panel and the full-screen preview. It follows the editor state and lays its pieces out from the size
// it is given. The editor view makes one per open editor.
class EditorCanvasArea : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kOverlayMargin = 12;
  static constexpr double kLeftDockWidth = 52;

  EditorCanvasArea(EditorState& state, EditorCanvasAreaServices services, QWidget* parent = nullptr);
  ~EditorCanvasArea() override;

  // The floating lab rail, wired to the area's editor, for `labRail`. `importPanel` is the file panel of its
  // importer (none: the application's QFileDialog). The area finds it again through labRail().
  static std::function<QWidget*(EditorCanvasArea& area, QWidget* parent)> floatingLabRail(
      RailImportPanelRunner importPanel = {});

  // What the area was made with.
  const EditorCanvasAreaServices& services() const { return m_services; }

  EditorState& editorState() const { return *m_state; }
  bool isActive() const { return m_isActive; }
  // Whether the canvas section is the active workspace section; the board runs its input only while it is.
  void setActive(bool active);
  // The owner's generation draft changed.
  void generationDraftDidChange();
  // A drag from the lab rail is armed: the board's empty-canvas hint shows its drop look.
  void setRailDragArmed(bool armed);

  CanvasAreaRules::Metrics metrics() const;
  double railScale() const;
  // Whether the rail and its search button are inert: an input selection runs or the project is read-only.
  bool isLeftDockDimmed() const;
  // The last pointer location over the area, none while the pointer is outside.
  const std::optional<QPointF>& canvasHoverLocation() const { return m_hoverLocation; }
  double stageWidth() const { return m_stageWidth; }

  std::optional<EditorRightSidePanelTarget> desiredRightSidePanelTarget() const;
  const EditorRightSidePanelState& rightSidePanelState() const { return m_panelState; }
  void setRightSidePanelState(const EditorRightSidePanelState& state);
  double inspectorPanelWidth() const;

  CanvasBoard* board() const { return m_board; }
  LeftDockController* leftDockController() const { return m_leftDock.get(); }
  QWidget* leftDock() const { return m_leftDockWidget; }
  // The floating lab rail the area made for its left dock, or null (another rail, or no rail shown).
  FloatingLabRail* labRail() const;
  QWidget* rightSidePanel() const { return m_rightPanel; }
  MovablePreviewPane* previewPane() const { return m_previewPane; }
  CanvasSearchOverlay* searchOverlay() const { return m_searchOverlay; }
  CanvasZoomControlsBar* zoomBar() const { return m_zoomBar; }
  CanvasPerfHUD* perfHUD() const { return m_perfHUD; }
  // The loading card or the recovery panel shown for the project load now; null when there is neither.
  QWidget* loadingOverlay() const;
  FloatingPreviewFullscreenOverlay* fullscreenOverlay() const { return m_fullscreenOverlay; }
  InputSelectionChipRow* inputSelectionRow() const { return m_inputSelectionRow; }
  CanvasModeLayer* generationLayer() const { return m_generationLayer; }
  CanvasModeLayer* recordingLayer() const { return m_recordingLayer; }

  // Re-reads the editor state; the area runs it on every change it observes.
  void refresh();

 Q_SIGNALS:
  void canvasHoverLocationChanged();
  void railScaleChanged();
  void desiredRightSidePanelTargetChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  std::optional<QUuid> activeDraftID() const;
  double effectsIntensity() const;
  // The editor motion's lengths (standard and faster) as the presence steps take them; 0 while off screen.
  int motionMilliseconds() const;
  int fastMotionMilliseconds() const;
  // Length of the panel's content swap for another subject.
  int panelContentSwapMilliseconds() const;
  EditorSideDocks::Availability availability() const;
  void observeState();
  void refreshLeftDock();
  // The left dock goes (at once when it has left already), and the rail with it.
  void dismissLeftDock();
  VornFoundation::PresenceTransition rightPanelTransition() const;
  void refreshModeOverlays();
  void synchroniseRightSidePanel();
  void rebuildRightSidePanel();
  void refreshPreviewPane();
  void refreshSearch();
  void refreshPerfHUD();
  void refreshLoading();
  void refreshFullscreen();
  void relayout();
  void restack();
  void setHoverLocation(const std::optional<QPointF>& location);
  QWidget* makePanelContent(const EditorRightSidePanelTarget& target);
  // The media card the inspector card shows in the unified context panel, or none.
  std::optional<QUuid> contextPanelCardID() const;
  FloatingLabRail* makeLabRail(QWidget* parent, RailImportPanelRunner importPanel);
  void runRequestedImporter();

  QPointer<EditorState> m_state;
  EditorCanvasAreaServices m_services;
  // The monitor may go before the area does.
  QPointer<CanvasPerfMonitor> m_perfMonitor;
  bool m_isActive = true;
  double m_stageWidth = 0;
  std::optional<QPointF> m_hoverLocation;
  double m_lastRailScale = 1;

  std::unique_ptr<LeftDockController> m_leftDock;
  MarkerSettingsLifecycleModifier* m_markerLifecycle = nullptr;
  CanvasBoard* m_board = nullptr;
  QWidget* m_leftDockWidget = nullptr;
  // Inside the dock: the rail and its search button, or the generation panel's card, which dim while inert.
  QWidget* m_leftDockContent = nullptr;
  VornFoundation::PresenceTransition m_leftDockTransition;
  QWidget* m_rail = nullptr;
  QPointer<FloatingLabRail> m_labRail;
  InputSelectionBorder* m_inputSelectionBorder = nullptr;
  InputSelectionChipRow* m_inputSelectionRow = nullptr;
  CanvasModeLayer* m_generationLayer = nullptr;
  std::optional<QUuid> m_generationLayerDraft;
  CanvasModeLayer* m_recordingLayer = nullptr;
  std::optional<EditorRightSidePanelTarget> m_lastDesiredTarget;
  bool m_hasSynchronisedPanel = false;
  EditorRightSidePanelState m_panelState;
  // The room kept at the trailing edge for the panel as the chrome there is laid out: it eases to the panel's.
  VornFoundation::EasedValue* m_reservedWidth = nullptr;
  // The camera's offset while it eases to a search result.
  VornFoundation::EasedValue* m_viewportEase = nullptr;
  QWidget* m_rightPanel = nullptr;
  std::optional<EditorRightSidePanelTarget> m_rightPanelTarget;
  bool m_rightPanelShowsSubject = false;
  std::optional<QUuid> m_rightPanelContextCardID;
  MovablePreviewPane* m_previewPane = nullptr;
  CanvasSearchOverlay* m_searchOverlay = nullptr;
  CanvasZoomControlsBar* m_zoomBar = nullptr;
  CanvasPerfHUD* m_perfHUD = nullptr;
  ProjectLoadStatusLayer* m_loadStatus = nullptr;
  FloatingPreviewFullscreenOverlay* m_fullscreenOverlay = nullptr;
  std::optional<QUuid> m_fullscreenCardID;
  QList<QPointer<QWidget>> m_stackedOverlays;
};

// The services left empty, by their member names (a nested one as "inspectorFactories.markerCard"), in declaration
// order; the layout values (the bottom inset, the overlay space) are not slots. A composition root that wires
// everything the canvas area can show lists none.
QStringList emptyEditorSlots(const EditorCanvasAreaServices& services);

}  // namespace vorn
