#pragma once

#include "app/AppLaunchConfiguration.h"
#include "app/AppNotification.h"
#include "app/AppState.h"
#include "app/QuitUploadCoordinator.h"
#include "platform/ProcessKeeps.h"

#include <QStringList>
#include <QUrl>

class QSettings;

#include <memory>
#include <optional>

namespace vorn {

class AppAgentHost;
class AppCommands;
class AppNotificationCenter;
class AppState;
class CacheBudgetCoordinator;
class DesktopAnimationSetting;
class HardwareProfile;
class ImageThumbnailCache;
class InstanceHandoff;
class LibraryFileNotices;
class MainWindow;
class NetworkConnectivityMonitor;
class ProjectSyncEngineRegistry;
class ProjectsLibrary;
class SettingsWindow;
class SystemPromptsStore;
class SoftwareUpdater;
class UnixSignalQuitter;
class VornAppDelegate;
class WaitingCloudChanges;

namespace VornFoundation {
class KeyboardFocusIndicator;
}

// Runs the application once the QApplication exists: builds the process-wide objects in their fixed
// order (notification centre, delegate, updater, launch configuration and crash reporting, root
// state, Agent Access, quit coordinator, connectivity monitor, fonts), then the windows and the menu bar; Agent Access
// starts last. Runs the event loop until a quit.
// SIGTERM, SIGINT and SIGHUP (the terminal it was started from closing) end the loop like a quit from the menu,
// without its question: the open project's save, its push and the edit leases' release go first. An exit() from
// inside the loop (Qt's, when the display goes away) ends the work and saves the open project before it goes on.
class Application {
 public:
  struct LaunchInputs {
    QStringList arguments;
    LaunchEnvironment environment;
    // The settings file; the user's standard settings when empty.
    QString settingsFile;
  };

  // The inputs of the running process.
  static LaunchInputs processInputs();

  explicit Application(const LaunchInputs& inputs = processInputs());
  // `handoff` holds the instance lock; this process then takes later launches' arguments.
  Application(const LaunchInputs& inputs, std::unique_ptr<InstanceHandoff> handoff);
  ~Application();

  AppNotificationCenter* notificationCenter() const { return m_notificationCenter.get(); }
  VornAppDelegate* delegate() const { return m_delegate.get(); }
  const SoftwareUpdater* updater() const { return m_updater.get(); }
  const AppLaunchConfiguration& launchConfiguration() const { return m_launchConfiguration; }
  AppState* appState() const { return m_appState.get(); }
  AppAgentHost* agentHost() const { return m_agentHost.get(); }
  QuitUploadCoordinator* quitCoordinator() const { return m_quit.get(); }
  WaitingCloudChanges* waitingChanges() const { return m_waitingChanges.get(); }
  NetworkConnectivityMonitor* connectivityMonitor() const { return m_connectivity.get(); }
  const QStringList& registeredFonts() const { return m_registeredFonts; }
  MainWindow* mainWindow() const { return m_window.get(); }
  AppCommands* commands() const { return m_commands.get(); }
  SettingsWindow* settingsWindow();
  SystemPromptsStore* systemPrompts() const { return m_systemPrompts.get(); }

  // The identifier of the notice that the session could not be saved.
  static constexpr char kKeyringUnavailableNoticeID[] = "session.keyringUnavailable";
  // The notice that a sign-out left the session's tokens in the keyring, unused.
  static constexpr char kKeyringNotClearedNoticeID[] = "session.keyringNotCleared";
  // The notice that an open project was kept when something else asked it to close (what was set aside), or kept
  // signed out for its export when the session ended.
  static constexpr char kKeptProjectNoticeID[] = "editor.keptOpen";
  // The notice of a password reset asked for from the account popover: the email went, or why it did not.
  static constexpr char kPasswordResetNoticeID[] = "account.passwordReset";

  // The notice of a project kept open, saying `message`.
  static AppNotification keptProjectNotice(const QString& message);
  // The notice of a reset email asked for from the account menu: `message` says it went, or why it did not.
  static AppNotification passwordResetNotice(const QString& message, bool failed);
  // The question a quit or a close of the open project asks before losing something (QuitUploadCoordinator's
  // UnsavedChanges): the changes a failed save left only in memory, and for a quit the exports under way, which end
  // with the process. `why`: what asks for a close the person did not ask for.
  static std::optional<QuitUploadPromptModel> leavingQuestion(const AppState& state,
                                                              QuitUploadCoordinator::Purpose purpose,
                                                              const QString& why);

