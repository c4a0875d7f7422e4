#include "app/Application.h"

#include "agent/AgentAccessCoordinator.h"
#include "agent/AgentToolRegistry.h"
#include "agent/tools/CanvasTools.h"
#include "agent/tools/CaptionTools.h"
#include "agent/tools/GenerationTools.h"
#include "agent/tools/LibraryTools.h"
#include "agent/tools/MetaTools.h"
#include "agent/tools/ModifierTools.h"
#include "agent/tools/ProjectTools.h"
#include "agent/tools/TimelineTools.h"
#include "agent/tools/TransportTools.h"
#include "app/AppAgentHost.h"
#include "app/AppCommands.h"
#include "app/AppNotification.h"
#include "app/AppNotificationCenter.h"
#include "app/AppNotificationHost.h"
#include "app/AppProjectListHost.h"
#include "app/AppSignInHost.h"
#include "app/AppState.h"
#include "app/ApplicationAuthorizedClient.h"
#include "app/ApplicationBilling.h"
#include "app/ApplicationCreditBalance.h"
#include "app/ApplicationEditorScreen.h"
#include "app/CrashReportingStart.h"
#include "app/DebugFailureInjectionStore.h"
#include "app/EditorEnvironment.h"
#include "app/FreePlanChoiceStore.h"
#include "app/InstanceHandoff.h"
#include "app/LaunchEnvironmentChecks.h"
#include "app/LibraryFileNotices.h"
#include "app/MainWindow.h"
#include "app/MainWindowPresenter.h"
#include "app/NetworkConnectivityMonitor.h"
#include "app/QuitUploadCoordinator.h"
#include "app/ResourceFonts.h"
#include "app/SettingsWindow.h"
#include "app/VornAppDelegate.h"
#include "app/WaitingCloudChanges.h"
#include "app/shell/MainWindowFrame.h"
#include "app/shell/RootView.h"
#include "app/shell/SignInReturnControl.h"
#include "backend/APIClient.h"
#include "backend/DeviceLabel.h"
#include "backend/EntitlementsChangeMonitor.h"
#include "backend/EntitlementsEventStream.h"
#include "backend/auth/AccountEndpoints.h"
#include "backend/auth/AuthService.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "backend/auth/GoogleSignInIdentityProvider.h"
#include "backend/push/PushNotificationService.h"
#include "backend/records/DeviceRecords.h"
#include "backend/views/SignInView.h"
#include "backend/views/WaitlistView.h"
#include "billing/CreditBalanceService.h"
#include "canvas/cards/ImageThumbnailCache.h"
#include "canvas/cards/VideoThumbnailExtractor.h"
#include "canvas/layers/CardSnapshotRendering.h"
#include "canvas/text/TextCardSnapshotCache.h"
#include "cloud/CloudProjectsService.h"
#include "cloud/ProjectSyncEngineRegistry.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/KeyboardFocus.h"
#include "design/foundation/ReduceMotion.h"
#include "editor/EditorExport.h"
#include "editor/GenerateCaptionsCommand.h"
#include "generation/SystemPromptsStore.h"
#include "generation/catalog/ModelCatalogService.h"
#include "library/service/LibraryService.h"
#include "library/service/assetpacks/AssetPackService.h"
#include "library/views/LibraryView.h"
#include "library/views/VornAssetsDownloadBar.h"
#include "media/CacheBudgetCoordinator.h"
#include "media/HardwareProfile.h"
#include "media/VornObservability.h"
#include "platform/CrashReporter.h"
#include "platform/DesktopAnimationSetting.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/ProcessKeeps.h"
#include "platform/SoftwareUpdater.h"
#include "platform/TemporaryFiles.h"
#include "platform/UnixSignalQuitter.h"
#include "platform/WorkPools.h"
#include "platform/image/PictureDecodeCache.h"
#include "render/export/ModifierPreviewPipeline.h"
#include "render/frame/StillPictureCache.h"
#include "storage/ProjectsLibrary.h"
#include "storage/SaveScheduler.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMenuBar>
#include <QPointer>
#include <QSettings>
#include <QtConcurrent/QtConcurrentRun>

#include <csignal>

#include <qcoro/qcorofuture.h>

