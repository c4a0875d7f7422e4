#pragma once

#include "backend/APIClient.h"
#include "backend/PresignedTransfer.h"
#include "backend/projects/LiveProjectsAPI.h"
#include "backend/records/CloudProjectRecords.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vorn {

// The push requests of a project's sync engine: prepare, the presigned upload of one asset file, finalise and the
// thumbnail. Each request but the upload first takes an authorised client of the signed-in session, so with
// nobody signed in it fails with VornError::notAuthenticated and sends nothing; back-end failures come back as
// ProjectsAPIError. UUIDs go out in lower case, a missing parent as JSON null, and copy hints are never sent.
// Main thread.
class ProjectsAPI {
 public:
  using ClientSource = LiveProjectsAPI::ClientSource;
  // The name this device gives a revision it finalises.
  using DeviceLabel = std::function<QCoro::Task<QString>()>;

  // Over the live projects API, the shared session and this process's device label.
  ProjectsAPI();
  ProjectsAPI(std::shared_ptr<ProjectsAPIProviding> api, ClientSource authorizedClient, DeviceLabel deviceLabel);

  QCoro::Task<PreparePushResponse> preparePush(QUuid projectID, std::optional<QUuid> parentRevisionID,
                                               QList<ManifestEntry> manifest);
  // PUTs the file to the link from the prepare answer, with the transfer's own retries; its errors are passed on
  // as they are. A link that is not http or https throws TransferLinkRejected before anything is read or sent.
  QCoro::Task<void> uploadAsset(QString file, QUrl uploadURL, TransferProgress onProgress,
                                CancellationToken cancel = {});
  // `document` is the gzip member of project.json (HeadDocument); it goes out as Base64. Answers the new head.
  QCoro::Task<QUuid> finalizeRevision(QUuid projectID, QUuid revisionID, std::optional<QUuid> parentRevisionID,
                                      QList<ManifestEntry> manifest, QByteArray document);
  QCoro::Task<void> putThumbnail(QUuid projectID, QByteArray jpegData);
  // The project's head revision with its document, as the head conflict recovery reads it back.
  QCoro::Task<HeadRevisionDTO> headRevision(QUuid projectID);

 private:
  std::shared_ptr<ProjectsAPIProviding> m_api;
  ClientSource m_authorizedClient;
  DeviceLabel m_deviceLabel;
};

}  // namespace vorn
