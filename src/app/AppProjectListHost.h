#pragma once

#include "projects/ProjectFormState.h"
#include "projects/ProjectItemPresentation.h"
#include "projects/ProjectListHost.h"
#include "projects/ProjectOpenFlow.h"

#include <QPointer>

class QWidget;

#include <functional>

namespace vorn {

class AppState;
class CloudProjectsService;
class NetworkConnectivityMonitor;
class RootView;

// The project list's view of the running application: the root state's account, menu flags, routes and open
// panel, and the root view's entry stage. The forms the list asks for (new project, feedback) are shown by
// whoever registers a presenter; until one is registered the request is logged and nothing is shown. Cloud
// projects, their badges, downloads and removals go through the root state's cloud projects service, and the
// offline state comes from the application's connectivity monitor when one is given. The account header and strip
// read the root state's account, plan, credit balance and storage; their buttons ask the root state for the plans
// dialog, the storage panel, the move-to-cloud dialog and password resets, which the shell presents. Main thread
// only.
class AppProjectListHost : public ProjectListHost {
  Q_OBJECT

 public:
  AppProjectListHost(AppState* appState, RootView* root, NetworkConnectivityMonitor* connectivity = nullptr,
                     QObject* parent = nullptr);
  ~AppProjectListHost() override;

  void setNewProjectFormPresenter(std::function<void()> presenter) { m_newProjectForm = std::move(presenter); }
  void setFeedbackFormPresenter(std::function<void()> presenter) { m_feedbackForm = std::move(presenter); }

  std::optional<QString> currentUserID() const override;
  bool canSubmitFeedback() const override;
  bool showNewProjectSheet() const override;
  void setShowNewProjectSheet(bool value) override;
  bool feedbackRequested() const override;
  void setFeedbackRequested(bool value) override;
  bool isEntryRevealed() const override;
  bool isBeneathLeavingScreen() const override;
  std::optional<ProjectStub::LibraryID> projectJustLeft() const override;
  void openProject(const ProjectStub& project) override;
  void openLibrary() override;
  void presentOpenPanel() override;
  void presentNewProjectForm() override;
  void presentFeedbackForm() override;
  void refreshCloudProjects(std::function<void()> done) override;
  bool isDownloading(const QUuid& projectID) const override;
  void downloadProject(const ProjectStub& project, DownloadDone done) override;
  void cancelDownload(const QUuid& projectID) override;
  QList<CloudProjectDTO> cloudProjects() const override;
  std::optional<QSet<QUuid>> listedCloudProjectIDs() const override;
  QString cloudDeviceID() const override;
  CloudBadgeInputs cloudBadgeInputs() const override;
  bool isOffline() const override;
  ProjectListAccount account() const override;
  double effectsIntensity() const override;
  void openPlansDialog() override;
  void openPlansDialogOnPlans() override;
  void requestPasswordReset(const QString& email) override;
  void openCloudStoragePanel() override;
  CloudProjectsService* cloudProjectsService() const override { return service(); }
  MoveEndReporter moveEndedBySignOutReporter() const override;
  void refreshCreditBalance(std::function<void()> done) override;
  void removeFromCloud(const QUuid& projectID, const DetachTarget& target, RemoveDone done) override;

 private:
  CloudProjectsService* service() const;

  QPointer<AppState> m_appState;
  QPointer<RootView> m_root;
  QPointer<NetworkConnectivityMonitor> m_connectivity;
  mutable std::optional<QString> m_cloudDeviceID;
  std::function<void()> m_newProjectForm;
  std::function<void()> m_feedbackForm;
};

class ProjectListView;

// What the application's project list works with: the list state it takes over, and the services of the
// open flow (picked files) and of the project form (New Project, Edit).
struct ApplicationProjectListParts {
  ProjectListState* listState = nullptr;
  ProjectOpenFlow::Services openFlow;
  ProjectFormState::Services form;
  ProjectThumbnailLoader thumbnailLoader = defaultProjectThumbnailLoader();
  // Whether the machine is offline, for the cloud badges; never offline without one.
  NetworkConnectivityMonitor* connectivity = nullptr;
};

// The project list of the project-list route, over the entry canvas. Projects open through the root's entry
// flow (or straight away without a root). A file picked in the open panel (Open, File > Open) goes through the
// list's open flow, whose failure shows on the list's open-error line; New Project and a card's edit show the
// project form over the list, one at a time. The list owns its state, its host and its open flow.
ProjectListView* makeApplicationProjectList(AppState* appState, RootView* root, ApplicationProjectListParts parts);
// The same over the shared projects library, the standard user defaults and the application's panels.
QWidget* makeApplicationProjectList(AppState* appState, RootView* root,
                                    NetworkConnectivityMonitor* connectivity = nullptr);

}  // namespace vorn
