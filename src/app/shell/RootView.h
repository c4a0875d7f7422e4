#pragma once

#include "app/AppRoute.h"
#include "app/NetworkActivityImpact.h"
#include "app/shell/EntryCanvasShell.h"
#include "app/shell/EntryFlowCoordinator.h"
#include "app/shell/RouteLayer.h"
#include "platform/CancellationToken.h"
#include "platform/NetworkConnectivityStatus.h"
#include "storage/ProjectStub.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vorn {

class AppNotificationCenter;
class AppState;
class AssetPackService;
class QuitUploadCoordinator;
class RootNotices;
class RootPanels;
class DismissalScheduler;
class NetworkConnectivityMonitor;
class VornAppDelegate;

namespace VornFoundation {
class PopupPortal;
class PopupPortalContainer;
class WindowInteractionCoordinator;
class WindowInteractionHost;
}  // namespace VornFoundation

// The content of the main window. It shows the route area (the waitlist, the library, or the entry
// canvas with the sign-in, project-list and editor layers) inside the window's popup portal, owns the
// window-scoped objects no screen makes for itself (the entry flow, the popup portal, the window
// interaction coordinator and the two entry task slots), and runs the window's start-up work: the
// first session validation, links that arrived before the window, and the refresh on activation. Over the route
// area it draws the window-wide panels and confirmations the application asks for (RootPanels), the popup layer
// above them, and keeps the window's notices in step with the state they mirror (RootNotices).
//
// Route changes flow one way: the route changes, the layers start or jump the entry flow's sequences,
// and the layers and the canvas follow its stage. Opening a project from the list plays the opening
// first and changes the route at its end.
class RootView : public QWidget {
  Q_OBJECT
 public:
  // The screens the application provides; a missing one shows a labelled placeholder. Each returns a new
  // widget that the root owns.
  struct Screens {
    std::function<QWidget*(RootView*)> signIn;
    std::function<QWidget*(RootView*)> waitlist;
    // Reads `projectListStage()` and opens projects through `selectProject`.
    std::function<QWidget*(RootView*)> projectList;
    // Reads `isEditorLayerVisible()`; made anew for another project.
    std::function<QWidget*(RootView*, const ProjectStub&)> editor;
    // Its back action is `AppState::closeLibrary()`.
    std::function<QWidget*(RootView*)> library;
  };

  struct Services {
    // Holds the links that arrived before the window; the root takes them on appearing and has later
    // ones handed to it at once.
    VornAppDelegate* delegate = nullptr;
    std::function<void(const QUrl&)> handleLink;
    // Run each time the application becomes active.
    std::function<void()> refreshAfterActivation;
    // The live effects intensity; 1 when absent.
    std::function<double()> effectsIntensity;
    // The window's view of the network, handed to the sync engines when the window appears and at
    // every change.
    NetworkConnectivityMonitor* connectivity = nullptr;
    std::function<void(NetworkConnectivityStatus)> updateSyncConnectivity;
    // The starter pack: its download is network work a lost connection interrupts, its news a root notice and its
    // first-launch offer a prompt over the window.
    AssetPackService* assetPacks = nullptr;
    // Where the window's news goes; without it the root posts none.
    AppNotificationCenter* notificationCenter = nullptr;
    // Asks over the window while cloud projects upload at quit.
    QuitUploadCoordinator* quitGuard = nullptr;
    // The projects library's last known projects, for the local copies a cloud removal names.
    std::function<QList<ProjectStub>()> cachedProjectStubs;
  };

  // `scheduler` times the entry steps (the boot clock when null); `haptics` plays their feedback (the
  // live performer when null).
  RootView(AppState* appState, Screens screens, Services services, DismissalScheduler* scheduler = nullptr,
           std::unique_ptr<EntryFlowHapticPerforming> haptics = nullptr, QWidget* parent = nullptr);
  ~RootView() override;

  // The window's notices, which outlive every screen; none when the application gave none.
  AppNotificationCenter* notificationCenter() const { return m_services.notificationCenter; }

  // The ease-out length of stage changes at effects intensity `intensity`: 0.15 s scaled, never below
  // 0.05 s while effects run, 0.0001 s when they are off.
  static double stageAnimationSeconds(double intensity);
  double stageAnimationSeconds() const;

