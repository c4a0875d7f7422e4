#include "app/ApplicationEditorScreen.h"

#include "agent/DiscoveryFile.h"
#include "app/AppState.h"
#include "app/ApplicationEditorFactories.h"
#include "app/EditorEnvironment.h"
#include "app/EditorStateActiveEditor.h"
#include "app/EditorStateLeaseControl.h"
#include "app/InstanceHandoff.h"
#include "app/NetworkConnectivityMonitor.h"
#include "app/shell/RootView.h"
#include "app/shell/RouteLayer.h"
#include "billing/CreditBalanceService.h"
#include "design/foundation/ControlConventions.h"
#include "editor/EditorCloudLink.h"
#include "editor/EditorGeneration.h"
#include "editor/EditorPreviewFrameService.h"
#include "editor/EditorState.h"
#include "editor/view/EditorView.h"
#include "generation/catalog/ModelCatalogService.h"
#include "generation/service/GenerationService.h"
#include "media/HardwareProfile.h"
#include "media/devices/AudioDeviceStore.h"
#include "storage/ProjectsLibrary.h"
#include "storage/SaveScheduler.h"
#include "timeline/monitor/PlayerController.h"

#include <QPointer>
#include <QPromise>
#include <QSettings>

#include <qcoro/qcorotask.h>

