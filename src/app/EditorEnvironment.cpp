/*
 * Assembles the services an editor state is built with. makeEditorEnvironment starts from the
 * standard environment, replaces parts of it with ones backed by the application state, and takes
 * the cloud part from makeEditorCloudEnvironment. Much of the result is closures that the editor
 * calls later, so lease clients, event streams and generation services are made per call and not
 * here. Some closures hold plain pointers to the application's objects, which must therefore
 * outlive them; those holding a QPointer have a fallback for when the object is gone.
 */
#include "app/EditorEnvironment.h"

#include "app/AppState.h"
#include "app/ApplicationAuthorizedClient.h"
#include "backend/DeviceLabel.h"
#include "backend/projects/LiveProjectsAPI.h"
#include "cloud/CloudProjectsService.h"
#include "cloud/ProjectSyncEngineRegistry.h"
#include "cloud/sync/api/ProjectsAPI.h"
#include "cloud/sync/pull/ProjectForkService.h"
#include "editor/FrameEnginePreviewService.h"
#include "editor/OutlivingExport.h"
#include "generation/service/GenerationService.h"
#include "library/service/LibraryService.h"
#include "media/MediaImporter.h"
#include "timeline/monitor/PlayerController.h"

#include <QSettings>

#include <qcoro/qcorofuture.h>

