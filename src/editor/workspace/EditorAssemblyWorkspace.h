#pragma once

#include "editor/workspace/EditorViewerSurface.h"
#include "inspector/pane/InspectorPaneView.h"
#include "model/ProjectResolution.h"

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace vorn {

class EditorState;
class EditorTrackRowServices;
class EditorWorkspaceInspectorPane;
class FloatingPreviewCardSession;
class LibraryService;
class PaneDivider;
class PlayerController;
class ProgramGizmoController;
class ProgramGizmoLayer;
class ProgramMonitorColorPick;
class ProgramMonitorControlBar;
class TimelineBarServices;
class TimelineView;

// What the assembly workspace needs of the editor view that places it. Only the card session is required.
struct EditorAssemblyWorkspaceServices {
  // The editor's one card session (shared with the floating preview); handed to the viewer surface.
  FloatingPreviewCardSession* cardSession = nullptr;
  // The editor's timeline player, shown by the viewer surface; none shows "Building preview…".
  PlayerController* playerController = nullptr;
  // Where the live timeline frame is registered for the frame path; may be absent.
  std::shared_ptr<VornFoundation::LivePreviewLayerHost> livePreviewHost;
  // Receives the program monitor's pixel width for the preview frame service; may be absent.
  EditorViewerSurface::WidthReporter reportSurfaceWidth;
  // The timeline's bars and keyboard commands are added when given.
  TimelineBarServices* timelineBarServices = nullptr;
  // The blocks of the inspector column's pane that other areas build.
  InspectorPaneFactories inspectorFactories;
  // The media browser column; none leaves the left column empty until setLeftColumn() gives one.
  std::function<QWidget*(EditorState&, bool presentsEmptyContent, QWidget* parent)> makeLeftColumn;
  // The Library a timeline drop finds its items in; none: the process's Library.
  LibraryService* library = nullptr;
};

// The editor section's assembly layout: the media browser column (288) on the left, the program monitor in the
// middle (its control bar above the picture, the gizmo over it once the picture's rectangle is known), the
// inspector column (360) on the right with hairline separators, and the timeline below behind a draggable divider.
// The columns and the timeline follow the editor's show flags. The timeline's stored height starts at 280 and is
// clamped to [150, M(H)] with M(H) = max(150, min(H − 250, 0.62 H)); the clamp overwrites the stored value.
// The timeline places dropped media in the editor, shows the editor's voice-over take and follows its Show Rulers
// flag; the picture takes the inspector's chroma-key colour pick. Main thread.
class EditorAssemblyWorkspace : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kLeftColumnWidth = 288;
  static constexpr double kInspectorColumnWidth = 360;
  // The timeline opens tall enough for four lanes of the tallest default height (69, a video or a
  // text lane at the default track height) under its bars: the top bar (36), the ruler (22), the
  // horizontal scroll bar (18) and the bottom bar (44). At 280 a caption lane left only a sliver of
  // the first video lane and no audio lane at all.
  static constexpr double kInitialTimelineLanes = 4;
  static constexpr double kInitialTimelineHeight = 36 + 22 + kInitialTimelineLanes * 69 + 18 + 44;
  static constexpr double kMinimumTimelineHeight = 150;

  EditorAssemblyWorkspace(EditorState& state, EditorAssemblyWorkspaceServices services, bool isActive,
                          bool presentsEmptyTimeline, bool presentsEmptyLeftPanel, QWidget* parent = nullptr);
  ~EditorAssemblyWorkspace() override;

  // The largest timeline height a workspace `height` points high allows.
  static double maximumTimelineHeight(double height);
  // The height shown for a stored height in a workspace `height` points high.
  static double displayedTimelineHeight(double stored, double height);
  // "16:9 · 1920×1080".
  static QString gizmoFrameLabel(const ProjectResolution& resolution);

  void setActive(bool active);
  bool isActive() const { return m_isActive; }
  // The media browser column; replaces (and deletes) the previous one. None leaves the column empty.
  void setLeftColumn(QWidget* column);
  QWidget* leftColumn() const { return m_leftColumn; }

  double timelineHeight() const { return m_timelineHeight; }
  const std::optional<QRectF>& programFittedRect() const { return m_programFittedRect; }
  ProgramGizmoController& gizmoController() const { return *m_gizmoController; }

  QWidget* leftColumnHost() const { return m_leftHost; }
  QWidget* leftSeparator() const { return m_leftSeparator; }
  QWidget* programMonitor() const { return m_monitor; }
  ProgramMonitorControlBar* controlBar() const { return m_controlBar; }
  QWidget* pictureArea() const { return m_pictureArea; }
  EditorViewerSurface* viewerSurface() const { return m_viewer; }
  ProgramGizmoLayer* gizmoLayer() const { return m_gizmo; }
  // Takes the chroma-key colour pick into the picture.
  ProgramMonitorColorPick* colorPick() const { return m_colorPick; }
  QWidget* inspectorSeparator() const { return m_inspectorSeparator; }
  QWidget* inspectorColumn() const { return m_inspectorColumn; }
  EditorWorkspaceInspectorPane* inspectorPane() const { return m_inspectorPane; }
  PaneDivider* timelineDivider() const { return m_divider; }
  QWidget* timelineRegion() const { return m_timelineRegion; }
  TimelineView* timelineView() const { return m_timelineView; }

  // Re-reads the editor's flags, solo selection and frame inputs.
  void refresh();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void setTimelineHeight(double height);
  void clampTimelineHeight();
  void applyTimelineHeight();
  void updateViewer();
  void setProgramFittedRect(const std::optional<QRectF>& rect);
  void layoutPictureArea();

  QPointer<EditorState> m_state;
  EditorAssemblyWorkspaceServices m_services;
  bool m_isActive;
  bool m_presentsEmptyTimeline;
  bool m_presentsEmptyLeftPanel;
  double m_timelineHeight = kInitialTimelineHeight;
  std::unique_ptr<ProgramGizmoController> m_gizmoController;
  std::optional<QRectF> m_programFittedRect;
  std::unique_ptr<EditorTrackRowServices> m_trackRows;

  QHBoxLayout* m_row = nullptr;
  QWidget* m_leftHost = nullptr;
  QWidget* m_leftColumn = nullptr;
  QWidget* m_leftSeparator = nullptr;
  QWidget* m_monitor = nullptr;
  ProgramMonitorControlBar* m_controlBar = nullptr;
  QWidget* m_pictureArea = nullptr;
  EditorViewerSurface* m_viewer = nullptr;
  ProgramGizmoLayer* m_gizmo = nullptr;
  ProgramMonitorColorPick* m_colorPick = nullptr;
  QWidget* m_inspectorSeparator = nullptr;
  QWidget* m_inspectorColumn = nullptr;
  EditorWorkspaceInspectorPane* m_inspectorPane = nullptr;
  PaneDivider* m_divider = nullptr;
  QWidget* m_timelineRegion = nullptr;
  QWidget* m_timelineHost = nullptr;
  TimelineView* m_timelineView = nullptr;
  bool m_refreshPending = false;
};

}  // namespace vorn
