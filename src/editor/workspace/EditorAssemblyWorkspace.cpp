/*
 * Builds the editing layout, with the left column, program monitor and inspector in a row above a
 * resizable timeline, and keeps it in step with the editor state. State changes are gathered into
 * one queued refresh, which sets the visibility of the panes and hands the viewer a fresh set of
 * inputs. The viewer answers with the rectangle its picture occupies, and that decides whether the
 * gizmo layer exists. The timeline height is a single stored value that the divider changes and
 * the window size limits. The destructor has to take down the views before the services they use.
 */
#include "editor/workspace/EditorAssemblyWorkspace.h"

#include "design/tokens/Palette.h"
#include "editor/CanvasState.h"
#include "editor/EditorInterfaceFlags.h"
#include "editor/EditorPlayback.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"
#include "editor/workspace/PaneDivider.h"
#include "editor/workspace/ProgramMonitorColorPick.h"
#include "editor/workspace/WorkspaceInspectorColumn.h"
#include "model/ProjectResolution.h"
#include "timeline/bars/TimelineBarServices.h"
#include "timeline/bars/TimelineCommands.h"
#include "timeline/bars/TimelineToolbar.h"
#include "timeline/monitor/PlayerController.h"
#include "timeline/monitor/ProgramGizmo.h"
#include "timeline/monitor/ProgramMonitorControlBar.h"
#include "timeline/panel/TimelineDropDelegate.h"
#include "timeline/panel/TimelineView.h"
#include "timeline/tracks/TrackRowServices.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorn {

namespace {

// A hairline between the columns: 0.5 points of the separator colour, taking no clicks.
class WorkspaceColumnSeparator final : public QWidget {
 public:
  // The widget is 1 wide because widget widths are whole numbers; the painting covers only half of
  // that.
  explicit WorkspaceColumnSeparator(QWidget* parent) : QWidget(parent) {
    setFixedWidth(1);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(QRectF(0, 0, 0.5, height()), Palette::withOpacity(Palette::border(), 0.34));
  }
};

// A plain area of one ground colour that tells its owner when it resizes.
class WorkspaceArea final : public QWidget {
 public:
  WorkspaceArea(QColor ground, QWidget* parent) : QWidget(parent), m_ground(std::move(ground)) {}
  std::function<void()> onResize;

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_ground); }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // The hook runs after the base handler, when the area already has its new size, so the owner
    // can read rect() directly.
    if (onResize) onResize();
  }

 private:
  QColor m_ground;
};

}  // namespace

