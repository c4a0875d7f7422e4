#pragma once

#include "projects/ProjectListHost.h"

#include <QPointer>

class QWidget;

#include <functional>

namespace vorn {

class AppState;
class RootView;

// The project list's view of the running application: the root state's account, menu flags, routes and open
// panel, and the root view's entry stage. The forms the list asks for (new project, feedback) are shown by
// whoever registers a presenter; until one is registered the request is logged and nothing is shown. Cloud
// projects have no service in this application yet, so the cloud refresh completes at once and a download
// reports that there is no cloud copy. Main thread only.
class AppProjectListHost : public ProjectListHost {
  Q_OBJECT

 public:
  AppProjectListHost(AppState* appState, RootView* root, QObject* parent = nullptr);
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
  void openProject(const ProjectStub& project) override;
  void openLibrary() override;
  void presentOpenPanel() override;
  void presentNewProjectForm() override;
  void presentFeedbackForm() override;
  void refreshCloudProjects(std::function<void()> done) override;
  bool isDownloading(const QUuid& projectID) const override;
  void downloadProject(const ProjectStub& project, DownloadDone done) override;
  void cancelDownload(const QUuid& projectID) override;

 private:
  QPointer<AppState> m_appState;
  QPointer<RootView> m_root;
  std::function<void()> m_newProjectForm;
  std::function<void()> m_feedbackForm;
};

// The project list of the project-list route: over the entry canvas, listing the shared projects library and
// opening through the root's entry flow. The list owns its state and its host.
QWidget* makeApplicationProjectList(AppState* appState, RootView* root);

}  // namespace vorn