namespace vorn {

namespace {

// The least the pictures decoded for every path may hold: a 25-megapixel camera's develop with room to spare.
constexpr std::int64_t kLeastPictureDecodeBudgetBytes = 256LL * 1024 * 1024;

// How long the end of the application waits for the saves its closing editors started.
constexpr std::chrono::seconds kClosingWorkLimit{30};
// How long an end from inside the event loop waits for the open project's save, and then for the work still running.
constexpr std::chrono::seconds kLastWorkLimit{5};

// What an agent hears of a call the application's end cancelled.
const QString kQuitBeforeCaptions = QStringLiteral("Vorn Studio quit before the captions were made.");
const QString kQuitBeforeCall = QStringLiteral("Vorn Studio quit before the call finished.");

// Why a project named on the command line (or by a later launch) cannot be opened at all, in words for the user;
// none when there is a folder to try. File names reach the application decoded as UTF-8 text: a folder named in
// another encoding (Latin-1 "Caf\xe9") arrives with its stray bytes replaced and cannot be reached by that name.
std::optional<QString> projectFileRefusal(const QString& path) {
  const QFileInfo info(path);
  if (info.isDir()) return std::nullopt;
  if (path.contains(QChar::ReplacementCharacter)) {
    return QStringLiteral("\u201c%1\u201d could not be opened: its name is not UTF-8 text, and Vorn Studio reads file "
                          "names as UTF-8. Rename the folder in the file manager, then open it again.")
        .arg(info.fileName());
  }
  return QStringLiteral("\u201c%1\u201d could not be opened: there is no project folder at %2.")
      .arg(info.fileName(), QDir::toNativeSeparators(info.absoluteFilePath()));
}

// What a process of ours that was killed or crashed left in the temporary folder (its work never ended, so nothing
// removed it) goes as the next one starts; the files of an instance still running (another data folder's, another
// user's) stay. The folder is read off the main thread.
void sweepTemporaryLeftovers() {
  (void)QtConcurrent::run(&workpools::quickJobs(), [] {
    if (processkeeps::workIsEnding()) return;
    if (const int swept = temporaryfiles::sweepLeftovers(); swept > 0) {
      qCInfo(logRuntime).noquote() << QStringLiteral("Temporary files of ended processes removed → %1").arg(swept);
    }
  });
}

// This computer's name as the cloud revisions it pushes carry it.
QCoro::Task<QString> applicationDeviceLabel() {
  const QFuture<QString> naming = defaultDeviceLabel();
  co_return co_await naming;
}

}  // namespace

Application::LaunchInputs Application::processInputs() {
  return {QCoreApplication::arguments(), currentLaunchEnvironment(), {}};
}

Application::Application(const LaunchInputs& inputs) : Application(inputs, nullptr) {}

void Application::openLink(const QUrl& url) {
  if (GoogleSignInIdentityProvider::handleOpenURL(url)) return;
  // The query and the fragment may carry tokens: the log keeps where the link pointed, no more.
  const QUrl shown = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
  qCInfo(logRuntime).noquote() << QStringLiteral("No handler for the link %1").arg(shown.toDisplayString());
}

void Application::startCacheBudget() {
  // The profile first: the coordinator sizes every share from it. The launch classifies the machine here, after
  // crash reporting has started.
  m_hardwareProfile = &HardwareProfile::shared();
  m_hardwareProfile->startMonitoring();
  m_cacheBudget = &CacheBudgetCoordinator::shared();
  CacheBudgetCoordinator& coordinator = *m_cacheBudget;
  coordinator.startObserving();
  // The process-wide text card cache outlives every registration; the registry must not delete it.
  coordinator.registerCache(std::shared_ptr<VornCache>(&TextCardSnapshotCache::shared(), [](VornCache*) {}));
  m_imageThumbnails = ImageThumbnailCache::sharedPointer();
  coordinator.registerCache(m_imageThumbnails);
  coordinator.registerCache(VideoThumbnailExtractor::sharedPointer());
  coordinator.registerCache(StillPictureCache::sharedPointer());
  // The pictures decoded for every path hold to the decoded frames' share (the newest one stays past it), and go
  // under memory pressure with the rest.
  PictureDecodeCache::shared().setByteBudget([] {
    return std::max(HardwareProfile::shared().cacheBudgetBytes(HardwareProfile::CacheBudgetSlice::videoFrame),
                    kLeastPictureDecodeBudgetBytes);
  });
  coordinator.registerCache(PictureDecodeCache::sharedPointer());
  // Canvas card snapshots preview image modifiers with the export pipeline's kernels, which the canvas
  // cannot reach by itself.
  CardSnapshotRendering::installModifierPreview(&ModifierPreviewPipeline::previewableModifiers,
                                                &ModifierPreviewPipeline::render);
}

Application::Application(const LaunchInputs& inputs, std::unique_ptr<InstanceHandoff> handoff)
    : m_signals(std::make_unique<UnixSignalQuitter>(std::initializer_list<int>{SIGTERM, SIGINT, SIGHUP})) {
  assertMainThread();
  // The main window comes back through a later launch; closing it does not end the application.
  QApplication::setQuitOnLastWindowClosed(false);
  // Before any view: a screen reader asks about a widget as soon as it is named, and the answer is kept.
  VornFoundation::installAccessibilityFactory();
  // Keyboard access to every window's controls: Space and Return press a focused button, and the focus ring shows
  // where the keyboard is.
  m_keyboardFocus = std::make_unique<VornFoundation::KeyboardFocusIndicator>();
  // A desktop with its animations turned off gets every view's changes at once, from its first answer on and as it
  // changes while running.
  m_desktopAnimations = std::make_unique<DesktopAnimationSetting>();
  QObject::connect(m_desktopAnimations.get(), &DesktopAnimationSetting::animationsOffChanged,
                   [](bool off) { VornFoundation::setDesktopAnimationsOff(off); });
  m_desktopAnimations->start();

  m_notificationCenter = std::make_unique<AppNotificationCenter>();
  m_libraryNotices = std::make_unique<LibraryFileNotices>(m_notificationCenter.get());
  m_delegate = std::make_unique<VornAppDelegate>();
  if (!isRunningInPlayground(inputs.environment)) m_updater = std::make_unique<SoftwareUpdater>();

  m_launchConfiguration = AppLaunchConfiguration::resolve(inputs.arguments, inputs.environment);
  // The back end's push registration reads the build's push environment from here.
  setBuildInfoDictionary(AppLaunchConfiguration::buildInfoDictionary());
  startCrashReporting(m_launchConfiguration.sentry, CrashReporter::shared());

  startCacheBudget();
  sweepTemporaryLeftovers();

  m_defaults = inputs.settingsFile.isEmpty() ? std::make_unique<QSettings>()
                                             : std::make_unique<QSettings>(inputs.settingsFile, QSettings::IniFormat);
  // Before any window exists, so no stale frame can be applied to one.
  purgeStoredWindowFrames(*m_defaults, QCoreApplication::organizationDomain());
  const bool isTestHost = isRunningUnderTestsOrPreviews(inputs.environment);
  // Before anything asks for the session: a test host's tokens never reach the keyring.
  AuthSessionCoordinator::configureLaunch(
      isRunningUnderTests(inputs.environment),
      {[](const QString& reason) { VornObservability::capture(observability::AuthSessionInvalidated{reason}); },
       [](const QString& tokenKind) {
         VornObservability::capture(observability::AuthTokenPersistenceFailed{tokenKind});
       }});
  const std::int64_t previewCap =
      previewDiskCacheCapBytes(isTestHost, m_launchConfiguration.isVerification(), *m_defaults);
  m_projectStorage = &ProjectsLibrary::shared();
  m_syncRegistry = &ProjectSyncEngineRegistry::shared();
  m_appState = std::make_unique<AppState>(m_launchConfiguration, previewCap, makeAppStateServices(*m_defaults));
  wireAppState();
  // One store of saved system prompts for the whole process, shared by every window that shows them.
  m_systemPrompts = std::make_unique<SystemPromptsStore>(SystemPromptsStore::defaultStorageFile());

  m_agentHost = std::make_unique<AppAgentHost>(m_appState.get(), isTestHost);
  // The tool families in the order agents see them; the providers are stateless, so one set serves
  // every registry the switch builds.
  // The tools are made once for the process, so the Library they reach is looked up at each call: the process's,
  // which is the root state's (the application gives its root state no other).
  const auto mediaLibrary = []() -> LibraryService& { return LibraryService::shared(); };
  m_appState->setAgentAccess(
      std::make_unique<AgentAccessCoordinator>(m_agentHost.get(), m_defaults.get(), isTestHost, [mediaLibrary] {
        static const MetaTools meta;
        static const ProjectTools project;
        static const CanvasTools canvas;
        static const TimelineTools timeline(mediaLibrary);
        static const ModifierTools modifier;
        static const CaptionTools caption;
        static const GenerationTools generation;
        static const LibraryTools library(mediaLibrary);
        static const TransportTools transport;
        const QList<const AgentToolProvider*> providers{&meta,    &project,    &canvas,  &timeline, &modifier,
                                                        &caption, &generation, &library, &transport};
        return std::make_unique<AgentToolRegistry>(providers);
      }));

  QPointer<AppState> weakState(m_appState.get());
  m_quit = std::make_unique<QuitUploadCoordinator>(
      m_syncRegistry,
      [weakState]() -> std::optional<QFuture<void>> {
        if (!weakState || !weakState->activeEditorState()) return std::nullopt;
        return weakState->activeEditorState()->saveNow();
      },
      [this](bool terminate) {
        if (!terminate) return;
        beginEnd();
        // A launch that comes while the loop ends is told the instance is going.
        if (m_handoff) m_handoff->refuseHandoffs();
        QCoreApplication::quit();
      });
  // A quit the person asked for, or their close of the project, asks before it loses anything (leavingQuestion).
  m_quit->setUnsavedChanges(
      [weakState](QuitUploadCoordinator::Purpose purpose, const QString& why) -> std::optional<QuitUploadPromptModel> {
        return weakState ? leavingQuestion(*weakState, purpose, why) : std::nullopt;
      });
  // An export the question names ends while it is up: the question says what is left, or the quit goes on. Asked on
  // the next turn, once an editor that closes has handed its export on.
  QObject::connect(m_appState.get(), &AppState::runningExportsChanged, m_quit.get(),
                   &QuitUploadCoordinator::reconsiderQuestion, Qt::QueuedConnection);
  // Closing the project back to the list saves the person's changes first, and asks before losing what that save
  // could not write. With none waiting, the editor's own last save as it closes is all there is to do.
  m_appState->setProjectCloser([quit = QPointer<QuitUploadCoordinator>(m_quit.get()), weakState](
                                   std::function<void()> close, const QString& why) {
    ActiveEditor* editor = weakState ? weakState->activeEditorState() : nullptr;
    if (quit && editor && editor->hasUnsavedChanges()) {
      quit->closeProject(std::move(close), why);
    } else if (close) {
      close();
    }
  });
  // What a quit could not push is pushed once the next launch is signed in.
  const EditorState::CloudEnvironment cloud =
      makeEditorCloudEnvironment(*m_projectStorage, m_appState->authSession(), m_syncRegistry);
  WaitingCloudChanges::Exchanges waiting;
  waiting.makeEngine = [sync = cloud.syncExchanges](QUuid projectID, QString bundlePath) {
    return std::make_unique<ProjectSyncEngine>(projectID, std::move(bundlePath), sync(projectID), false,
                                               ProjectSyncEngine::Environment{});
  };
  waiting.makeLeaseClient = cloud.makeLeaseClient;
  m_waitingChanges = std::make_unique<WaitingCloudChanges>(
      *m_defaults, m_syncRegistry, std::move(waiting),
      [notices = m_notificationCenter.get()](const AppNotification& notice) { notices->post(notice); });
  m_waitingChanges->setWithdraw([notices = m_notificationCenter.get()](const QString& noticeID) {
    notices->dismiss(noticeID, AppNotification::DismissReason::programmatic());
  });
  // A move's upload is told apart from a push: signing out ends it instead of leaving it to wait.
  m_quit->setIsMoving([weakState](const QUuid& projectID) {
    return weakState && weakState->cloudProjects().moveProgress().contains(projectID);
  });
  m_quit->setOnLeftUnpushed([changes = m_waitingChanges.get(), weakState](const QStringList& bundlePaths) {
    const QString account = weakState && weakState->currentUser() ? weakState->currentUser()->id : QString();
    changes->recordLeftUnpushed(bundlePaths, account);
  });
  // Signing out closes the session as quitting closes the application: the open project's save, its push (shown
  // while it takes its time) and the leases, before the tokens go. What could not go up waits for the same account.
  m_appState->setSessionCloser([this](std::function<void(bool)> done) {
    m_quit->closeSession([done = std::move(done)](bool proceed, const QStringList&) {
      if (done) done(proceed);
    });
  });
  // The session's end records what it leaves unpushed, on every road to it: a sign-out after its closing work, a
  // session that expires under that work or under an edit's push.
  m_appState->setUnpushedAtSessionEnd([changes = m_waitingChanges.get()](const UserDTO& user, const QStringList& unpushed) {
    changes->recordSignedOutUnpushed(unpushed, user.id, user.email);
  });
  // At each sign-in, and as the account's cloud list comes: a change made while nobody was signed in is the account's
  // only by its project's link and that list.
  const auto pushWaitingChanges = [this] {
    if (const std::optional<UserDTO>& user = m_appState->currentUser()) {
      const CloudProjectsService& cloud = m_appState->cloudProjects();
      m_waitingChanges->pushWaiting(
          SignedInAccount{user->id, cloud.accountID() == user->id ? cloud.listedProjectIDs() : std::nullopt});
    } else {
      m_waitingChanges->forgetAccount();
    }
  };
  QObject::connect(m_appState.get(), &AppState::currentUserChanged, m_waitingChanges.get(), pushWaitingChanges);
  QObject::connect(&m_appState->cloudProjects(), &CloudProjectsService::remoteProjectsChanged, m_waitingChanges.get(),
                   pushWaitingChanges);
  m_delegate->terminationGuard = [this] { return m_quit->handleTerminateRequest(); };
  // A termination signal quits through the same closing work, while the window can still show its progress.
  m_signals->setQuitHandler([this](int) {
    beginEnd();
    m_quit->handleTerminationSignal();
  });
  m_delegate->terminationHook = [this] { endWork(); };
  m_delegate->bringMainWindowForward = [] { MainWindowPresenter::presentMainWindow(); };

  m_connectivity = std::make_unique<NetworkConnectivityMonitor>(
      NetworkConnectivityMonitor::kApplicationOfflineDebounceSeconds, makeSystemNetworkPathSource());

  m_registeredFonts = registerResourceFonts(resourceFontFolders());

  m_window = std::make_unique<MainWindow>(m_notificationCenter.get());
  RootView::Services rootServices;
  rootServices.delegate = m_delegate.get();
  // A bundle that is there but cannot be read is told as one that is not there at all, whichever way it came.
  m_appState->setProjectOpenFailureReporter([notices = m_notificationCenter.get()](const QString& message) {
    AppNotification notice(QStringLiteral("launch.projectNotOpened"));
    notice.kind = AppNotification::Kind::error;
    notice.title = QStringLiteral("The project could not be opened");
    notice.message = message;
    notices->post(notice);
  });
  // What is told of a project's removal names the account's project: it is the account's, and goes once another
  // account signs in, or nobody.
  const auto removalsTold = std::make_shared<QHash<QString, QString>>();
  m_appState->setCloudNoticeReporter([notices = m_notificationCenter.get(), state = m_appState.get(), removalsTold](
                                         const QUuid& projectID, const CloudDetachNotice& detached) {
    AppNotification notice(QStringLiteral("cloud.removedElsewhere.") + projectID.toString(QUuid::WithoutBraces));
    notice.kind = AppNotification::Kind::info;
    notice.title = detached.title;
    notice.message = detached.detail;
    notices->post(notice);
    removalsTold->insert(notice.id(), state->currentUser() ? state->currentUser()->id : QString());
  });
  QObject::connect(m_appState.get(), &AppState::currentUserChanged, m_notificationCenter.get(),
                   [notices = m_notificationCenter.get(), state = m_appState.get(), removalsTold] {
                     const QString signedIn = state->currentUser() ? state->currentUser()->id : QString();
                     for (auto told = removalsTold->begin(); told != removalsTold->end();) {
                       if (told.value() == signedIn) {
                         ++told;
                         continue;
                       }
                       notices->dismiss(told.key(), AppNotification::DismissReason::programmatic());
                       told = removalsTold->erase(told);
                     }
                   });
  // A project bundle given on the command line or handed over by a later launch opens in the editor; a deep link
  // becomes the root state's pending link (the root view carries it out); anything else is offered to Google
  // sign-in.
  rootServices.handleLink = [appState = m_appState.get(), notices = m_notificationCenter.get()](const QUrl& url) {
    if (url.isLocalFile() && url.toLocalFile().endsWith(QStringLiteral(".vornproj"), Qt::CaseInsensitive)) {
      if (const std::optional<QString> reason = projectFileRefusal(url.toLocalFile())) {
        logNonFatal(logRuntime(), QStringLiteral("Could not open the project given on the command line"), *reason);
        AppNotification notice(QStringLiteral("launch.projectNotOpened"));
        notice.kind = AppNotification::Kind::error;
        notice.title = QStringLiteral("The project could not be opened");
        notice.message = *reason;
        notices->post(notice);
        return;
      }
      appState->openProjectFile(url);
      return;
    }
    if (appState->receiveDeepLink(url)) return;
    openLink(url);
  };
  rootServices.refreshAfterActivation = [appState = m_appState.get()] { appState->refreshAfterActivation(); };
  HardwareProfile* hardware = m_hardwareProfile;
  // Every motion the views time by it is at once on a desktop with its animations turned off.
  rootServices.effectsIntensity = [hardware] { return VornFoundation::effectsIntensity(hardware->effectsIntensity()); };
  // The sync engines pick their work up again when the connection comes back.
  rootServices.connectivity = m_connectivity.get();
  rootServices.updateSyncConnectivity = [registry = m_syncRegistry](NetworkConnectivityStatus status) {
    registry->updateConnectivity(status);
  };
  rootServices.assetPacks = &AssetPackService::shared();
  rootServices.notificationCenter = m_notificationCenter.get();
  rootServices.quitGuard = m_quit.get();
  rootServices.cachedProjectStubs = [projects = m_projectStorage] { return projects->cachedProjectStubs(); };
  // The screens join as they are built; until then the root shows its placeholders.
  RootView::Screens screens;
  AppState* appState = m_appState.get();
  // Each account screen holds its own view of the root state, which goes with it.
  screens.signIn = [appState](RootView*) -> QWidget* {
    auto* host = new AppSignInHost(appState);
    auto* view = new SignInView(host, SignInPresentation::entryCanvas, false, SignInView::AuthMode::signIn, false);
    host->setParent(view);
    new SignInReturnControl(appState, view);
    return view;
  };
  screens.waitlist = [appState](RootView*) -> QWidget* {
    auto* host = new AppSignInHost(appState);
    auto* view = new WaitlistView(host);
    host->setParent(view);
    return view;
  };
  screens.projectList = [appState, connectivity = m_connectivity.get()](RootView* root) -> QWidget* {
    return makeApplicationProjectList(appState, root, connectivity);
  };
  std::shared_ptr<QSettings> editorDefaults(m_defaults.get(), [](QSettings*) {});
  ApplicationEditorLinks editorLinks;
  editorLinks.connectivity = m_connectivity.get();
  editorLinks.systemPrompts = m_systemPrompts.get();
  screens.editor = [appState, editorDefaults, editorLinks](RootView* root, const ProjectStub& project) -> QWidget* {
    return makeApplicationEditor(appState, root, project, editorDefaults, editorLinks);
  };
  // Agent tools reach the editor state behind the open editor screen.
  m_agentHost->setEditorStateResolver(&editorStateOfActiveEditor);
  screens.library = [appState](RootView*) -> QWidget* {
    LibraryView::Options library;
    library.service = &appState->mediaLibrary();
    library.onBack = [appState] { appState->closeLibrary(); };
    library.makeDownloadBar = [](QWidget* parent) -> QWidget* {
      return new VornAssetsDownloadBar(&AssetPackService::shared(), parent);
    };
    return new LibraryView(std::move(library));
  };
  m_window->setRootView(new RootView(m_appState.get(), std::move(screens), std::move(rootServices)));
  configureMainWindow(m_window.get(), m_defaults.get(), MainWindowPresenter::kMainWindowIdentifier);
  MainWindowPresenter::setOpenMainWindowHook([this] { bringMainWindowForward(); });
  if (AppNotificationHost* host = m_window->notificationHost()) {
    host->setEffectsIntensityProvider(
        [hardware] { return VornFoundation::effectsIntensity(hardware->effectsIntensity()); });
  }
  m_commands = std::make_unique<AppCommands>(m_appState.get(), m_updater.get(), m_window->menuBar(),
                                             &DebugFailureInjectionStore::shared());
  m_commands->setQuitHandler([this] { requestQuit(); });
  m_commands->setSettingsHandler([this] {
    SettingsWindow* settings = settingsWindow();
    settings->show();
    settings->raise();
    settings->activateWindow();
  });

  if (handoff) {
    m_handoff = std::move(handoff);
    QObject::connect(m_handoff.get(), &InstanceHandoff::argumentsReceived, m_window.get(),
                     [this](const QStringList& arguments, const QString& workingDirectory) {
                       receiveHandoff(arguments, workingDirectory);
                     });
    // From the quit's closing work on, a later launch is told the instance is going, and starts on its own once it
    // has gone; a sign-out's closing work keeps the application, and takes what comes.
    m_handoff->setGoing([quit = m_quit.get()] { return quit->isClosing() && !quit->isClosingSession(); });
    m_handoff->listen();
  }
  // Links and files the program was started with wait in the delegate like later ones.
  m_delegate->deliverURLs(InstanceHandoff::openableURLs(inputs.arguments, QDir::currentPath()));

  m_appState->agentAccess()->startIfNeeded();

  m_delegate->pushNotifications = &PushNotificationService::shared();
  m_delegate->applicationDidFinishLaunching();

  qCInfo(logRuntime).noquote() << QStringLiteral("Launched in %1 mode on route %2; %3")
                                      .arg(m_launchConfiguration.isVerification() ? QStringLiteral("verification")
                                                                                  : QStringLiteral("standard"),
                                           m_appState->route().name(), describeRegisteredFonts(m_registeredFonts));
}

AppState::Services Application::makeAppStateServices(QSettings& defaults) const {
  AppState::Services services;
  AuthSessionCoordinator* session = &AuthSessionCoordinator::shared();
  AuthService::Dependencies auth = AuthService::Dependencies::defaults(
      APIEnvironment::production(), session,
      std::make_shared<AccountEndpoints>(APIEnvironment::production(), applicationAuthorizedClient(*session)));
  auth.googleIdentityProvider = makeGoogleIdentityProvider(AppLaunchConfiguration::buildInfoDictionary());
  auth.appleIdentityProvider = std::make_shared<AppleSignInIdentityProvider>();
  auth.reportSignInFailure = [](const std::exception_ptr& error, const QString& provider) {
    VornObservability::capture(observability::AuthSignInFailed{provider}, error);
  };
  services.auth = std::make_unique<AuthService>(std::move(auth));
  services.billing = makeApplicationBillingService(std::shared_ptr<QSettings>(&defaults, [](QSettings*) {}), session);
  services.creditBalance = makeApplicationCreditBalanceService(session);
  services.modelCatalog = std::make_unique<ModelCatalogService>(
      ModelCatalogService::fetchFromBackend(applicationAuthorizedClient(*session)));
  services.cloudProjects = std::make_unique<CloudProjectsService>(
      CloudProjectsService::Exchanges::live(*m_projectStorage, applicationAuthorizedClient(*session),
                                            &applicationDeviceLabel),
      CloudLinkageRepairJournal::shared());
  services.freePlanChoiceStore =
      std::make_unique<UserDefaultsFreePlanChoiceStore>(std::shared_ptr<QSettings>(&defaults, [](QSettings*) {}));
  services.entitlementsMonitor = EntitlementsChangeMonitor::shared();
  services.entitlementsStream = std::make_unique<EntitlementsEventStream>(&EntitlementsEventStream::defaultLineSource,
                                                                          applicationAuthorizedClient(*session));
  services.push = &PushNotificationService::shared();
  services.syncRegistry = m_syncRegistry;
  services.hardwareProfile = m_hardwareProfile;
  services.cacheBudget = m_cacheBudget;
  services.imageThumbnails = m_imageThumbnails.get();
  services.projectStorage = m_projectStorage;
  services.authSession = session;
  return services;
}

void Application::wireAppState() {
  AppState* state = m_appState.get();
  QPointer<AppState> weakState(state);
  state->creditBalance().onAuthenticationExpired = [weakState] {
    if (weakState) weakState->expireSession();
  };
  // The monitor calls from whatever thread saw the answer: the state is only looked at on the main thread.
  state->entitlementsMonitor()->setHandler([weakState](EntitlementsRefreshReason reason) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weakState, reason] {
          if (weakState) weakState->scheduleEntitlementsRefresh(reason);
        },
        Qt::QueuedConnection);
  });
  PushNotificationService::shared().tapHandler = [weakState](const PushNotificationPayload& payload) {
    if (weakState) weakState->handlePushNotificationTap(payload);
  };
  // The back end refused the session's renewal: the tokens are already gone, the rest of the session follows.
  QObject::connect(&AuthSessionNotifier::shared(), &AuthSessionNotifier::sessionInvalidated, state,
                   [state](const QString&) { state->expireSession(); });
  // Without a keyring the session lives in memory only; the user hears it once per run, however many tokens fail.
  AppNotificationCenter* notices = m_notificationCenter.get();
  QObject::connect(&AuthSessionNotifier::shared(), &AuthSessionNotifier::tokenPersistenceFailed, state,
                   [this, notices](const QString&, bool keyringLocked) {
                     if (m_keyringNoticePosted) return;
                     m_keyringNoticePosted = true;
                     AppNotification notice(QString::fromLatin1(kKeyringUnavailableNoticeID));
                     notice.kind = AppNotification::Kind::warning;
                     // A keyring whose unlock was cancelled is there: the person is told it is locked.
                     notice.message =
                         keyringLocked ? QStringLiteral(
                                             "Your sign-in couldn't be saved because the system keyring is locked. "
                                             "You'll need to sign in again after quitting.")
                                       : QStringLiteral(
                                             "Your sign-in couldn't be saved because no system keyring is available. "
                                             "You'll need to sign in again after quitting.");
                     notice.dismissal = AppNotification::Dismissal::persistent();
                     notices->post(notice);
                   });
  // A project kept open when something else asked it to close: the person hears what did not happen, for as long as
  // that project stays open.
  auto keptOpen = std::make_shared<QPointer<ActiveEditor>>();
  state->setKeptProjectNotifier([notices, keptOpen, weakState](const QString& message) {
    *keptOpen = weakState ? weakState->activeEditorState() : nullptr;
    notices->post(keptProjectNotice(message));
  });
  // On the next turn: an editor also goes as the window is taken down, whose notices must not change then.
  QObject::connect(
      state, &AppState::activeEditorStateChanged, notices,
      [notices, keptOpen, weakState] {
        if (!weakState || (weakState->activeEditorState() && weakState->activeEditorState() == keptOpen->data()))
          return;
        keptOpen->clear();
        notices->dismiss(QString::fromLatin1(kKeptProjectNoticeID), AppNotification::DismissReason::programmatic());
      },
      Qt::QueuedConnection);
  // The exports that run on without their editors say in the window that they go on, and how they ended, to the
  // account they belong to; what ends while it is away waits in the settings for its next sign-in.
  state->outlivingExports().setNotices(
      {[notices](const AppNotification& notice) { notices->post(notice); },
       [notices](const QString& id) { notices->dismiss(id, AppNotification::DismissReason::programmatic()); }});
  state->outlivingExports().setStore(m_defaults.get());
  state->outlivingExports().follow(*state);
  // A reset email asked for from the account popover: the popover has closed, and the window says how it went.
  state->setPasswordResetReporter(
      [notices](const QString& message, bool failed) { notices->post(passwordResetNotice(message, failed)); });
  // A sign-out whose tokens the keyring kept: the person hears that they stay there, and that they are not used.
  QObject::connect(&AuthSessionNotifier::shared(), &AuthSessionNotifier::tokenRemovalFailed, state,
                   [notices](bool keyringLocked) {
                     AppNotification notice(QString::fromLatin1(kKeyringNotClearedNoticeID));
                     notice.kind = AppNotification::Kind::warning;
                     notice.message =
                         keyringLocked
                             ? QStringLiteral("You're signed out, but the system keyring is locked, so your sign-in "
                                              "couldn't be removed from it. Vorn Studio won't sign you in with it "
                                              "again, and removes it the next time it starts with the keyring "
                                              "unlocked.")
                             : QStringLiteral("You're signed out, but your sign-in couldn't be removed from the system "
                                              "keyring. Vorn Studio won't sign you in with it again, and removes it "
                                              "the next time it can.");
                     notice.dismissal = AppNotification::Dismissal::persistent();
                     notices->post(notice);
                   });
}

