/*
 * Turns each project operation into one exchange with the back end. A JSON operation takes its
 * path from ProjectsAPIPath, hands the request to mappingFailures and awaits it, so its caller
 * meets the request's failures as ProjectsAPIError. The asset transfers go to presigned links
 * through withTransportRetry instead and keep their own errors. The two members, the source of
 * clients and the pause between transfer attempts, are changed by no operation.
 */
#include "backend/projects/LiveProjectsAPI.h"

#include "backend/ProjectsAPIError.h"
#include "backend/ProjectsAPIPath.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "platform/MainThread.h"

#include <QFile>

#include <filesystem>

namespace vorn {
namespace {

// The request's failure as the cloud services read it. The task is started by the caller, so a client that could
// not be obtained (nobody signed in) never reaches this and stays unmapped.
template <typename T>
QCoro::Task<T> mappingFailures(QCoro::Task<T> request) {
  // A failed request rethrows at its co_await, so the handler has to enclose that. T may be void,
  // which no variable can hold, hence the two branches.
  try {
    if constexpr (std::is_void_v<T>) {
      co_await request;
      co_return;
    } else {
      T value = co_await request;
      co_return value;
    }
  } catch (...) {
    throw ProjectsAPIError::mapping(std::current_exception());
  }
}

}  // namespace

// The coordinator is looked up each time the lambda runs, not here, so a later sign-in or sign-out
// counts from the next operation on.
LiveProjectsAPI::LiveProjectsAPI()
    : LiveProjectsAPI([] { return AuthSessionCoordinator::shared().authorizedClient(); }) {}

LiveProjectsAPI::LiveProjectsAPI(ClientSource authorizedClient, APIClient::RetrySleeper transferSleep)
    : m_authorizedClient(std::move(authorizedClient)), m_transferSleep(std::move(transferSleep)) {}

QCoro::Task<QList<CloudProjectDTO>> LiveProjectsAPI::listProjects() {
  assertMainThread();
  // A throw here ends the coroutine before any request exists; the caller meets it on awaiting the
  // returned task.
  const APIClient client = m_authorizedClient();
  // QCoro tasks run at once up to their first suspension, so the work is under way before the
  // co_await below, which collects the answer or rethrows the mapped failure.
  QCoro::Task<ListProjectsResponse> request =
      mappingFailures(client.get<ListProjectsResponse>(ProjectsAPIPath::projects()));
  const ListProjectsResponse answer = co_await request;
  co_return answer.projects;
}

QCoro::Task<void> LiveProjectsAPI::createProject(QUuid id, QString name, qint64 declaredBytes) {
  assertMainThread();
  const APIClient client = m_authorizedClient();
  // The answer only repeats the identifier the caller chose.
  QCoro::Task<CreateProjectResponse> request = mappingFailures(client.post<CreateProjectResponse>(
      ProjectsAPIPath::projects(), CreateProjectRequestBody{id, std::move(name), declaredBytes}));
  co_await request;
}

QCoro::Task<void> LiveProjectsAPI::deleteCloudProject(APIClient client, QUuid projectID) {
  assertMainThread();
  // Does not ask m_authorizedClient, so the request stays with the client the caller chose even if
  // another account has signed in since.
  QCoro::Task<void> request = mappingFailures(client.deleteResource(ProjectsAPIPath::project(projectID)));
  co_await request;
}

QCoro::Task<HeadRevisionDTO> LiveProjectsAPI::headRevision(QUuid projectID) {
  assertMainThread();
  APIClient client = m_authorizedClient();
  // Set on this call's own copy of the client, before the request starts. The limit is
  // 1,610,612,736 bytes (1536 MiB): 1 GiB grows by a third in Base64, to about 1365 MiB, which
  // leaves some 170 MiB for the rest of the answer.
  client.maxAnswerBytes = kMaxHeadAnswerBytes;
  QCoro::Task<HeadRevisionDTO> request =
      mappingFailures(client.get<HeadRevisionDTO>(ProjectsAPIPath::headRevision(projectID)));
  HeadRevisionDTO head = co_await request;
  co_return head;
}

QCoro::Task<void> LiveProjectsAPI::putThumbnail(APIClient client, QUuid projectID, QByteArray jpegData) {
  assertMainThread();
  QCoro::Task<void> request =
      mappingFailures(client.put(ProjectsAPIPath::thumbnail(projectID), jpegData, QByteArrayLiteral("image/jpeg")));
  co_await request;
}

QCoro::Task<void> LiveProjectsAPI::uploadAsset(QUrl uploadURL, QString file, TransferProgress onProgress,
                                               CancellationToken cancel) {
  assertMainThread();
  // Measured now, so a file that cannot be read sends nothing.
  const qint64 size =
      static_cast<qint64>(std::filesystem::file_size(std::filesystem::path(QFile::encodeName(file).toStdString())));
  // A missing file has already thrown std::filesystem::filesystem_error above, unmapped and
  // without a retry. Each attempt reuses the size measured there, so the file must not change
  // until the transfer ends.
  QCoro::Task<void> transfer = withTransportRetry<void>(
      QLatin1String(kUploadLabel),
      [uploadURL, file, size, onProgress, cancel] {
        return presignedUpload(uploadURL, file, size, onProgress, cancel);
      },
      m_transferSleep, cancel);
  co_await transfer;
}

QCoro::Task<DownloadDigest> LiveProjectsAPI::downloadAsset(QUrl sourceURL, QString destination,
                                                           TransferProgress onProgress, CancellationToken cancel,
                                                           DownloadSync sync, std::optional<qint64> maxBytes) {
  assertMainThread();
  QCoro::Task<DownloadDigest> transfer = withTransportRetry<DownloadDigest>(
      QLatin1String(kDownloadLabel),
      [sourceURL, destination, onProgress, cancel, sync, maxBytes] {
        // Each attempt gets the same destination, limit and cancellation token.
        return presignedDownload(sourceURL, destination, onProgress, cancel, sync, maxBytes);
      },
      m_transferSleep, cancel);
  DownloadDigest digest = co_await transfer;
  co_return digest;
}

QCoro::Task<PreparePushResponse> LiveProjectsAPI::preparePush(APIClient client, QUuid projectID,
                                                              PreparePushRequestBody body) {
  QCoro::Task<PreparePushResponse> request =
      mappingFailures(client.post<PreparePushResponse>(ProjectsAPIPath::pushPrepare(projectID), body));
  PreparePushResponse answer = co_await request;
  co_return answer;
}

QCoro::Task<FinalizeRevisionResponse> LiveProjectsAPI::finalizeRevision(APIClient client, QUuid projectID,
                                                                        QUuid revisionID,
                                                                        FinalizeRevisionRequestBody body) {
  // Both identifiers are QUuid, so swapping them would still compile: the project comes first.
  QCoro::Task<FinalizeRevisionResponse> request = mappingFailures(
      client.put<FinalizeRevisionResponse>(ProjectsAPIPath::revision(projectID, revisionID), body));
  FinalizeRevisionResponse answer = co_await request;
  co_return answer;
}

QCoro::Task<LeaseHolder> LiveProjectsAPI::acquireLease(APIClient client, QUuid projectID,
                                                       AcquireLeaseRequestBody body) {
  QCoro::Task<LeaseHolder> request = mappingFailures(client.post<LeaseHolder>(ProjectsAPIPath::lease(projectID), body));
  LeaseHolder holder = co_await request;
  co_return holder;
}

QCoro::Task<void> LiveProjectsAPI::releaseLease(APIClient client, QUuid projectID, ReleaseLeaseRequestBody body) {
  // This form of deleteResource sends a body and decodes an answer; the answer is awaited only so
  // that a failure reaches the caller.
  QCoro::Task<EmptyResponse> request =
      mappingFailures(client.deleteResource<EmptyResponse>(ProjectsAPIPath::lease(projectID), body));
  co_await request;
}

QCoro::Task<QMap<QString, QUrl>> LiveProjectsAPI::assetDownloadURLs(APIClient client, QUuid projectID,
                                                                    AssetDownloadUrlsRequestBody body) {
  QCoro::Task<AssetDownloadUrlsResponse> request = mappingFailures(
      client.post<AssetDownloadUrlsResponse>(ProjectsAPIPath::assetDownloadURLs(projectID), body));
  const AssetDownloadUrlsResponse answer = co_await request;
  // Not matched against the hashes asked for: one the answer leaves out is simply absent from the
  // map.
  co_return answer.urls;
}

}  // namespace vorn