EditorAssemblyWorkspace::EditorAssemblyWorkspace(EditorState& state, EditorAssemblyWorkspaceServices services,
                                                 bool isActive, bool presentsEmptyTimeline, bool presentsEmptyLeftPanel,
                                                 QWidget* parent)
    : QWidget(parent),
      m_state(&state),
      m_services(std::move(services)),
      m_isActive(isActive),
      m_presentsEmptyTimeline(presentsEmptyTimeline),
      m_presentsEmptyLeftPanel(presentsEmptyLeftPanel),
      m_gizmoController(std::make_unique<ProgramGizmoController>()),
      m_trackRows(std::make_unique<EditorTrackRowServices>(state)) {
  // The session is required: it is dereferenced below to build the viewer, whereas the column
  // factory, bar services and player controller are each tested before use.
  Q_ASSERT(m_services.cardSession);
  setObjectName(QStringLiteral("editor.workspace.assembly"));
  setAccessibleName(tr("Editor workspace"));

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  m_row = new QHBoxLayout();
  m_row->setContentsMargins(0, 0, 0, 0);
  m_row->setSpacing(0);
  // The stretch of 1 gives the row the height that the timeline region leaves over.
  root->addLayout(m_row, 1);

  // Left: the media browser column.
  m_leftHost = new QWidget(this);
  m_leftHost->setObjectName(QStringLiteral("editor.workspace.leftColumn"));
  m_leftHost->setFixedWidth(static_cast<int>(kLeftColumnWidth));
  auto* leftLayout = new QVBoxLayout(m_leftHost);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  m_row->addWidget(m_leftHost);
  m_leftSeparator = new WorkspaceColumnSeparator(this);
  m_row->addWidget(m_leftSeparator);
  // The factory is given no parent; setLeftColumn puts the finished column into its host.
  if (m_services.makeLeftColumn) setLeftColumn(m_services.makeLeftColumn(state, m_presentsEmptyLeftPanel, nullptr));

  // Middle: the program monitor.
  m_monitor = new QWidget(this);
  m_monitor->setObjectName(QStringLiteral("editor.workspace.programMonitor"));
  m_monitor->setAccessibleName(tr("Program monitor"));
  auto* monitorLayout = new QVBoxLayout(m_monitor);
  monitorLayout->setContentsMargins(0, 0, 0, 0);
  monitorLayout->setSpacing(0);
  // The control bar and the gizmo layer are given the same controller, which this workspace owns.
  m_controlBar = new ProgramMonitorControlBar(state, *m_gizmoController, std::nullopt, m_monitor);
  monitorLayout->addWidget(m_controlBar);
  auto* picture = new WorkspaceArea(Palette::backgroundDeep(), m_monitor);
  picture->setObjectName(QStringLiteral("editor.programMonitor.gizmoSpace"));
  // The viewer and the gizmo lie over each other in the picture area without a layout, so they
  // have to be placed by hand on each resize.
  picture->onResize = [this] { layoutPictureArea(); };
  m_pictureArea = picture;
  monitorLayout->addWidget(m_pictureArea, 1);
  m_viewer = new EditorViewerSurface(*m_services.cardSession, m_services.livePreviewHost, m_services.reportSurfaceWidth,
                                     m_pictureArea);
  // The gizmo follows the viewer through this signal: a rectangle creates or moves it, and an
  // absent one removes it.
  connect(m_viewer, &EditorViewerSurface::fittedRectChanged, this,
          [this](std::optional<QRectF> rect) { setProgramFittedRect(rect); });
  m_colorPick = new ProgramMonitorColorPick(state, *m_viewer, this);
  m_row->addWidget(m_monitor, 1);

  // Right: the inspector column.
  m_inspectorSeparator = new WorkspaceColumnSeparator(this);
  m_row->addWidget(m_inspectorSeparator);
  m_inspectorColumn = new QWidget(this);
  m_inspectorColumn->setObjectName(QStringLiteral("editor.workspace.inspector"));
  m_inspectorColumn->setFixedWidth(static_cast<int>(kInspectorColumnWidth));
  auto* inspectorLayout = new QVBoxLayout(m_inspectorColumn);
  inspectorLayout->setContentsMargins(0, 0, 0, 0);
  // Made for the section showing: a content built for a workspace that is not would go again at once, after its
  // parts told a screen reader their names.
  m_inspectorPane =
      new EditorWorkspaceInspectorPane(state, m_services.inspectorFactories, m_inspectorColumn, m_isActive);
  inspectorLayout->addWidget(m_inspectorPane);
  m_row->addWidget(m_inspectorColumn);

  // Below: the divider and the timeline.
  m_timelineRegion = new QWidget(this);
  auto* timelineLayout = new QVBoxLayout(m_timelineRegion);
  timelineLayout->setContentsMargins(0, 0, 0, 0);
  timelineLayout->setSpacing(0);
  // The divider holds no height of its own here: it reads m_timelineHeight and writes through
  // setTimelineHeight. The upper bound given now comes from the height during construction;
  // clampTimelineHeight replaces it once the workspace has a real size.
  m_divider =
      new PaneDivider(PaneDivider::Axis::horizontal,
                      VornFoundation::Binding<double>([this] { return m_timelineHeight; },
                                                      [this](const double& value) { setTimelineHeight(value); }),
                      kMinimumTimelineHeight, maximumTimelineHeight(height()), true, m_timelineRegion);
  timelineLayout->addWidget(m_divider);
  // The timeline's accessibility container; the panel keeps its own name inside it.
  m_timelineHost = new QWidget(m_timelineRegion);
  m_timelineHost->setObjectName(QStringLiteral("editor.workspace.timeline"));
  m_timelineHost->setAccessibleName(tr("Timeline"));
  auto* hostLayout = new QVBoxLayout(m_timelineHost);
  hostLayout->setContentsMargins(0, 0, 0, 0);
  m_timelineView =
      new TimelineView(state.timelineState(), *m_trackRows, m_isActive, m_presentsEmptyTimeline, m_timelineHost);
  // Media dropped on the timeline goes to this editor; a take recorded from its bar shows its heads-up panel.
  m_timelineView->dropDelegate()->setServices(TimelineDropServices::forEditor(state, m_services.library));
  m_timelineView->setVoiceOverSession(&state.voiceOverSession());
  m_timelineView->setHardwareProfile(state.hardwareProfile());
  // Without bar services the timeline gets neither its toolbar nor its commands.
  if (m_services.timelineBarServices) {
    new TimelineToolbar(*m_timelineView, m_services.timelineBarServices);
    TimelineCommands::attach(*m_timelineView, m_services.timelineBarServices);
  }
  hostLayout->addWidget(m_timelineView);
  timelineLayout->addWidget(m_timelineHost);
  // Added without stretch, so the region keeps the height fixed by applyTimelineHeight and the row
  // above absorbs window resizing.
  root->addWidget(m_timelineRegion);

  // One user action can raise several of the signals below. The first queues a refresh and sets
  // the flag, the rest return at once, so a burst costs one refresh after control is back in the
  // event loop.
  const auto schedule = [this] {
    if (m_refreshPending) return;
    m_refreshPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          // Cleared before refreshing, so a change raised during refresh() queues another pass
          // instead of being lost.
          m_refreshPending = false;
          refresh();
        },
        Qt::QueuedConnection);
  };
  connect(&state.interfaceFlags(), &EditorInterfaceFlags::interfaceFlagsChanged, this, schedule);
  // The timeline's ruler band follows the editor's Show Rulers flag.
  const auto followRulers = [this] {
    if (m_state) m_state->timelineState().layout().setShowRulers(m_state->interfaceFlags().showTimelineRulers());
  };
  // Called once by hand, since the signal reports only later changes.
  followRulers();
  // This runs directly on the signal, apart from the queued refresh, so the ruler setting is
  // passed on without waiting for the event loop.
  connect(&state.interfaceFlags(), &EditorInterfaceFlags::interfaceFlagsChanged, this, followRulers);
  connect(&state.playback(), &EditorPlayback::programSoloMediaChanged, this, schedule);
  connect(&state, &EditorState::selectedLibraryItemChanged, this, schedule);
  connect(&state.playback(), &EditorPlayback::livePreviewFrameChanged, this, schedule);
  connect(&state.playback(), &EditorPlayback::isPlayheadInVideoGapChanged, this, schedule);
  connect(&state.playback(), &EditorPlayback::isPlayheadOnMissingMediaChanged, this, schedule);
  connect(&state, &EditorState::fullProjectChanged, this, schedule);
  connect(&state.canvasState(), &CanvasState::cardsChanged, this, schedule);
  if (m_services.playerController) {
    connect(m_services.playerController, &PlayerController::isReadyChanged, this, schedule);
  }
  // The first fill is direct, so the panes and the viewer match the state before the constructor
  // returns.
  refresh();
}

