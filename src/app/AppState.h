#pragma once

#include "app/ActiveEditor.h"
#include "app/AppLaunchConfiguration.h"
#include "app/AppRoute.h"
#include "app/ProjectsLibraryAccess.h"
#include "backend/records/AccountRecords.h"
#include "projects/ProjectOpenPanel.h"

#include "render/frame/DiskFrameCache.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

class AgentAccessCoordinator;
class AudioDeviceStore;

// The root state of the application: one object on the main thread for the whole process. It holds
// the route the main window shows, the signed-in account, the request flags the menu sets for the
// screens, and the open project's editor (`activeEditorState`), through which menu commands, the
// quit flow and agent tools reach the open project. Setters compare first: an unchanged value is
// stored without a change signal, except for the fields noted below.
//
// The account, billing, cloud-project and deep-link flows, and the services they use, join this
// object as those subsystems are built.
class AppState : public QObject {
  Q_OBJECT
 public:
  AppState(const AppLaunchConfiguration& launchConfiguration, std::int64_t previewDiskCacheCapBytes,
           QObject* parent = nullptr);
  ~AppState() override;

  const AppLaunchConfiguration& launchConfiguration() const { return m_launchConfiguration; }
  // The byte cap the preview disk cache is made with (0 for verification runs and test hosts).
  std::int64_t previewDiskCacheCapBytes() const { return m_previewDiskCacheCapBytes; }
  // The process's one disk cache of rendered preview frames, made with the application state (in the
  // user's cache folder, with that cap; a cap of 0 stores nothing). Every open editor's frame engine
  // reads and fills it.
  const std::shared_ptr<DiskFrameCache>& previewDiskCache() const { return m_previewDiskCache; }

  // Navigation. `navigate` assigns `previousRoute` the route being left, then `route` the new one.
  const AppRoute& route() const { return m_route; }
  const AppRoute& previousRoute() const { return m_previousRoute; }
  void navigate(const AppRoute& route);

  bool isAuthenticating() const { return m_isAuthenticating; }
  void setAuthenticating(bool value);
  bool hasCompletedInitialSessionValidation() const { return m_hasCompletedInitialSessionValidation; }
  void setHasCompletedInitialSessionValidation(bool value);
  bool hasStartedInitialSessionValidation() const { return m_hasStartedInitialSessionValidation; }
  void setHasStartedInitialSessionValidation(bool value);
  // Validates the stored session once per process; a verification run never does.
  void startInitialSessionValidation();

  // Notifies on every assignment, also of an equal account.
  const std::optional<UserDTO>& currentUser() const { return m_currentUser; }
  void setCurrentUser(const std::optional<UserDTO>& user);

  bool feedbackRequested() const { return m_feedbackRequested; }
  void setFeedbackRequested(bool value);
  bool showNewProjectSheet() const { return m_showNewProjectSheet; }
  void setShowNewProjectSheet(bool value);
  EntryFlowAuthSource projectListEntrySource() const { return m_projectListEntrySource; }
  void setProjectListEntrySource(EntryFlowAuthSource source);

  // The open project's editor, owned by the editor view.
  ActiveEditor* activeEditorState() const { return m_activeEditor.data(); }
  // Makes `editor` the active one unless it already is.
  void activateEditor(ActiveEditor* editor);
  // Called by an editor view that goes away: clears the field only while it still holds `editor`.
  void deactivateEditor(ActiveEditor* editor);

  // The Agent Access switch and its endpoint; set once by the launch.
  AgentAccessCoordinator* agentAccess() const { return m_agentAccess.get(); }
  void setAgentAccess(std::unique_ptr<AgentAccessCoordinator> coordinator);

  // The machine's audio devices and the user's choice of them, made on first use with the standard settings
  // and kept for the life of the process.
  AudioDeviceStore& audioDevices();

  // Project storage; the shared projects library unless replaced (tests).
  void setProjectsLibrary(ProjectsLibraryAccess* library) { m_projectsLibrary = library; }
  // Replaces the modal open panel; tests answer it without a dialog. Returns the chosen file.
  void setOpenPanelRunner(ProjectOpenPanelRunner runner) { m_openPanelRunner = std::move(runner); }

  // Where a file picked on the project list goes: the list's own open flow, which shows its failures on the
  // list and imports FCPXML files while that switch is on. Used while `owner` lives and the project list is
  // the route; elsewhere a picked bundle opens through `openProjectFile`.
  struct ProjectFileOpener {
    std::function<bool()> admitsFCPXML;
    std::function<void(const QUrl&)> open;
  };
  void setProjectFileOpener(QObject* owner, ProjectFileOpener opener);

  // Runs the open panel and opens the picked file after the panel has closed.
  void presentOpenProjectPanel();
  void openProjectFile(const QUrl& url);
  void openProject(const ProjectStub& stub);
  void closeProject();
  void closeLibrary();

 Q_SIGNALS:
  void routeChanged();
  void previousRouteChanged();
  void isAuthenticatingChanged();
  void hasCompletedInitialSessionValidationChanged();
  void hasStartedInitialSessionValidationChanged();
  void currentUserChanged();
  void feedbackRequestedChanged();
  void showNewProjectSheetChanged();
  void projectListEntrySourceChanged();
  void activeEditorStateChanged();
  void agentAccessChanged();

 private:
  std::optional<QUrl> runOpenPanel(const ProjectOpenPanelRequest& request);
  bool hasProjectFileOpener() const;
  ProjectsLibraryAccess* projectsLibrary() const;

  AppLaunchConfiguration m_launchConfiguration;
  std::int64_t m_previewDiskCacheCapBytes;
  std::shared_ptr<DiskFrameCache> m_previewDiskCache;
  AppRoute m_route;
  AppRoute m_previousRoute;
  bool m_isAuthenticating = false;
  bool m_hasCompletedInitialSessionValidation;
  bool m_hasStartedInitialSessionValidation = false;
  std::optional<UserDTO> m_currentUser;
  bool m_feedbackRequested = false;
  bool m_showNewProjectSheet = false;
  EntryFlowAuthSource m_projectListEntrySource = EntryFlowAuthSource::storedSession;
  QPointer<ActiveEditor> m_activeEditor;
  std::unique_ptr<AgentAccessCoordinator> m_agentAccess;
  std::unique_ptr<AudioDeviceStore> m_audioDevices;
  ProjectsLibraryAccess* m_projectsLibrary = nullptr;
  ProjectOpenPanelRunner m_openPanelRunner;
  QPointer<QObject> m_projectFileOpenerOwner;
  ProjectFileOpener m_projectFileOpener;
};

}  // namespace vorn