AppNotification Application::keptProjectNotice(const QString& message) {
  AppNotification notice(QString::fromLatin1(kKeptProjectNoticeID));
  notice.kind = AppNotification::Kind::warning;
  notice.message = message;
  notice.dismissal = AppNotification::Dismissal::persistent();
  return notice;
}

AppNotification Application::passwordResetNotice(const QString& message, bool failed) {
  AppNotification notice(QString::fromLatin1(kPasswordResetNoticeID));
  notice.kind = failed ? AppNotification::Kind::error : AppNotification::Kind::success;
  notice.message = message;
  notice.dismissal = AppNotification::Dismissal::persistent();
  return notice;
}

std::optional<QuitUploadPromptModel> Application::leavingQuestion(const AppState& state,
                                                                  QuitUploadCoordinator::Purpose purpose,
                                                                  const QString& why) {
  // A quit the person asked for, or their close of the project, does not lose the changes a failed save left only in
  // memory without asking first. Both ask in the same words, each naming what it does. A quit also ends every export
  // under way with the process, so it asks about them too; a close lets them go on.
  ActiveEditor* editor = state.activeEditorState();
  const std::optional<QString> failure = editor ? editor->unsavedChangesFailure() : std::nullopt;
  const bool closing = purpose == QuitUploadCoordinator::Purpose::close;
  const QList<OutlivingExports::Running> exports =
      closing ? QList<OutlivingExports::Running>() : state.runningExports();
  if (!failure && exports.isEmpty()) return std::nullopt;
  QuitUploadPromptModel question;
  if (!failure) {
    question.title = OutlivingExports::quitTitle(exports);
    question.paragraphs += {OutlivingExports::quitParagraph(exports), OutlivingExports::quitChoice(exports)};
    return question;
  }
  const QString verb = closing ? QStringLiteral("Close") : QStringLiteral("Quit");
  const QString name = editor->projectName();
  question.title = name.isEmpty() ? QStringLiteral("%1 without saving your changes?").arg(verb)
                                  : QStringLiteral("%1 without saving \u201c%2\u201d?").arg(verb, name);
  // A close the person did not ask for says first what asks for it.
  if (!why.isEmpty()) question.paragraphs.append(why);
  question.paragraphs.append(*failure);
  if (!exports.isEmpty()) question.paragraphs.append(OutlivingExports::quitParagraph(exports));
  question.paragraphs.append(
      QStringLiteral("If you %1 now, the changes made since the project was last saved are lost. Choose "
                     "Don\u2019t %2 to keep them open while you free some space or fix what stopped the save; "
                     "your next change tries the save again.")
          .arg(closing ? QStringLiteral("close it") : QStringLiteral("quit"), verb));
  return question;
}

