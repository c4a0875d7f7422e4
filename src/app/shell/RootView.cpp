#include "app/shell/RootView.h"

#include "app/AppState.h"
#include "app/DismissalScheduler.h"
#include "app/NetworkConnectivityMonitor.h"
#include "app/VornAppDelegate.h"
#include "app/shell/EntryCanvasShell.h"
#include "app/shell/RootNotices.h"
#include "app/shell/RootPanels.h"
#include "app/shell/RouteLayer.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/PresenceTransition.h"
#include "design/interaction/InteractionEnvironment.h"
#include "design/interaction/WindowInteractionCoordinator.h"
#include "design/interaction/WindowInteractionHost.h"
#include "design/overlay/PopupPortal.h"
#include "design/overlay/PopupPortalContainer.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "library/service/assetpacks/AssetPackService.h"

#include <QGuiApplication>
#include <QHideEvent>
#include <QPainter>
#include <QShowEvent>

#include <utility>

namespace vorn {
namespace {

// Lets go of a screen or layer for good and takes it off the window at once; it is deleted once control is back in
// the event loop, since the change that removes it often starts inside it (a back button, a sign-in). Let go of
// first, nothing of it is told from then on: a screen reader told that each of its parts stopped showing would ask
// about them once they are gone. It is hidden all the same, so that what it holds closes as on any hide (a menu
// open over the project list) while the view it belongs to is whole.
void letGoForGood(QWidget* widget) {
  if (!widget) return;
  VornFoundation::letGo(widget);
  widget->hide();
}

template <typename T>
void retire(QPointer<T>& slot) {
  T* widget = slot.data();
  slot = nullptr;
  letGoForGood(widget);
}

bool stageIsBefore(EntryFlowStage stage, EntryFlowStage other) {
  return static_cast<int>(stage) < static_cast<int>(other);
}

// Keeps every child the size of the widget: the route area holds one screen, the layer stack its layers.
class FillingContainer : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->setGeometry(rect());
  }
};

// Stands in for a screen the application has not provided: its name, quietly, in the middle.
class RouteScreenPlaceholder : public QWidget {
 public:
  RouteScreenPlaceholder(const QString& label, std::function<bool()> showsLabel = {})
      : m_label(label), m_showsLabel(std::move(showsLabel)) {
    VornFoundation::setAccessibility(this, QStringLiteral("route-placeholder"), label);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (m_showsLabel && !m_showsLabel()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setFont(VornTypography::headline.font());
    painter.setPen(Palette::textTertiary());
    painter.drawText(rect(), Qt::AlignCenter, m_label);
  }

 private:
  QString m_label;
  std::function<bool()> m_showsLabel;
};

}  // namespace

double RootView::stageAnimationSeconds(double intensity) {
  return VornFoundation::effectsScaledDuration(VornFoundation::kStateAnimationSeconds, intensity);
}

NetworkActivityImpact RootView::networkActivityImpact() const {
  NetworkActivityImpact impact;
  if (ActiveEditor* editor = m_appState->activeEditorState()) impact.activeGenerationCount = editor->activeGenerationCount();
  impact.isAssetPackDownloading =
      m_services.assetPacks && m_services.assetPacks->phase() == AssetPackService::Phase::downloading;
  return impact;
}

double RootView::stageAnimationSeconds() const {
  return stageAnimationSeconds(m_services.effectsIntensity ? m_services.effectsIntensity() : 1.0);
}