  AppState* appState() const { return m_appState; }
  // The network work under way now, for the connectivity notices: the open editor's generations in progress, and
  // the starter pack while it downloads (not while it adds the downloaded pack).
  NetworkActivityImpact networkActivityImpact() const;
  // The window's news (null without a notification centre) and its window-wide panels.
  RootNotices* notices() const { return m_notices; }
  RootPanels* panels() const { return m_panels; }
  // The layer that draws the window's one popup, above the panels.
  QWidget* popupOverlayLayer() const;
  EntryFlowCoordinator* entryFlow() const { return m_entryFlow; }
  VornFoundation::PopupPortal* popupPortal() const { return m_popupPortal; }
  VornFoundation::WindowInteractionCoordinator* interactionCoordinator() const { return m_interaction; }

  // The entry canvas, absent while the waitlist or the library replaces it.
  EntryCanvasShell* entryCanvas() const { return m_canvas; }
  // The screen shown instead of the canvas for the waitlist and the library.
  QWidget* replacementScreen() const { return m_replacement; }
  // The route layers that are present.
  RouteLayer* authLayer() const { return m_authLayer; }
  RouteLayer* projectListLayer() const { return m_projectListLayer; }
  RouteLayer* editorLayer() const { return m_editorLayer; }

  // What the layers follow.
  bool showsAuthLayer() const;
  bool authLayerAllowsHitTesting() const;
  EntryFlowStage projectListStage() const;
  double projectListOpacity() const;
  std::optional<ProjectStub> editorLayerProject() const;
  bool isEditorLayerVisible() const;
  bool showsProjectListLayer() const;
  // On the way back from the editor, while the editor fades out over the list: the list's items are drawn beneath
  // it already, though the list takes input only once it is revealed.
  bool isProjectListBeneathLeavingEditor() const;

  // The route synchronisation and the tasks it starts.
  void syncEntryFlow(const AppRoute& route);
  void startProjectListEntry(EntryFlowAuthSource source);
  void startEditorReturn();
  // The project list's open action: plays the opening, then opens the project unless a newer
  // selection or a route change cancelled it first.
  void selectProject(const ProjectStub& project);

  // Brings the layers and the canvas to the end of their animations.
  void finishAnimations();

  // The application became active or inactive.
  void applicationStateChanged(Qt::ApplicationState state);

 Q_SIGNALS:
  void projectListStageChanged();
  void editorLayerVisibilityChanged();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool routeUsesCanvas() const;
  void routeChanged();
  void rebuildRouteArea();
  void refreshLayers(bool animate);
  void refreshCanvasOptions();
  void appeared();
  // Asks the starter pack again whether to offer itself, for the account signed in now; a newer account's question
  // replaces an older one's.
  void refreshAssetPackPrompt();
  void cancelTask(std::shared_ptr<EntryFlowTask>& slot, bool clear);
  QWidget* makeScreen(const std::function<QWidget*(RootView*)>& factory, const QString& label);

  AppState* m_appState;
  Screens m_screens;
  Services m_services;
  std::unique_ptr<DismissalScheduler> m_ownScheduler;
  EntryFlowCoordinator* m_entryFlow = nullptr;
  VornFoundation::PopupPortal* m_popupPortal = nullptr;
  VornFoundation::WindowInteractionCoordinator* m_interaction = nullptr;
  VornFoundation::WindowInteractionHost* m_interactionHost = nullptr;
  VornFoundation::PopupPortalContainer* m_portalContainer = nullptr;
  QWidget* m_routeArea = nullptr;
  QPointer<EntryCanvasShell> m_canvas;
  QPointer<QWidget> m_replacement;
  QWidget* m_layerStack = nullptr;
  QPointer<RouteLayer> m_authLayer;
  QPointer<RouteLayer> m_projectListLayer;
  QPointer<RouteLayer> m_editorLayer;
  // An editor layer let go of while it fades out: drawn over the others until its fade ends, then deleted.
  QPointer<RouteLayer> m_leavingEditorLayer;
  std::optional<ProjectStub> m_editorLayerProject;
  std::shared_ptr<EntryFlowTask> m_projectSelectionTask;
  std::shared_ptr<EntryFlowTask> m_routeSyncTask;
  EntryFlowStage m_lastProjectListStage = EntryFlowStage::authCanvas;
  bool m_lastEditorLayerVisible = false;
  // While the window hides, the layers stay as they are; they catch up with the stage when it shows again.
  bool m_holdsLayers = false;
  bool m_layersBehind = false;
  RootNotices* m_notices = nullptr;
  RootPanels* m_panels = nullptr;
  std::optional<std::optional<QString>> m_promptAccount;
  CancellationToken m_promptRefresh;
};

}  // namespace vorn
