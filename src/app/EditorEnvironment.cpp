#include "app/EditorEnvironment.h"

#include "app/AppState.h"
#include "backend/DeviceLabel.h"
#include "cloud/CloudProjectsService.h"
#include "cloud/ProjectSyncEngineRegistry.h"
#include "cloud/sync/pull/ProjectForkService.h"
#include "editor/FrameEnginePreviewService.h"
#include "library/service/LibraryService.h"
#include "media/MediaImporter.h"
#include "timeline/monitor/PlayerController.h"

#include <QSettings>

#include <qcoro/qcorofuture.h>

namespace vorn {

namespace {

QCoro::Task<ProjectPuller::Outcome> pullToServerHead(QString bundlePath, CloudLinkage linkage,
                                                     QDateTime localModifiedAt) {
  ProjectPuller puller(ProjectPuller::liveExchanges(linkage.projectID));
  QCoro::Task<ProjectPuller::Outcome> pulling =
      puller.pull(std::move(bundlePath), std::move(linkage), std::move(localModifiedAt));
  co_return co_await pulling;
}

QCoro::Task<QString> thisDevicesName() {
  const QFuture<QString> naming = defaultDeviceLabel();
  co_return co_await naming;
}

}  // namespace

EditorState::CloudEnvironment makeEditorCloudEnvironment(ProjectsLibrary& projects,
                                                         ProjectSyncEngineRegistry* registry) {
  EditorState::CloudEnvironment cloud;
  cloud.syncExchanges = [](QUuid projectID) { return ProjectSyncEngine::liveExchanges(projectID); };
  cloud.makeLeaseClient = [registry](QUuid projectID) -> std::unique_ptr<ProjectLeaseClient> {
    QSettings defaults;
    const QString deviceID = CloudProjectsService::cloudDeviceID(defaults);
    if (registry) return ProjectLeaseClient::makeLive(projectID, deviceID, *registry);
    // The editor registers it where its leases go.
    return std::make_unique<ProjectLeaseClient>(projectID, deviceID,
                                                ProjectLeaseClient::liveExchanges(projectID, deviceID));
  };
  cloud.makeProjectEventStream = [](QUuid projectID) { return std::make_unique<ProjectEventStream>(projectID); };
  cloud.deltaPullOnOpen = &pullToServerHead;
  cloud.makeForkService = [projects = &projects] {
    return std::make_unique<ProjectForkService>(ProjectForkService::liveExchanges(*projects), *projects);
  };
  cloud.deviceDisplayName = &thisDevicesName;
  if (registry) {
    cloud.connectivity = [registry] { return registry->connectivity(); };
    cloud.syncRegistry = registry;
  }
  return cloud;
}

EditorState::Environment makeEditorEnvironment(const AppState& appState) {
  EditorState::Environment environment =
      EditorState::Environment::standard(&appState.hardwareProfile(), &appState.cacheBudget());
  environment.player = std::make_shared<PlayerController>();
  environment.previewFrameService = std::make_shared<FrameEnginePreviewService>(
      appState.previewDiskCache(), appState.hardwareProfile(), appState.cacheBudget(), QSizeF(1920, 1080));
  environment.measureMediaDuration = [](const QUrl& file, Asset::AssetType) -> std::optional<double> {
    if (!file.isLocalFile()) return std::nullopt;
    return MediaImporter::durationSeconds(file.toLocalFile());
  };
  environment.library = [library = &appState.mediaLibrary()]() -> LibraryService& { return *library; };
  environment.cloud = std::make_shared<const EditorState::CloudEnvironment>(
      makeEditorCloudEnvironment(appState.projectStorage(), appState.syncRegistry()));
  return environment;
}

}  // namespace vorn