namespace vorn {
namespace {

// The plans dialog's opening as the editor view waits for it.
QCoro::Task<void> fulfilWhenDone(QCoro::Task<void> opening, std::shared_ptr<QPromise<void>> done) {
  co_await opening;
  done->finish();
}

EditorStateActiveEditor* activeEditorOf(EditorState& state) {
  return state.findChild<EditorStateActiveEditor*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace

EditorState* editorStateOfActiveEditor(ActiveEditor* editor) {
  auto* adapter = qobject_cast<EditorStateActiveEditor*>(editor);
  return adapter ? adapter->editorState() : nullptr;
}

void linkEditorGeneration(EditorState& state, AppState* appState, NetworkConnectivityMonitor* connectivity) {
  QPointer<AppState> weakState(appState);
  GenerationService& service = state.generation().generationService();
  if (appState) {
    QPointer<CreditBalanceService> credits(&appState->creditBalance());
    service.setCreditBalance([credits]() -> QCoro::Task<void> {
      if (!credits) co_return;
      QCoro::Task<void> refreshing = credits->refresh();
      co_await refreshing;
    });
    service.setModelCatalog(appState->modelCatalog());
    state.generation().setCreditBalanceProvider(
        [credits]() -> std::optional<qint64> { return credits ? credits->balance() : std::nullopt; });
  }
  service.setConcurrentJobLimitProvider([weakState]() -> std::optional<qint64> {
    if (!weakState || !weakState->currentUser() || !weakState->currentUser()->tier) return std::nullopt;
    return weakState->currentUser()->tier->maxConcurrentJobs;
  });
  service.setAIPlanAccessProvider([weakState] { return !weakState || weakState->hasPaidPlan(); });
  QPointer<NetworkConnectivityMonitor> monitor(connectivity);
  service.setNetworkAvailableProvider(
      [monitor] { return !monitor || monitor->status() != NetworkConnectivityStatus::offline; });
}

EditorViewServices makeApplicationEditorServices(AppState* appState, std::shared_ptr<QSettings> defaults,
                                                 ApplicationEditorLinks links) {
  QPointer<AppState> weakState(appState);
  QPointer<NetworkConnectivityMonitor> connectivity(links.connectivity);
  EditorViewServices services;
  // The settings file the application was started with, wherever it is, and the single-instance socket and its
  // lock beside the other users of the runtime folder: an export never writes over them (a replaced socket leaves
  // every later launch unanswered until a restart).
  const QString settingsFile = defaults ? defaults->fileName() : QSettings().fileName();
  services.makeEditorState = [weakState, connectivity, settingsFile, afterEntrance = links.afterEntrance](
                                 const ProjectStub& stub, const EditorWorkspaceSectionStore& sections) {
    if (!weakState) return std::unique_ptr<EditorState>();
    EditorState::Environment environment = makeEditorEnvironment(*weakState);
    environment.afterEntrance = afterEntrance;
    environment.moreApplicationFiles = [settingsFile] {
      QStringList files{settingsFile, InstanceHandoff::serverName(), InstanceHandoff::lockFileName()};
      if (const std::optional<QString> discovery = discovery::defaultDiscoveryFileURL()) files.append(*discovery);
      return files;
    };
    const auto player = std::dynamic_pointer_cast<PlayerController>(environment.player);
    const std::shared_ptr<EditorPreviewFrameService> previewFrames = environment.previewFrameService;
    auto state = std::make_unique<EditorState>(stub, sections, std::move(environment));
    linkEditorGeneration(*state, weakState, connectivity);
    // A push refreshes the account's cloud project list.
    state->cloudLink().setCloudProjects(&weakState->cloudProjects());
    // A bundle the file manager moved while it was open is known at its new place in the recent list and the
    // project list.
    ProjectsLibrary* projects = &weakState->projectStorage();
    QObject::connect(state.get(), &EditorState::bundleMoved, projects,
                     [projects](const QString& from, const QString& to) {
                       projects->followMovedBundle(QUrl::fromLocalFile(from), QUrl::fromLocalFile(to));
                     });
    attachEditorViewObjects(*state, player, previewFrames);
    if (player) {
      // The program monitor plays on the chosen output while it is connected, else on the system default.
      AudioDeviceStore* devices = &weakState->audioDevices();
      auto route = [player, devices] { player->setAudioOutputDevice(devices->resolvedOutputUID()); };
      route();
      QObject::connect(devices, &AudioDeviceStore::selectedOutputUIDChanged, state.get(), route);
      QObject::connect(devices, &AudioDeviceStore::outputDevicesChanged, state.get(), route);
    }
    return state;
  };
  // The section memory is the application's settings; without them, the standard user settings.
  services.defaults = defaults ? std::move(defaults) : std::make_shared<QSettings>();
  // The view's panel transitions run on Qt timers.
  services.scheduler = std::make_shared<QtSaveScheduler>();
  services.activateEditor = [weakState](EditorState& state) {
    if (!weakState) return;
    // One adapter per editor state, living as long as the state.
    EditorStateActiveEditor* adapter = activeEditorOf(state);
    if (!adapter) adapter = new EditorStateActiveEditor(&state, &state);
    weakState->activateEditor(adapter);
  };
  services.deactivateEditor = [weakState](EditorState& state) {
    if (!weakState) return;
    if (EditorStateActiveEditor* adapter = activeEditorOf(state)) weakState->deactivateEditor(adapter);
  };
  services.canSubmitFeedback = [weakState] {
    return weakState && weakState->currentUser() && weakState->currentUser()->canSubmitFeedback.value_or(false);
  };
  services.feedbackRequested = [weakState] { return weakState && weakState->feedbackRequested(); };
  services.resetFeedbackRequest = [weakState] {
    if (weakState) weakState->setFeedbackRequested(false);
  };
  services.effectsIntensity = [hardware = &appState->hardwareProfile()] {
    return VornFoundation::effectsIntensity(hardware->effectsIntensity());
  };
  services.hasPaidPlan = [weakState] { return weakState && weakState->hasPaidPlan(); };
  services.openPlansDialog = [weakState](const std::optional<EditorGenerationGate>& creditPacksFor) {
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> future = done->future();
    if (!weakState) {
      done->finish();
      return future;
    }
    // A credit shortfall opens the credit packs with what the generation needs; anything else the plans.
    std::optional<CreditPackPurchaseContext> shortfall;
    if (creditPacksFor) shortfall = CreditPackPurchaseContext{creditPacksFor->needed, creditPacksFor->available};
    fulfilWhenDone(
        weakState->openPlansDialog(shortfall ? PlansDialogSection::creditPacks : PlansDialogSection::plans, shortfall),
        done);
    return future;
  };
  services.isPlansDialogOpen = [weakState] { return weakState && weakState->plansDialogContext().has_value(); };
  services.isLoadingPlans = [weakState] { return weakState && weakState->loadingPlansDialogContext().has_value(); };

  // The edit lease of a cloud project: the collision found at open, read-only, take back and take over.
  services.makeLeaseControl = [](EditorState& state) -> std::unique_ptr<EditorLeaseControl> {
    return std::make_unique<EditorStateLeaseControl>(state.cloudLink());
  };

  // Generations that waited for the network (a card still generating with its request) go out again.
  services.resumeInterruptedGenerations = [](EditorState& state) {
    state.generation().generationService().resumeGenerations(state.canvasState().cards());
  };

  return services;
}

QWidget* makeApplicationEditor(AppState* appState, RootView* root, const ProjectStub& project,
                               std::shared_ptr<QSettings> defaults, ApplicationEditorLinks links) {
  QPointer<NetworkConnectivityMonitor> connectivity(links.connectivity);
  // The editor comes on screen inside a route layer that fades it in: its load is applied once that has ended.
  auto shown = std::make_shared<QPointer<QWidget>>();
  links.afterEntrance = [shown](std::function<void()> then) {
    RouteLayer* layer = nullptr;
    for (QWidget* widget = *shown ? (*shown)->parentWidget() : nullptr; widget && !layer;
         widget = widget->parentWidget()) {
      layer = qobject_cast<RouteLayer*>(widget);
    }
    if (!layer) return then();
    layer->afterRest(std::move(then));
  };
  EditorViewServices services = makeApplicationEditorServices(appState, std::move(defaults), links);
  EditorViewFactories factories = makeApplicationEditorFactories(appState, links.systemPrompts);

  const EditorEntryTransition entry = EditorEntryTransition::staged(root ? root->isEditorLayerVisible() : true);
  auto* view = new EditorView(project, entry, true, std::move(services), std::move(factories));
  *shown = view;
  if (root) {
    QObject::connect(root, &RootView::editorLayerVisibilityChanged, view, [view, root] {
      view->setEntryTransition(EditorEntryTransition::staged(root->isEditorLayerVisible()));
    });
  }
  if (appState) {
    QObject::connect(appState, &AppState::feedbackRequestedChanged, view, &EditorView::feedbackRequestChanged);
    // The generation gate steps aside once the plans dialog is open and its plans button follows their loading.
    QObject::connect(appState, &AppState::plansDialogContextChanged, view, &EditorView::plansDialogContextChanged);
    QObject::connect(appState, &AppState::loadingPlansDialogContextChanged, view,
                     &EditorView::plansDialogContextChanged);
  }
  if (connectivity) {
    QObject::connect(connectivity, &NetworkConnectivityMonitor::statusChanged, view,
                     [view](NetworkConnectivityStatus status) {
                       if (status != NetworkConnectivityStatus::checking)
                         view->networkAvailabilityChanged(status == NetworkConnectivityStatus::online);
                     });
  }
  return view;
}

}  // namespace vorn