EditorAssemblyWorkspace::~EditorAssemblyWorkspace() {
  // The views go before the services they hold on to (the track rows, the gizmo controller).
  delete m_timelineRegion;
  delete m_monitor;
}

double EditorAssemblyWorkspace::maximumTimelineHeight(double height) {
  // The smaller limit wins: a height of 1000 allows min(750, 620) = 620, and a height of 600
  // allows min(350, 372) = 350. In a very low window both can fall under the minimum height, which
  // then takes over.
  return std::max(kMinimumTimelineHeight, std::min(height - 238 - 12, 0.62 * height));
}

double EditorAssemblyWorkspace::displayedTimelineHeight(double stored, double height) {
  // The maximum is never below the minimum height, so the order of the two clamps cannot push the
  // result under that minimum.
  return std::min(maximumTimelineHeight(height), std::max(stored, kMinimumTimelineHeight));
}

QString EditorAssemblyWorkspace::gizmoFrameLabel(const ProjectResolution& resolution) {
  return QStringLiteral("%1 \u00B7 %2\u00D7%3")
      .arg(aspectRatioLabel(resolution.width, resolution.height))
      .arg(resolution.width)
      .arg(resolution.height);
}

void EditorAssemblyWorkspace::setActive(bool active) {
  // The viewer is not told; only the timeline and the inspector content depend on being active.
  m_isActive = active;
  m_timelineView->setActive(active);
  m_inspectorPane->setActive(active);
}