namespace vorn {

namespace {

// The parameters are taken by value because a coroutine keeps its own copies of them across
// suspension; references could dangle once the calling closure has returned. The puller is
// likewise a local of the coroutine, so it lives until the pull it runs has finished.
QCoro::Task<ProjectPuller::Outcome> pullToServerHead(LiveProjectsAPI::ClientSource client, QString bundlePath,
                                                     CloudLinkage linkage, QDateTime localModifiedAt) {
  ProjectPuller puller(ProjectPuller::liveExchanges(linkage.projectID, nullptr, std::move(client)));
  QCoro::Task<ProjectPuller::Outcome> pulling =
      puller.pull(std::move(bundlePath), std::move(linkage), std::move(localModifiedAt));
  co_return co_await pulling;
}

// Wraps the future in a task, so that the plain function pointer can be handed to the services
// below that ask for a device name.
QCoro::Task<QString> thisDevicesName() {
  const QFuture<QString> naming = defaultDeviceLabel();
  co_return co_await naming;
}

}  // namespace

EditorState::CloudEnvironment makeEditorCloudEnvironment(ProjectsLibrary& projects, AuthSessionCoordinator& session,
                                                         ProjectSyncEngineRegistry* registry) {
  // One client source, copied into the closures below, so that their cloud requests all go out
  // with this session.
  const LiveProjectsAPI::ClientSource client = applicationAuthorizedClient(session);
  EditorState::CloudEnvironment cloud;
  cloud.syncExchanges = [client](QUuid projectID) {
    return ProjectSyncEngine::liveExchanges(
        projectID, std::make_shared<ProjectsAPI>(std::make_shared<LiveProjectsAPI>(client), client, &thisDevicesName));
  };
  cloud.makeLeaseClient = [registry, client](QUuid projectID) -> std::unique_ptr<ProjectLeaseClient> {
    QSettings defaults;
    // The same id goes to the lease client and to its exchanges, so both speak for one device.
    const QString deviceID = CloudProjectsService::cloudDeviceID(defaults);
    auto lease = std::make_unique<ProjectLeaseClient>(
        projectID, deviceID, ProjectLeaseClient::liveExchanges(projectID, deviceID, nullptr, client));
    // Without a registry the editor registers it where its leases go.
    if (registry) lease->registerIn(*registry);
    return lease;
  };
  cloud.makeProjectEventStream = [client](QUuid projectID) {
    return std::make_unique<ProjectEventStream>(projectID, nullptr, client);
  };
  cloud.deltaPullOnOpen = [client](QString bundlePath, CloudLinkage linkage, QDateTime localModifiedAt) {
    return pullToServerHead(client, std::move(bundlePath), std::move(linkage), std::move(localModifiedAt));
  };
  // `projects` is captured as a pointer to the caller's library, and the inner closures copy it
  // again, so the library must outlive every fork service made here.
  cloud.makeForkService = [projects = &projects, client] {
    ProjectForkService::LiveCalls calls;
    calls.makeCloudProjectsService = [projects, client] {
      return std::make_unique<CloudProjectsService>(
          CloudProjectsService::Exchanges::live(*projects, client, &thisDevicesName),
          CloudLinkageRepairJournal::shared());
    };
    calls.pullerExchanges = [client](QUuid projectID) {
      return ProjectPuller::liveExchanges(projectID, nullptr, client);
    };
    return std::make_unique<ProjectForkService>(ProjectForkService::liveExchanges(std::move(calls)), *projects);
  };
  cloud.deviceDisplayName = &thisDevicesName;
  // Without a registry both fields keep their defaults, and lease clients come back from
  // makeLeaseClient unregistered.
  if (registry) {
    cloud.connectivity = [registry] { return registry->connectivity(); };
    cloud.syncRegistry = registry;
  }
  return cloud;
}

EditorState::Environment makeEditorEnvironment(const AppState& appState) {
  EditorState::Environment environment =
      EditorState::Environment::standard(&appState.hardwareProfile(), &appState.cacheBudget());
  // Each call makes a new player and preview service, so two editors never share them.
  // makeApplicationEditorServices takes both out of the environment before moving it into the
  // editor state, and hands them to the views, which thus work on the same objects as the state.
  environment.player = std::make_shared<PlayerController>();
  environment.previewFrameService = std::make_shared<FrameEnginePreviewService>(
      appState.previewDiskCache(), appState.hardwareProfile(), appState.cacheBudget(), QSizeF(1920, 1080));
  environment.measureMediaDuration = [](const QUrl& file, Asset::AssetType) -> std::optional<double> {
    // Only local files are measured; any other URL has no duration here. The asset type plays no
    // part.
    if (!file.isLocalFile()) return std::nullopt;
    return MediaImporter::durationSeconds(file.toLocalFile());
  };
  environment.imageThumbnails = &appState.imageThumbnails();
  // An export the editor lets go of while it runs (its progress put away, or the editor closing) runs on to its end,
  // and the window tells of it.
  environment.receiveOutlivingExport = [exports = QPointer<OutlivingExports>(&appState.outlivingExports())](
                                           std::shared_ptr<OutlivingExport> run) {
    if (exports) {
      exports->receive(std::move(run));
    } else if (run) {
      // With no receiver left, the export is cancelled instead of running on with nobody to report
      // its end; a null run is ignored.
      run->cancel();
    }
  };
  environment.library = [library = &appState.mediaLibrary()]() -> LibraryService& { return *library; };
  // The editor's generation client asks with the root state's session.
  environment.makeGenerationService = [session = &appState.authSession()] {
    GenerationService::Dependencies dependencies = GenerationService::Dependencies::live();
    // Only the client is replaced; the other live dependencies stay as they are.
    dependencies.authorizedClient = applicationAuthorizedClient(*session);
    return std::make_unique<GenerationService>(std::move(dependencies));
  };
  EditorState::CloudEnvironment cloud =
      makeEditorCloudEnvironment(appState.projectStorage(), appState.authSession(), appState.syncRegistry());
  // A cloud project belongs to one account: the editor tells the account signed in from the one its link names.
  cloud.currentAccountID = [state = QPointer<const AppState>(&appState)]() -> std::optional<QString> {
    // Signed out and application state gone give the same answer, no account, so a caller cannot
    // tell them apart.
    if (!state || !state->currentUser()) return std::nullopt;
    return state->currentUser()->id;
  };
  // Wrapped last, after `currentAccountID` is set, because the shared object is const and takes no
  // further changes.
  environment.cloud = std::make_shared<const EditorState::CloudEnvironment>(std::move(cloud));
  // The projects library has just read the bundle to open it: the editor's read takes that document.
  environment.openedDocument = [library = &appState.projectStorage()](const QString& bundlePath) {
    return library->takeOpenedDocument(bundlePath);
  };
  // And what draws the first picture, which that open reads from the document's text before decoding the rest.
  environment.openingTimeline = [library = &appState.projectStorage()](
                                    const QString& bundlePath,
                                    std::function<void(std::optional<OpeningTimeline>)> then) {
    library->takeOpeningTimeline(bundlePath, std::move(then));
  };
  // The editor may be on screen before that read has ended.
  environment.afterOpening = [state = QPointer<const AppState>(&appState)](const QString& bundlePath,
                                                                           std::function<void()> then) {
    // Without the application state there is no opening to wait for, so `then` runs at once,
    // inside this call; dropping it would leave the caller's next step undone for good.
    if (state) {
      state->afterProjectFileOpen(bundlePath, std::move(then));
    } else {
      then();
    }
  };
  return environment;
}

}  // namespace vorn