RootView::RootView(AppState* appState, Screens screens, Services services, DismissalScheduler* scheduler,
                   std::unique_ptr<EntryFlowHapticPerforming> haptics, QWidget* parent)
    : QWidget(parent), m_appState(appState), m_screens(std::move(screens)), m_services(std::move(services)) {
  VornFoundation::setAccessibility(this, QStringLiteral("root-view"), QStringLiteral("Vorn Studio"));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Palette::backgroundDeep());
  setPalette(palette);
  setAutoFillBackground(true);

  if (!scheduler) {
    m_ownScheduler = makeBootClockDismissalScheduler();
    scheduler = m_ownScheduler.get();
  }
  if (!haptics) haptics = std::make_unique<LiveEntryFlowHaptics>();
  m_entryFlow = new EntryFlowCoordinator(std::move(haptics), EntryFlowCoordinator::kStepDelaySeconds, scheduler, this);

  m_interaction = new VornFoundation::WindowInteractionCoordinator(this);
  VornFoundation::ViewEnvironment::set(this, VornFoundation::Environment::windowInteractionCoordinator,
                                       QPointer<VornFoundation::WindowInteractionCoordinator>(m_interaction));
  m_interactionHost = new VornFoundation::WindowInteractionHost(m_interaction, this);

  m_routeArea = new FillingContainer;
  m_routeArea->setObjectName(QStringLiteral("root-route-area"));
  m_popupPortal = new VornFoundation::PopupPortal(this);
  m_portalContainer = new VornFoundation::PopupPortalContainer(m_popupPortal, m_routeArea, this);

  connect(m_entryFlow, &EntryFlowCoordinator::stageChanged, this, [this] { refreshLayers(true); });
  connect(m_entryFlow, &EntryFlowCoordinator::visibleEditorProjectChanged, this, [this] { refreshLayers(true); });
  connect(m_appState, &AppState::routeChanged, this, &RootView::routeChanged);
  connect(m_appState, &AppState::projectListEntrySourceChanged, this, [this] {
    if (m_canvas && m_appState->route().kind() == AppRoute::Case::projectList) {
      startProjectListEntry(m_appState->projectListEntrySource());
    }
    refreshLayers(false);
  });
  connect(m_appState, &AppState::currentUserChanged, this, [this] { refreshLayers(false); });
  // Each link that becomes pending is carried out in a later turn of the event loop; by then a newer link may have
  // replaced it, and only that one is carried out.
  connect(
      m_appState, &AppState::pendingDeepLinkChanged, this,
      [this] {
        if (m_appState->pendingDeepLink()) m_appState->handlePendingDeepLink();
      },
      Qt::QueuedConnection);
  connect(m_appState, &AppState::hasCompletedInitialSessionValidationChanged, this, [this] { refreshLayers(false); });
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &RootView::applicationStateChanged);
  // Made before the sync engines hear of a connectivity change: the notice goes up or away first.
  if (m_services.notificationCenter) {
    RootNotices::Sources sources;
    sources.assetPacks = m_services.assetPacks;
    QPointer<NetworkConnectivityMonitor> monitor = m_services.connectivity;
    sources.connectivityStatus = [monitor] { return monitor ? monitor->status() : NetworkConnectivityStatus::checking; };
    sources.networkActivity = [this] { return networkActivityImpact(); };
    m_notices = new RootNotices(m_appState, m_services.notificationCenter, std::move(sources), this);
    if (monitor) {
      connect(monitor, &NetworkConnectivityMonitor::statusChanged, m_notices, &RootNotices::syncConnectivityNotice);
    }
  }
  connect(m_appState, &AppState::currentUserChanged, this, [this] {
    if (isVisible()) refreshAssetPackPrompt();
  });
  if (m_services.connectivity && m_services.updateSyncConnectivity) {
    connect(m_services.connectivity, &NetworkConnectivityMonitor::statusChanged, this,
            [this](NetworkConnectivityStatus status) { m_services.updateSyncConnectivity(status); });
  }

  rebuildRouteArea();

  RootPanels::Services panels;
  panels.quitGuard = m_services.quitGuard;
  panels.assetPacks = m_services.assetPacks;
  panels.notificationCenter = m_services.notificationCenter;
  panels.cachedProjectStubs = m_services.cachedProjectStubs;
  m_panels = new RootPanels(this, m_appState, std::move(panels), this);
  // The portal's popups lie above the panels; their rectangles stay in the route area's coordinates.
  m_portalContainer->setLayerHost(this);
  VornFoundation::setAccessibility(m_portalContainer->layer(), QStringLiteral("root-popup-overlay-layer"),
                                   QStringLiteral("Popup overlay"));
  m_panels->setPopupLayer(m_portalContainer->layer());
}

RootView::~RootView() {
  // The children go after this body, and an editor view going away tells the state it closed: nothing that
  // announcement sets off may reach this half-destroyed view through the notices or its own connections.
  delete m_notices;
  m_notices = nullptr;
  if (m_appState) m_appState->disconnect(this);
  m_promptRefresh.cancel();
  if (m_services.delegate) m_services.delegate->route = nullptr;
  cancelTask(m_projectSelectionTask, true);
  cancelTask(m_routeSyncTask, true);
}

