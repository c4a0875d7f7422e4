#pragma once

#include "backend/projects/ProjectsAPIProviding.h"

#include <functional>

namespace vorn {

// The projects API over the real back end. Keeps no state between calls; list, create and head take a client of
// the signed-in session when they start (the process's session unless a test hands another source), delete,
// putThumbnail and the sync requests use the client their caller obtained, and the asset transfers need none: the
// links carry their own authorisation. Transfers are tried up to three times on transient transport failures.
class LiveProjectsAPI final : public ProjectsAPIProviding {
 public:
  // Throws VornError::notAuthenticated when nobody is signed in.
  using ClientSource = std::function<APIClient()>;

  // Over AuthSessionCoordinator::shared().
  LiveProjectsAPI();
  explicit LiveProjectsAPI(ClientSource authorizedClient, APIClient::RetrySleeper transferSleep = &APIClient::retrySleep);

  QCoro::Task<QList<CloudProjectDTO>> listProjects() override;
  QCoro::Task<void> createProject(QUuid id, QString name, qint64 declaredBytes) override;
  QCoro::Task<void> deleteCloudProject(APIClient client, QUuid projectID) override;
  QCoro::Task<HeadRevisionDTO> headRevision(QUuid projectID) override;
  QCoro::Task<void> putThumbnail(APIClient client, QUuid projectID, QByteArray jpegData) override;
  QCoro::Task<void> uploadAsset(QUrl uploadURL, QString file, TransferProgress onProgress,
                                CancellationToken cancel = {}) override;
  QCoro::Task<DownloadDigest> downloadAsset(QUrl sourceURL, QString destination, TransferProgress onProgress,
                                  CancellationToken cancel = {}, DownloadSync sync = DownloadSync::eachFile,
                                  std::optional<qint64> maxBytes = std::nullopt) override;

  QCoro::Task<PreparePushResponse> preparePush(APIClient client, QUuid projectID, PreparePushRequestBody body) override;
  QCoro::Task<FinalizeRevisionResponse> finalizeRevision(APIClient client, QUuid projectID, QUuid revisionID,
                                                         FinalizeRevisionRequestBody body) override;
  QCoro::Task<LeaseHolder> acquireLease(APIClient client, QUuid projectID, AcquireLeaseRequestBody body) override;
  QCoro::Task<void> releaseLease(APIClient client, QUuid projectID, ReleaseLeaseRequestBody body) override;
  QCoro::Task<QMap<QString, QUrl>> assetDownloadURLs(APIClient client, QUuid projectID,
                                                     AssetDownloadUrlsRequestBody body) override;

  // A head answer carries the whole project document, gzipped and in Base64: a document as large as its readers
  // take (1 GiB inflated) that hardly compresses, with room for its manifest.
  static constexpr qint64 kMaxHeadAnswerBytes = qint64(1536) * 1024 * 1024;
  static constexpr char kUploadLabel[] = "PUT presigned asset upload";
  static constexpr char kDownloadLabel[] = "GET presigned asset download";

 private:
  ClientSource m_authorizedClient;
  APIClient::RetrySleeper m_transferSleep;
};

}  // namespace vorn
