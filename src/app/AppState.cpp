#include "app/AppState.h"

#include "agent/AgentAccessCoordinator.h"
#include "generation/catalog/ModelCatalogService.h"
#include "media/VornObservability.h"
#include "media/devices/AudioDeviceStore.h"
#include "platform/CrashReporter.h"
#include "platform/MainThread.h"

#include <QLocale>
#include <QSettings>

namespace vorn {
namespace {

AppRoute initialRoute(const AppLaunchConfiguration& configuration) {
  return configuration.isVerification() ? AppRoute::projectList() : AppRoute::signIn();
}

template <typename T, typename Signal>
void assignObserved(AppState* state, T& field, const T& value, Signal signal) {
  assertMainThread();
  if (field == value) return;
  field = value;
  Q_EMIT(state->*signal)();
}

}  // namespace

// Raw pictures waiting for the disk cache's writer, at most.
constexpr std::int64_t kPreviewDiskCachePendingBytes = 64 * 1024 * 1024;

AppState::AppState(const AppLaunchConfiguration& launchConfiguration, std::int64_t previewDiskCacheCapBytes,
                   QObject* parent)
    : QObject(parent),
      m_launchConfiguration(launchConfiguration),
      m_previewDiskCacheCapBytes(previewDiskCacheCapBytes),
      m_previewDiskCache(
          std::make_shared<DiskFrameCache>(std::nullopt, previewDiskCacheCapBytes, kPreviewDiskCachePendingBytes)),
      m_route(initialRoute(launchConfiguration)),
      m_previousRoute(initialRoute(launchConfiguration)),
      m_hasCompletedInitialSessionValidation(launchConfiguration.isVerification()) {
  assertMainThread();
}

AppState::~AppState() { assertMainThread(); }

void AppState::setAgentAccess(std::unique_ptr<AgentAccessCoordinator> coordinator) {
  assertMainThread();
  m_agentAccess = std::move(coordinator);
  Q_EMIT agentAccessChanged();
}

AudioDeviceStore& AppState::audioDevices() {
  assertMainThread();
  if (!m_audioDevices) m_audioDevices = std::make_unique<AudioDeviceStore>(std::make_shared<QSettings>());
  return *m_audioDevices;
}

void AppState::navigate(const AppRoute& route) {
  assignObserved(this, m_previousRoute, m_route, &AppState::previousRouteChanged);
  assignObserved(this, m_route, route, &AppState::routeChanged);
}

void AppState::setAuthenticating(bool value) {
  assignObserved(this, m_isAuthenticating, value, &AppState::isAuthenticatingChanged);
}

void AppState::setHasCompletedInitialSessionValidation(bool value) {
  assignObserved(this, m_hasCompletedInitialSessionValidation, value,
                 &AppState::hasCompletedInitialSessionValidationChanged);
}

void AppState::setHasStartedInitialSessionValidation(bool value) {
  assignObserved(this, m_hasStartedInitialSessionValidation, value,
                 &AppState::hasStartedInitialSessionValidationChanged);
}

void AppState::startInitialSessionValidation() {
  assertMainThread();
  if (m_launchConfiguration.isVerification() || m_hasStartedInitialSessionValidation) return;
  setHasStartedInitialSessionValidation(true);
  // This build keeps no stored session to check, so the validation ends at once with nobody signed in.
  setHasCompletedInitialSessionValidation(true);
}

void AppState::setCurrentUser(const std::optional<UserDTO>& user) {
  assertMainThread();
  const bool signedIn = user && (!m_currentUser || m_currentUser->id != user->id);
  m_currentUser = user;
  VornObservability::setUser(user);
  Q_EMIT currentUserChanged();
  // The catalog lists what this account may use; it finishes on its own and nobody waits for it here.
  if (signedIn && m_modelCatalog) m_modelCatalog->refresh();
}

void AppState::setModelCatalog(std::unique_ptr<ModelCatalogService> catalog) {
  assertMainThread();
  m_modelCatalog = std::move(catalog);
  Q_EMIT modelCatalogChanged();
}

void AppState::setFeedbackRequested(bool value) {
  assignObserved(this, m_feedbackRequested, value, &AppState::feedbackRequestedChanged);
}

void AppState::setShowNewProjectSheet(bool value) {
  assignObserved(this, m_showNewProjectSheet, value, &AppState::showNewProjectSheetChanged);
}

void AppState::setProjectListEntrySource(EntryFlowAuthSource source) {
  assignObserved(this, m_projectListEntrySource, source, &AppState::projectListEntrySourceChanged);
}

void AppState::activateEditor(ActiveEditor* editor) {
  assertMainThread();
  if (m_activeEditor == editor) return;
  m_activeEditor = editor;
  Q_EMIT activeEditorStateChanged();
}

void AppState::deactivateEditor(ActiveEditor* editor) {
  assertMainThread();
  if (m_activeEditor != editor) return;
  m_activeEditor = nullptr;
  Q_EMIT activeEditorStateChanged();
}

std::optional<QUrl> AppState::runOpenPanel(const ProjectOpenPanelRequest& request) {
  if (m_openPanelRunner) return m_openPanelRunner(request);
  return runProjectOpenPanel(request);
}

void AppState::setProjectFileOpener(QObject* owner, ProjectFileOpener opener) {
  assertMainThread();
  m_projectFileOpenerOwner = owner;
  m_projectFileOpener = owner ? std::move(opener) : ProjectFileOpener{};
}

bool AppState::hasProjectFileOpener() const {
  return m_projectFileOpenerOwner && m_projectFileOpener.open && m_route == AppRoute::projectList();
}

void AppState::presentOpenProjectPanel() {
  assertMainThread();
  const bool listOpens = hasProjectFileOpener();
  const bool admitsFCPXML = listOpens && m_projectFileOpener.admitsFCPXML && m_projectFileOpener.admitsFCPXML();
  const std::optional<QUrl> chosen = runOpenPanel(projectOpenPanelRequest(admitsFCPXML));
  if (!chosen) return;
  QMetaObject::invokeMethod(
      this,
      [this, url = *chosen] {
        // The route may have changed while the panel was up.
        if (hasProjectFileOpener()) {
          m_projectFileOpener.open(url);
        } else {
          openProjectFile(url);
        }
      },
      Qt::QueuedConnection);
}

void AppState::openProjectFile(const QUrl& url) {
  assertMainThread();
  QPointer<AppState> weakSelf(this);
  ProjectsLibraryAccess* library = projectsLibrary();
  library->loadProject(url, [weakSelf, library, url](std::optional<Project> project) {
    // An unreadable bundle leaves everything as it was; nothing is shown.
    if (!weakSelf || !project) return;
    ProjectStub stub;
    stub.id = project->id;
    stub.libraryID.projectID = project->id;
    stub.libraryID.locationKey = library->locationKey(url);
    stub.name = project->name;
    stub.shortID = project->shortID;
    stub.createdAt = project->createdAt;
    stub.modifiedAt = project->modifiedAt;
    stub.tone = project->tone;
    stub.resolution = project->resolution;
    stub.lastOpened = QLocale().toString(project->modifiedAt.toLocalTime(), QStringLiteral("MMM dd")).toUpper();
    stub.url = url;
    weakSelf->openProject(stub);
  });
}

ProjectsLibraryAccess* AppState::projectsLibrary() const {
  return m_projectsLibrary ? m_projectsLibrary : &sharedProjectsLibraryAccess();
}

void AppState::openProject(const ProjectStub& stub) {
  assertMainThread();
  if (stub.url) projectsLibrary()->recordRecentProject(*stub.url);
  VornObservability::record(observability::ProjectSelected{stub.id.toString(QUuid::WithoutBraces).toUpper()});
  navigate(AppRoute::editor(stub));
}

void AppState::closeProject() {
  assertMainThread();
  setProjectListEntrySource(EntryFlowAuthSource::editorReturn);
  navigate(AppRoute::projectList());
}

void AppState::closeLibrary() {
  assertMainThread();
  setProjectListEntrySource(EntryFlowAuthSource::storedSession);
  navigate(AppRoute::projectList());
}

}  // namespace vorn