Application::~Application() {
  // The end runs its own way from here on: an exit() now is the process's own, after it.
  processkeeps::disarmEndAtExit();
  // A signal from here on finds no quit flow.
  m_signals->setQuitHandler({});
  // The process-wide services outlive this application: they must not call into its state.
  m_appState->entitlementsMonitor()->setHandler({});
  PushNotificationService::shared().tapHandler = {};
  // The endpoint calls into the agent host, which goes before the state that owns the endpoint.
  endWork();
  m_appState->setAgentAccess(nullptr);
  // Windows and menus refer to the state; they go first.
  MainWindowPresenter::setOpenMainWindowHook({});
  m_commands.reset();
  m_settingsWindow.reset();
  m_window.reset();
  // The editors closed with the window: the saves their closing started end before the application does.
  if (!QtSaveScheduler::finishBackgroundWork(kClosingWorkLimit)) {
    qCWarning(logPersistence).noquote() << QStringLiteral("The application ended with a save still writing");
  }
  // The closing pushes had their bounded turn while the loop ran; what is still retrying ends with the application
  // rather than push on for state that no longer exists (the quit recorded it for the next launch).
  if (m_syncRegistry) m_syncRegistry->shutDownAll();
  m_desktopAnimations.reset();
  VornFoundation::setDesktopAnimationsOff(false);
}