bool RootView::routeUsesCanvas() const {
  const AppRoute::Case kind = m_appState->route().kind();
  return kind != AppRoute::Case::waitlist && kind != AppRoute::Case::library;
}

void RootView::routeChanged() {
  // The canvas's own handler: it runs for the change that takes the canvas away as well.
  if (m_canvas) syncEntryFlow(m_appState->route());
  rebuildRouteArea();
  refreshLayers(false);
}

QWidget* RootView::makeScreen(const std::function<QWidget*(RootView*)>& factory, const QString& label) {
  if (factory) {
    if (QWidget* screen = factory(this)) return screen;
  }
  return new RouteScreenPlaceholder(label);
}

void RootView::rebuildRouteArea() {
  if (routeUsesCanvas()) {
    retire(m_replacement);
    if (m_canvas) return;
    m_canvas = new EntryCanvasShell(m_routeArea);
    m_layerStack = new FillingContainer;
    m_layerStack->setObjectName(QStringLiteral("route-layer-stack"));
    m_canvas->setContent(m_layerStack);
    m_canvas->setGeometry(m_routeArea->rect());
    m_canvas->show();
    refreshCanvasOptions();
    m_canvas->finishAnimations();
    // The canvas appearing brings the entry flow to the route.
    syncEntryFlow(m_appState->route());
    refreshLayers(false);
    return;
  }
  if (m_canvas) {
    retire(m_canvas);
    // The layers go with the canvas.
    m_layerStack = nullptr;
    m_authLayer = nullptr;
    m_projectListLayer = nullptr;
    m_editorLayer = nullptr;
    m_leavingEditorLayer = nullptr;
    m_editorLayerProject.reset();
  }
  retire(m_replacement);
  const bool isLibrary = m_appState->route().kind() == AppRoute::Case::library;
  m_replacement = isLibrary ? makeScreen(m_screens.library, QStringLiteral("Library"))
                            : makeScreen(m_screens.waitlist, QStringLiteral("Waitlist"));
  m_replacement->setParent(m_routeArea);
  m_replacement->setGeometry(m_routeArea->rect());
  m_replacement->show();
}

void RootView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_portalContainer->setGeometry(rect());
}

// Derived values.

bool RootView::showsAuthLayer() const {
  const AppRoute::Case route = m_appState->route().kind();
  const bool onRoute =
      route == AppRoute::Case::signIn || (route == AppRoute::Case::projectList &&
                                          m_appState->projectListEntrySource() == EntryFlowAuthSource::interactive);
  const EntryFlowStage stage = m_entryFlow->stage();
  return onRoute && (stage == EntryFlowStage::authCanvas || stage == EntryFlowStage::authDismissing);
}

bool RootView::authLayerAllowsHitTesting() const {
  return m_appState->route().kind() == AppRoute::Case::signIn && m_entryFlow->stage() == EntryFlowStage::authCanvas;
}

EntryFlowStage RootView::projectListStage() const {
  const EntryFlowAuthSource source = m_appState->projectListEntrySource();
  const EntryFlowStage stage = m_entryFlow->stage();
  const bool settledSource =
      source == EntryFlowAuthSource::storedSession || source == EntryFlowAuthSource::planSelection;
  if (settledSource && stageIsBefore(stage, EntryFlowStage::projectsCanvas)) return EntryFlowStage::projectsCanvas;
  return stage;
}

double RootView::projectListOpacity() const {
  if (m_appState->route().kind() != AppRoute::Case::projectList) return 0;
  return stageIsBefore(m_entryFlow->stage(), EntryFlowStage::darkeningCanvas) ? 1 : 0;
}

std::optional<ProjectStub> RootView::editorLayerProject() const {
  if (m_appState->route().kind() == AppRoute::Case::editor) return m_appState->route().stub();
  return m_entryFlow->visibleEditorProject();
}

bool RootView::isEditorLayerVisible() const {
  const EntryFlowStage stage = m_entryFlow->stage();
  return stage == EntryFlowStage::framingEditor || stage == EntryFlowStage::editorVisible;
}

