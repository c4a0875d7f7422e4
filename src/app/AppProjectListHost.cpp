#include "app/AppProjectListHost.h"

#include "app/AppState.h"
#include "app/shell/RootView.h"
#include "platform/Logging.h"
#include "projects/ProjectListView.h"
#include "storage/ProjectsLibrary.h"

namespace vorn {

AppProjectListHost::AppProjectListHost(AppState* appState, RootView* root, QObject* parent)
    : ProjectListHost(parent), m_appState(appState), m_root(root) {
  Q_ASSERT(appState);
  connect(appState, &AppState::currentUserChanged, this, &ProjectListHost::currentUserChanged);
  connect(appState, &AppState::showNewProjectSheetChanged, this, &ProjectListHost::showNewProjectSheetChanged);
  connect(appState, &AppState::feedbackRequestedChanged, this, &ProjectListHost::feedbackRequestedChanged);
  if (root) connect(root, &RootView::projectListStageChanged, this, &ProjectListHost::entryRevealedChanged);
}

AppProjectListHost::~AppProjectListHost() = default;

std::optional<QString> AppProjectListHost::currentUserID() const {
  if (!m_appState || !m_appState->currentUser()) return std::nullopt;
  return m_appState->currentUser()->id;
}

bool AppProjectListHost::canSubmitFeedback() const {
  return m_appState && m_appState->currentUser() && m_appState->currentUser()->canSubmitFeedback.value_or(false);
}

bool AppProjectListHost::showNewProjectSheet() const { return m_appState && m_appState->showNewProjectSheet(); }

void AppProjectListHost::setShowNewProjectSheet(bool value) {
  if (m_appState) m_appState->setShowNewProjectSheet(value);
}

bool AppProjectListHost::feedbackRequested() const { return m_appState && m_appState->feedbackRequested(); }

void AppProjectListHost::setFeedbackRequested(bool value) {
  if (m_appState) m_appState->setFeedbackRequested(value);
}

bool AppProjectListHost::isEntryRevealed() const {
  return !m_root || m_root->projectListStage() == EntryFlowStage::projectsCanvas;
}

void AppProjectListHost::openProject(const ProjectStub& project) {
  if (m_appState) m_appState->openProject(project);
}

void AppProjectListHost::openLibrary() {
  if (m_appState) m_appState->navigate(AppRoute::library());
}

void AppProjectListHost::presentOpenPanel() {
  if (m_appState) m_appState->presentOpenProjectPanel();
}

void AppProjectListHost::presentNewProjectForm() {
  if (m_newProjectForm) {
    m_newProjectForm();
    return;
  }
  qCWarning(logLibrary) << "New Project was asked for, but no project form is registered";
}

void AppProjectListHost::presentFeedbackForm() {
  if (m_feedbackForm) {
    m_feedbackForm();
    return;
  }
  qCWarning(logLibrary) << "Feedback was asked for, but no feedback form is registered";
}

void AppProjectListHost::refreshCloudProjects(std::function<void()> done) {
  if (done) done();
}

bool AppProjectListHost::isDownloading(const QUuid&) const { return false; }

void AppProjectListHost::downloadProject(const ProjectStub& project, DownloadDone done) {
  logNonFatal(logSync(), QStringLiteral("Could not download %1").arg(project.name),
              QStringLiteral("no cloud projects service"));
  if (done) done(std::nullopt, ProjectDownloadFailure::of(ProjectDownloadFailure::Kind::noCloudCopy));
}

void AppProjectListHost::cancelDownload(const QUuid&) {}

QWidget* makeApplicationProjectList(AppState* appState, RootView* root) {
  ProjectsLibrary& library = ProjectsLibrary::shared();
  auto* listState =
      new ProjectListState(ProjectListState::libraryActions(library), &library, library.cachedProjectStubs());
  auto* host = new AppProjectListHost(appState, root);
  ProjectListView::Options options;
  options.presentation = ProjectListPresentation::entryCanvas;
  QPointer<RootView> guardedRoot(root);
  options.onOpenProject = [guardedRoot, appState = QPointer<AppState>(appState)](const ProjectStub& project) {
    // The root plays the opening before the route changes; without it the project opens at once.
    if (guardedRoot) {
      guardedRoot->selectProject(project);
    } else if (appState) {
      appState->openProject(project);
    }
  };
  options.host = host;
  auto* view = new ProjectListView(listState, std::move(options));
  listState->setParent(view);
  host->setParent(view);
  return view;
}

}  // namespace vorn
