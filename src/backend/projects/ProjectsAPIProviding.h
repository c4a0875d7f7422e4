#pragma once

#include "backend/APIClient.h"
#include "backend/PresignedTransfer.h"
#include "backend/records/CloudProjectRecords.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorotask.h>

namespace vorn {

// The back end's project store as the cloud services see it: one asynchronous operation per endpoint of the
// projects API. Project and revision identifiers go into paths in lower case. Operations that talk to the JSON API
// fail with ProjectsAPIError (VornError::notAuthenticated, when nobody is signed in, comes through as it is and
// nothing is sent); the asset transfers fail with the errors of the presigned transfers. None sends an idempotency
// key or any other extra header. The cloud services default their exchanges to LiveProjectsAPI; tests put a double
// in its place. Main thread.
class ProjectsAPIProviding {
 public:
  virtual ~ProjectsAPIProviding() = default;

  // GET "/v1/projects": every project of the account in the order the back end sent them, tombstones included.
  virtual QCoro::Task<QList<CloudProjectDTO>> listProjects() = 0;
  // POST "/v1/projects" with the identifier the client chose.
  virtual QCoro::Task<void> createProject(QUuid id, QString name, qint64 declaredBytes) = 0;
  // DELETE "/v1/projects/<project>" with the caller's client.
  virtual QCoro::Task<void> deleteCloudProject(APIClient client, QUuid projectID) = 0;
  // GET "/v1/projects/<project>/revisions/head".
  virtual QCoro::Task<HeadRevisionDTO> headRevision(QUuid projectID) = 0;
  // PUT "/v1/projects/<project>/thumbnail": the JPEG bytes as they are, "image/jpeg".
  virtual QCoro::Task<void> putThumbnail(APIClient client, QUuid projectID, QByteArray jpegData) = 0;
  // PUT the file to a presigned upload link, measured just before it is sent. Cancelling `cancel` stops the
  // transfer (and its retries) with OperationCancelled.
  virtual QCoro::Task<void> uploadAsset(QUrl uploadURL, QString file, TransferProgress onProgress,
                                        CancellationToken cancel = {}) = 0;
  // GET a presigned download link into the file `destination`; a cancelled transfer leaves nothing behind, and so
  // does a body longer than `maxBytes` (a network failure). Answers the size and SHA-256 of the bytes written.
  virtual QCoro::Task<DownloadDigest> downloadAsset(QUrl sourceURL, QString destination, TransferProgress onProgress,
                                          CancellationToken cancel = {},
                                          DownloadSync sync = DownloadSync::eachFile,
                                          std::optional<qint64> maxBytes = std::nullopt) = 0;

  // The requests the sync engine and the asset fetcher build, with their clients.
  // POST "/v1/projects/<project>/push/prepare".
  virtual QCoro::Task<PreparePushResponse> preparePush(APIClient client, QUuid projectID,
                                                       PreparePushRequestBody body) = 0;
  // PUT "/v1/projects/<project>/revisions/<revision>".
  virtual QCoro::Task<FinalizeRevisionResponse> finalizeRevision(APIClient client, QUuid projectID, QUuid revisionID,
                                                                 FinalizeRevisionRequestBody body) = 0;
  // POST "/v1/projects/<project>/lease".
  virtual QCoro::Task<LeaseHolder> acquireLease(APIClient client, QUuid projectID, AcquireLeaseRequestBody body) = 0;
  // DELETE "/v1/projects/<project>/lease" with a body.
  virtual QCoro::Task<void> releaseLease(APIClient client, QUuid projectID, ReleaseLeaseRequestBody body) = 0;
  // POST "/v1/projects/<project>/assets/download-urls": a presigned GET link for each hash.
  virtual QCoro::Task<QMap<QString, QUrl>> assetDownloadURLs(APIClient client, QUuid projectID,
                                                             AssetDownloadUrlsRequestBody body) = 0;
};

}  // namespace vorn