bool RootView::showsProjectListLayer() const {
  // A verification run has nobody signed in and still works on the project list, with the account
  // parts of the list signed out.
  return m_appState->route().kind() == AppRoute::Case::projectList &&
         (m_appState->currentUser().has_value() || m_appState->launchConfiguration().isVerification());
}

bool RootView::isProjectListBeneathLeavingEditor() const {
  return m_appState->route().kind() == AppRoute::Case::projectList &&
         m_entryFlow->stage() == EntryFlowStage::projectDismissing && m_entryFlow->visibleEditorProject().has_value() &&
         !m_entryFlow->selectedProject().has_value();
}

// Layers.

void RootView::refreshCanvasOptions() {
  if (!m_canvas) return;
  const EntryFlowStage stage = m_entryFlow->stage();
  EntryCanvasShell::Options options;
  options.mode = EntryCanvasMode::graphite;
  options.showsBrandTitle = false;
  options.dismissesBrandTitle = stage == EntryFlowStage::authDismissing;
  options.showsNotes = showsAuthLayer() && m_appState->hasCompletedInitialSessionValidation();
  options.dismissesNotes = stage == EntryFlowStage::authDismissing;
  options.cameraScale = 1;
  options.cameraOffset = QSizeF(0, 0);
  options.canvasOpacity = stageIsBefore(stage, EntryFlowStage::darkeningCanvas) ? 1 : 0;
  options.noteLayout = EntryCanvasNoteLayout{24, 34, 86, 1040};
  m_canvas->setOptions(options);
}