Application::RequestsInFlightEnd::~RequestsInFlightEnd() { APIClient::endRequestsInFlight(); }

Application::WorkEnd::~WorkEnd() {
  if (!processkeeps::endAllWork(std::chrono::steady_clock::now() + kClosingWorkLimit)) {
    qCWarning(logRuntime).noquote() << QStringLiteral("The application ended with work still running on other threads");
  }
}

SettingsWindow* Application::settingsWindow() {
  if (!m_settingsWindow)
    m_settingsWindow = std::make_unique<SettingsWindow>(m_appState.get(), *m_defaults, *m_systemPrompts);
  return m_settingsWindow.get();
}

void Application::requestQuit() {
  switch (m_delegate->terminationReply()) {
    case VornAppDelegate::TerminateReply::terminateNow:
      if (m_handoff) m_handoff->refuseHandoffs();
      QCoreApplication::quit();
      break;
    case VornAppDelegate::TerminateReply::terminateCancel:
      break;
    case VornAppDelegate::TerminateReply::terminateLater:
      break;  // the guard replies when done
  }
}

void Application::bringMainWindowForward() {
  m_window->show();
  if (m_window->isMinimized()) m_window->showNormal();
  m_window->raise();
  m_window->activateWindow();
}

void Application::receiveHandoff(const QStringList& arguments, const QString& workingDirectory) {
  bool hasVisibleWindows = false;
  for (QWidget* widget : QApplication::topLevelWidgets()) hasVisibleWindows |= widget->isVisible();
  m_delegate->handleReopen(hasVisibleWindows);
  if (hasVisibleWindows) MainWindowPresenter::presentMainWindow();
  m_delegate->deliverURLs(InstanceHandoff::openableURLs(arguments, workingDirectory));
}