void EditorAssemblyWorkspace::setLeftColumn(QWidget* column) {
  // Passing the current column again must stop here, or the next line would delete the widget
  // about to be installed.
  if (column == m_leftColumn) return;
  // The workspace owns the column, so the old one goes as soon as another replaces it. A null
  // column just leaves the host empty.
  delete m_leftColumn;
  m_leftColumn = column;
  if (column) {
    column->setParent(m_leftHost);
    m_leftHost->layout()->addWidget(column);
    // A widget is hidden when it gets a new parent, so it has to be shown explicitly.
    column->show();
  }
}

void EditorAssemblyWorkspace::refresh() {
  if (!m_state) return;
  const bool left = m_state->interfaceFlags().showLeftRail();
  // Each separator follows its column, so a hidden column leaves no stray line at the edge of the
  // monitor.
  m_leftHost->setVisible(left);
  m_leftSeparator->setVisible(left);
  const bool inspector = m_state->interfaceFlags().showInspector();
  m_inspectorSeparator->setVisible(inspector);
  m_inspectorColumn->setVisible(inspector);
  m_timelineRegion->setVisible(m_state->interfaceFlags().showTimeline());
  updateViewer();
  // The layer exists only while the viewer reports a picture rectangle. The label is set again
  // because the project's resolution may have changed.
  if (m_gizmo) m_gizmo->setFrameLabel(gizmoFrameLabel(m_state->fullProject().resolution));
}

void EditorAssemblyWorkspace::updateViewer() {
  // The inputs are built from scratch each time, so a card from an earlier solo cannot linger.
  EditorViewerSurface::Inputs inputs;
  inputs.playerController = m_services.playerController;
  inputs.livePreviewFrame = m_state->playback().livePreviewFrame();
  inputs.projectResolution = m_state->fullProject().resolution;
  inputs.isInGap = m_state->playback().isPlayheadInVideoGap();
  inputs.isOnMissingMedia = m_state->playback().isPlayheadOnMissingMedia();
  // The soloed media, when it still exists; else the timeline.
  if (const std::optional<EditorPlayback::ProgramMonitorMedia>& solo = m_state->playback().programSoloMedia()) {
    if (solo->kind == EditorPlayback::ProgramMonitorMedia::Kind::canvasCard) {
      for (const CanvasCard& card : m_state->canvasState().cards()) {
        // If no card has the soloed id, the loop ends with inputs.card unset and the viewer falls
        // back to the timeline.
        if (card.id != solo->id) continue;
        inputs.card = card;
        inputs.cardURL = m_state->assetURL(card.assetID);
        // A library item counts only while it is also the selected one; with another item
        // selected, the solo is ignored.
        break;
      }
    } else if (const std::optional<LibraryItem>& item = m_state->selectedLibraryItem(); item && item->id == solo->id) {
      // The viewer takes a card, so the library item is dressed as a temporary one that is never
      // added to the canvas.
      CanvasCard card;
      card.id = item->id;
      card.label = item->name;
      switch (item->kind) {
        case LibraryItem::Kind::image:
          card.kind = CardKind::image;
          break;
        case LibraryItem::Kind::audio:
          card.kind = CardKind::audio;
          break;
        case LibraryItem::Kind::music:
          card.kind = CardKind::music;
          break;
        case LibraryItem::Kind::video:
          card.kind = CardKind::video;
          break;
        case LibraryItem::Kind::text:
          card.kind = CardKind::text;
          break;
      }
      // Both sides must be known; with only one of them the resolution text stays unset.
      if (item->width && item->height) {
        card.metadata.resolution = QStringLiteral("%1 \u00D7 %2").arg(*item->width).arg(*item->height);
      }
      inputs.card = card;
      inputs.cardURL = item->url;
    }
  }
  // The source follows from whether a card was found, not from whether a solo was requested, so a
  // solo that matches nothing shows the timeline.
  inputs.source = inputs.card ? ViewerSource::selection : ViewerSource::timeline;
  m_viewer->setInputs(std::move(inputs));
}