void RootView::refreshLayers(bool animate) {
  if (m_holdsLayers) {
    m_layersBehind = true;
    return;
  }
  const EntryFlowStage listStage = projectListStage();
  if (listStage != m_lastProjectListStage) {
    m_lastProjectListStage = listStage;
    Q_EMIT projectListStageChanged();
  }
  const bool editorVisible = isEditorLayerVisible();
  if (editorVisible != m_lastEditorLayerVisible) {
    m_lastEditorLayerVisible = editorVisible;
    Q_EMIT editorLayerVisibilityChanged();
  }
  if (!m_canvas || !m_layerStack) return;
  refreshCanvasOptions();

  const EntryFlowStage stage = m_entryFlow->stage();
  // A strained machine does not play the stage changes at length; with effects off they are instant.
  const double intensity = m_services.effectsIntensity ? m_services.effectsIntensity() : 1.0;
  const double seconds = animate && intensity > 0.001 ? RouteLayer::kAnimationSeconds : 0;
  auto place = [this](RouteLayer* layer) {
    layer->setGeometry(m_layerStack->rect());
    layer->show();
  };

  // Bottom to top: sign-in, project list, editor.
  if (showsAuthLayer()) {
    if (!m_authLayer) {
      QWidget* content = makeScreen(m_screens.signIn, QStringLiteral("Sign in"));
      m_authLayer =
          new RouteLayer(QStringLiteral("route-auth-layer"), QStringLiteral("Authentication"), content, m_layerStack);
      place(m_authLayer);
    }
    const bool dismissing = stage == EntryFlowStage::authDismissing;
    m_authLayer->setAppearance(dismissing ? 0.76 : 1, dismissing ? 0 : 1, authLayerAllowsHitTesting(), seconds);
  } else if (m_authLayer) {
    retire(m_authLayer);
  }

  if (showsProjectListLayer()) {
    if (!m_projectListLayer) {
      QWidget* content = m_screens.projectList ? m_screens.projectList(this) : nullptr;
      if (!content) {
        content = new RouteScreenPlaceholder(QStringLiteral("Projects"), [this] {
          return !stageIsBefore(projectListStage(), EntryFlowStage::projectsCanvas);
        });
        connect(this, &RootView::projectListStageChanged, content, qOverload<>(&QWidget::update));
      }
      m_projectListLayer =
          new RouteLayer(QStringLiteral("route-project-list-layer"), QStringLiteral("Projects"), content, m_layerStack);
      place(m_projectListLayer);
    }
    const bool leaving = !stageIsBefore(stage, EntryFlowStage::projectDismissing);
    m_projectListLayer->setAppearance(leaving ? 0.96 : 1, projectListOpacity(), stage == EntryFlowStage::projectsCanvas,
                                      seconds);
  } else if (m_projectListLayer) {
    retire(m_projectListLayer);
  }

  const std::optional<ProjectStub> editorProject = editorLayerProject();
  // Back to the project list, the editor goes as its layer's fade begins (see below).
  const bool editorLeaves = isProjectListBeneathLeavingEditor();
  const bool editorContentGone =
      m_editorLayer && (!m_editorLayer->content() || VornFoundation::isLetGo(m_editorLayer->content()));
  // Another project makes a new editor, and so does the same one opened again once its editor has gone.
  if (m_editorLayer && ((editorContentGone && !editorLeaves) || !editorProject || !m_editorLayerProject ||
                        editorProject->id != m_editorLayerProject->id)) {
    // The editor let go of as it fades out (back to the project list, drawn beneath it meanwhile) is drawn until its
    // fade ends, rather than taken away part of the way.
    RouteLayer* leaving = m_editorLayer;
    if (leaving->isMoving() && !(leaving->targetOpacity() > 0)) {
      m_editorLayer = nullptr;
      retire(m_leavingEditorLayer);
      m_leavingEditorLayer = leaving;
      leaving->afterRest([this, leaving = QPointer<RouteLayer>(leaving)] {
        if (leaving && leaving == m_leavingEditorLayer) retire(m_leavingEditorLayer);
      });
    } else {
      retire(m_editorLayer);
    }
    m_editorLayerProject.reset();
  }
  if (editorProject && !(editorLeaves && !m_editorLayer)) {
    if (!m_editorLayer) {
      QWidget* content = m_screens.editor ? m_screens.editor(this, *editorProject) : nullptr;
      if (!content) {
        const QString name = editorProject->name.isEmpty() ? QStringLiteral("Editor")
                                                           : QStringLiteral("Editor: %1").arg(editorProject->name);
        content = new RouteScreenPlaceholder(name);
      }
      m_editorLayer =
          new RouteLayer(QStringLiteral("route-editor-layer"), QStringLiteral("Editor"), content, m_layerStack);
      m_editorLayerProject = editorProject;
      // A new editor starts from the stage before its reveal, so the reveal plays.
      m_editorLayer->setAppearance(1, 0, false, 0);
      place(m_editorLayer);
    }
    m_editorLayerProject = editorProject;
    m_editorLayer->setAppearance(1, editorVisible ? 1 : 0, stage == EntryFlowStage::editorVisible, seconds);
  }
  // The editor left for the project list goes as its fade begins, the layer drawing the picture of it taken then:
  // what the editor tells as it closes its project, or of each of its parts stopping to show, a screen reader would
  // ask about once they are gone.
  if (m_editorLayer && editorLeaves && !editorContentGone) letGoForGood(m_editorLayer->content());
  for (RouteLayer* layer :
       {m_authLayer.data(), m_projectListLayer.data(), m_editorLayer.data(), m_leavingEditorLayer.data()}) {
    if (layer) layer->raise();
  }
}

void RootView::finishAnimations() {
  if (m_canvas) m_canvas->finishAnimations();
  for (RouteLayer* layer :
       {m_authLayer.data(), m_projectListLayer.data(), m_editorLayer.data(), m_leavingEditorLayer.data()}) {
    if (layer) layer->finishAnimation();
  }
}

// Route synchronisation.

void RootView::cancelTask(std::shared_ptr<EntryFlowTask>& slot, bool clear) {
  // Taken out of the slot first: a cancelled sequence finishes at once and may start new work.
  std::shared_ptr<EntryFlowTask> task = slot;
  if (clear) slot.reset();
  if (task) task->cancel();
}