int Application::run() {
  m_window->show();
  // Armed again as each editor comes, ahead of the thread-local objects the main thread made while it opened.
  armEndAtExit();
  QObject::connect(m_appState.get(), &AppState::activeEditorStateChanged, m_window.get(), [this] { armEndAtExit(); });
  const int code = QApplication::exec();
  endWork();
  // A loop that ended without the quit decision: the open project still gets its bounded closing work before the
  // process goes.
  m_quit->flushBeforeExit();
  m_delegate->willTerminate();
  return code;
}

void Application::armEndAtExit() {
  // Once the end has begun, an editor closing as the windows go arms nothing: the arming of the run holds until
  // the application goes.
  if (m_workEnded) return;
  processkeeps::armEndAtExit([this] { endAtExit(); }, kLastWorkLimit);
}

void Application::endAtExit() {
  qCInfo(logRuntime).noquote() << QStringLiteral("Ending from inside the event loop: the work ends, the project saves");
  beginEnd();
  endWork();
  ActiveEditor* editor = m_appState->activeEditorState();
  // An export stops as its editor's close would stop it, rather than hold the end to its bound; its account hears of
  // it at the next launch.
  if (EditorState* state = editorStateOfActiveEditor(editor)) state->exports().stopForTheEnd();
  // The edits made until now are in the document in memory; its save runs without the event loop, which does not
  // run again.
  if (editor) editor->saveNow();
  if (!QtSaveScheduler::finishBackgroundWork(kLastWorkLimit)) {
    qCWarning(logPersistence).noquote() << QStringLiteral("The application ended with a save still writing");
  }
  // The closing push and the lease's release need the loop: what the cloud still lacks, the edits just saved among
  // it, waits for the next sign-in of its account as after a quit whose push could not go.
  m_quit->recordUnpushedWithoutTheLoop();
}