void EditorAssemblyWorkspace::setProgramFittedRect(const std::optional<QRectF>& rect) {
  m_programFittedRect = rect;
  m_controlBar->setFittedRect(rect);
  // Without a picture there is nothing to lay handles over. The pointer is cleared because
  // refresh() and layoutPictureArea() test it before use.
  if (!rect) {
    delete m_gizmo;
    m_gizmo = nullptr;
    return;
  }
  if (!m_gizmo) {
    m_gizmo = new ProgramGizmoLayer(*m_state, *m_gizmoController, *rect,
                                    gizmoFrameLabel(m_state->fullProject().resolution), m_pictureArea);
    // The layer covers the whole picture area, not just the fitted rectangle, which it receives
    // separately.
    m_gizmo->setGeometry(m_pictureArea->rect());
    m_gizmo->show();
    // The viewer is a sibling in the same area, so the layer is raised to stay on top of it.
    m_gizmo->raise();
  } else {
    // An existing layer is moved, not rebuilt, so resizing the window does not replace it.
    m_gizmo->setFittedRect(*rect);
  }
}

void EditorAssemblyWorkspace::layoutPictureArea() {
  m_viewer->setGeometry(m_pictureArea->rect());
  if (m_gizmo) m_gizmo->setGeometry(m_pictureArea->rect());
}

void EditorAssemblyWorkspace::setTimelineHeight(double height) {
  if (height == m_timelineHeight) return;
  // Stored as given; applyTimelineHeight limits only what is shown, and the next
  // clampTimelineHeight brings the stored value into range.
  m_timelineHeight = height;
  applyTimelineHeight();
}

void EditorAssemblyWorkspace::clampTimelineHeight() {
  const double h = height();
  // Before the first layout the height can be 0, where the maximum collapses to the minimum.
  // Clamping then would overwrite the stored height with that minimum.
  if (!(h > 0)) return;
  const double shown = displayedTimelineHeight(m_timelineHeight, h);
  // The clamp is stored: growing the window later does not bring back a taller timeline.
  if (shown != m_timelineHeight) m_timelineHeight = shown;
  // The upper bound depends on the window height, so the divider needs it again after each resize
  // to stop dragging at the right place.
  m_divider->setBounds(kMinimumTimelineHeight, maximumTimelineHeight(h));
  applyTimelineHeight();
}

void EditorAssemblyWorkspace::applyTimelineHeight() {
  // With no height yet there is nothing to clamp against, so the stored value is used unchanged.
  const double shown = height() > 0 ? displayedTimelineHeight(m_timelineHeight, height()) : m_timelineHeight;
  // Only the timeline host is fixed; the divider adds its own height to the region. Rounding takes
  // 300.5 to 301.
  m_timelineHost->setFixedHeight(static_cast<int>(std::lround(shown)));
}

void EditorAssemblyWorkspace::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  clampTimelineHeight();
}

void EditorAssemblyWorkspace::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Clamps on showing as well, so the stored height and the divider's bounds fit the window even
  // if no resize came first.
  clampTimelineHeight();
}

void EditorAssemblyWorkspace::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Palette::backgroundDeep()); }

}  // namespace vorn