void RootView::syncEntryFlow(const AppRoute& route) {
  cancelTask(m_routeSyncTask, false);
  switch (route.kind()) {
    case AppRoute::Case::editor: {
      cancelTask(m_projectSelectionTask, true);
      const ProjectStub& project = *route.stub();
      if (m_entryFlow->visibleEditorProject() == project && m_entryFlow->stage() == EntryFlowStage::editorVisible) {
        return;
      }
      m_entryFlow->jumpToEditor(project);
      return;
    }
    case AppRoute::Case::signIn:
      cancelTask(m_projectSelectionTask, true);
      m_entryFlow->resetToAuth();
      return;
    case AppRoute::Case::waitlist:
    case AppRoute::Case::library:
      cancelTask(m_projectSelectionTask, true);
      return;
    case AppRoute::Case::projectList:
      switch (m_appState->projectListEntrySource()) {
        case EntryFlowAuthSource::interactive:
          startProjectListEntry(EntryFlowAuthSource::interactive);
          return;
        case EntryFlowAuthSource::editorReturn:
          startEditorReturn();
          return;
        case EntryFlowAuthSource::storedSession:
        case EntryFlowAuthSource::planSelection:
          m_entryFlow->jumpToProjects();
          return;
      }
      return;
  }
}

void RootView::startProjectListEntry(EntryFlowAuthSource source) {
  cancelTask(m_routeSyncTask, false);
  m_routeSyncTask = m_entryFlow->showProjects(source);
}

void RootView::startEditorReturn() {
  cancelTask(m_routeSyncTask, false);
  // With the stage changes not animated, the editor goes and the list comes in one change: a pause between the two
  // would only hold the list's first stage still.
  const double intensity = m_services.effectsIntensity ? m_services.effectsIntensity() : 1.0;
  m_routeSyncTask = m_entryFlow->returnToProjects({}, !(intensity > 0.001));
}

void RootView::selectProject(const ProjectStub& project) {
  cancelTask(m_projectSelectionTask, false);
  QPointer<AppState> state(m_appState);
  m_projectSelectionTask = m_entryFlow->openEditor(project, [state, project](bool cancelled) {
    // A newer selection, a route change or the window going cancels the opening; the project then
    // stays closed.
    if (cancelled || !state) return;
    state->openProject(project);
  });
}

// Start-up work.

void RootView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (std::exchange(m_layersBehind, false)) refreshLayers(false);
  if (!event->spontaneous()) appeared();
}

QWidget* RootView::popupOverlayLayer() const { return m_portalContainer->layer(); }

void RootView::refreshAssetPackPrompt() {
  AssetPackService* packs = m_services.assetPacks;
  if (!packs) return;
  const std::optional<UserDTO>& user = m_appState->currentUser();
  const std::optional<QString> account = user ? std::optional<QString>(user->id) : std::nullopt;
  // Asked once per account while the window shows; a sign-in, a sign-out or another account asks again.
  if (m_promptAccount && *m_promptAccount == account) return;
  m_promptAccount = account;
  m_promptRefresh.cancel();
  m_promptRefresh = CancellationToken();
  static_cast<void>(packs->refreshFirstLaunchPrompt(account.has_value(), m_promptRefresh));
}

void RootView::appeared() {
  m_appState->startInitialSessionValidationIfNeeded();
  m_promptAccount.reset();
  refreshAssetPackPrompt();
  if (m_notices) m_notices->syncAll();
  // The sync engines start from the window's view of the network.
  if (m_services.connectivity && m_services.updateSyncConnectivity) {
    m_services.updateSyncConnectivity(m_services.connectivity->status());
  }
  // Links that came before the window are handled now, once; later ones come straight here.
  if (VornAppDelegate* delegate = m_services.delegate) {
    const QList<QUrl> pending = delegate->takePendingURLs();
    if (m_services.handleLink) {
      for (const QUrl& url : pending) m_services.handleLink(url);
      delegate->route = m_services.handleLink;
    }
  }
  // A link made pending before the window showed.
  m_appState->handlePendingDeepLink();
}

void RootView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (event->spontaneous()) return;
  m_promptRefresh.cancel();
  // The cancelled sequences reach their last stages at once. The layers those would bring (the editor of a project
  // that was opening) are not built while the window goes, which may be the application quitting and the window
  // half taken apart: they follow the stage when it shows again.
  m_holdsLayers = true;
  cancelTask(m_projectSelectionTask, false);
  cancelTask(m_routeSyncTask, false);
  m_holdsLayers = false;
}

void RootView::applicationStateChanged(Qt::ApplicationState state) {
  if (state == Qt::ApplicationActive && m_services.refreshAfterActivation) m_services.refreshAfterActivation();
}

}  // namespace vorn