void Application::beginEnd() {
  assertMainThread();
  if (m_workEnding) return;
  // Before the end is heard: what it stops fails from then on, and is answered as the end's, not as its media's.
  if (AgentAccessCoordinator* agentAccess = m_appState->agentAccess()) agentAccess->workEnding(kQuitBeforeCall);
  m_workEnding.emplace();
}

void Application::endWork() {
  assertMainThread();
  beginEnd();
  if (m_workEnded) return;
  m_workEnded = true;
  // A later launch's arguments no longer open anything here: it is told the instance is going.
  if (m_handoff) {
    m_handoff->refuseHandoffs();
    QObject::disconnect(m_handoff.get(), &InstanceHandoff::argumentsReceived, nullptr, nullptr);
  }
  // Recognitions for captions stop now rather than hold the exit until they end, and their callers hear why in their
  // own words; then every call of the agent endpoint not yet answered is answered as cancelled, the endpoint takes no
  // more, writes those answers before it closes their connections, and its thread ends.
  GenerateCaptionsCommand::cancelAll(kQuitBeforeCaptions);
  // The exports that outlived their editors stop with the process (the quit asked first), and so does one an editor
  // closing from now on hands over.
  m_appState->outlivingExports().endWork();
  if (AgentAccessCoordinator* agentAccess = m_appState->agentAccess()) agentAccess->shutdown(kQuitBeforeCall);
}

}  // namespace vorn