  // A quit asked for by the user: the delegate decides, and the loop ends once it says so.
  void requestQuit();

  // Shows the window and runs the event loop; returns the process exit code.
  int run();

 private:
  // Starts following the machine's live signals and registers the process-wide caches.
  void startCacheBudget();
  // The services the root state owns, as the application makes them.
  AppState::Services makeAppStateServices(QSettings& defaults) const;
  // Connects the process-wide services to the root state.
  void wireAppState();
  // Handles a link or file the program was given.
  static void openLink(const QUrl& url);
  // The moment the end of the application begins, whichever way it comes (a termination signal, the quit decided, an
  // exit() from inside the loop, the run's end, its owner letting go of it): from here on the process's work is
  // ending (processkeeps::WorkEnding), so that what may be stopped stops (a camera raw's develop, a frame drawn for
  // the agent) and what cannot be is left to itself (a libheif decode), and neither holds the project's save or the
  // end behind it.
  void beginEnd();
  // The start of the end of the application's work, once, whichever way it ends (a quit ending run(), or its owner
  // letting go of it): nothing new is taken, what runs is cancelled and its caller answered, and the agent
  // endpoint's thread has ended.
  void endWork();
  // While the loop runs, an exit() from inside it runs endAtExit() first (processkeeps::armEndAtExit): the end of
  // the work, and the open project's save, without the event loop.
  void armEndAtExit();
  void endAtExit();
  void bringMainWindowForward();
  void receiveHandoff(const QStringList& arguments, const QString& workingDirectory);

  // Held from the moment the end begins until the application has gone (beginEnd).
  std::optional<processkeeps::WorkEnding> m_workEnding;
  // Goes after everything else: once nothing of this application is left to hand them more, the work the shared
  // thread pool and the process's keeps still run ends, and their threads are joined (processkeeps::endAllWork).
  struct WorkEnd {
    ~WorkEnd();
  } m_workEnd;
  // Goes last but one: the requests still running for this application (a list refresh, a catalog fetch, a retry's
  // pause, whatever its parts started while they went) end with it.
  struct RequestsInFlightEnd {
    ~RequestsInFlightEnd();
  } m_requestsInFlightEnd;
  std::unique_ptr<UnixSignalQuitter> m_signals;
  // Before every window, which it outlives.
  std::unique_ptr<VornFoundation::KeyboardFocusIndicator> m_keyboardFocus;
  // The desktop's animation setting, heard for the run and handed to every view's motion.
  std::unique_ptr<DesktopAnimationSetting> m_desktopAnimations;
  // The machine the application runs on, classified once for the process; everything the root makes scales by
  // this one.
  HardwareProfile* m_hardwareProfile = nullptr;
  // The budget every cache of the process joins, sized by that machine.
  CacheBudgetCoordinator* m_cacheBudget = nullptr;
  // The decoded image thumbnails, one cache for the process, in that budget.
  std::shared_ptr<ImageThumbnailCache> m_imageThumbnails;
  // The projects library, one for the process.
  ProjectsLibrary* m_projectStorage = nullptr;
  // The registry of the open projects' sync engines and leases, one for the process.
  ProjectSyncEngineRegistry* m_syncRegistry = nullptr;
  std::unique_ptr<AppNotificationCenter> m_notificationCenter;
  std::unique_ptr<LibraryFileNotices> m_libraryNotices;
  std::unique_ptr<VornAppDelegate> m_delegate;
  std::unique_ptr<SoftwareUpdater> m_updater;
  AppLaunchConfiguration m_launchConfiguration;
  std::unique_ptr<QSettings> m_defaults;
  std::unique_ptr<AppState> m_appState;
  std::unique_ptr<SystemPromptsStore> m_systemPrompts;
  std::unique_ptr<AppAgentHost> m_agentHost;
  // Before the quit coordinator, which tells it what a quit could not push.
  std::unique_ptr<WaitingCloudChanges> m_waitingChanges;
  std::unique_ptr<QuitUploadCoordinator> m_quit;
  std::unique_ptr<NetworkConnectivityMonitor> m_connectivity;
  QStringList m_registeredFonts;
  std::unique_ptr<MainWindow> m_window;
  std::unique_ptr<AppCommands> m_commands;
  std::unique_ptr<SettingsWindow> m_settingsWindow;
  std::unique_ptr<InstanceHandoff> m_handoff;
  bool m_keyringNoticePosted = false;
  bool m_workEnded = false;
};

}  // namespace vorn
