/*
 * Sends a project's sync requests through m_api and hands back the answers, asserting the main
 * thread at the start of each request. preparePush, finalizeRevision and putThumbnail get a client
 * from m_authorizedClient before they await anything, so a failure there stops the request before
 * it goes out. uploadAsset works from a link and headRevision from the project id, without taking
 * a client here.
 */
#include "cloud/sync/api/ProjectsAPI.h"

#include "backend/DeviceLabel.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "cloud/sync/api/TransferLinkCheck.h"
#include "platform/MainThread.h"

#include <QFuture>

#include <qcoro/qcorofuture.h>

namespace vorn {
namespace {

QCoro::Task<QString> processDeviceLabel() {
  QFuture<QString> label = defaultDeviceLabel();
  const QString value = co_await label;
  co_return value;
}

}  // namespace

// The session is asked anew for each request that needs a client, because the lambda runs at every
// call instead of holding on to one client.
ProjectsAPI::ProjectsAPI()
    : ProjectsAPI(
          std::make_shared<LiveProjectsAPI>(), [] { return AuthSessionCoordinator::shared().authorizedClient(); },
          &processDeviceLabel) {}

ProjectsAPI::ProjectsAPI(std::shared_ptr<ProjectsAPIProviding> api, ClientSource authorizedClient,
                         DeviceLabel deviceLabel)
    : m_api(std::move(api)), m_authorizedClient(std::move(authorizedClient)), m_deviceLabel(std::move(deviceLabel)) {}

// Arguments are taken by value so that the coroutine's frame owns them while it is suspended; a
// reference could outlive what it refers to.
QCoro::Task<PreparePushResponse> ProjectsAPI::preparePush(QUuid projectID, std::optional<QUuid> parentRevisionID,
                                                          QList<ManifestEntry> manifest) {
  assertMainThread();
  const APIClient client = m_authorizedClient();
  PreparePushRequestBody body;
  body.parentRevisionId = parentRevisionID;
  body.manifest = std::move(manifest);
  QCoro::Task<PreparePushResponse> request = m_api->preparePush(client, projectID, std::move(body));
  PreparePushResponse answer = co_await request;
  co_return answer;
}

QCoro::Task<void> ProjectsAPI::uploadAsset(QString file, QUrl uploadURL, TransferProgress onProgress,
                                           CancellationToken cancel) {
  assertMainThread();
  // Runs before the transfer is created, so a refused link never reaches m_api.
  requireHTTPTransferLink(uploadURL, QStringLiteral("The upload link of an asset file"));
  QCoro::Task<void> transfer =
      m_api->uploadAsset(std::move(uploadURL), std::move(file), std::move(onProgress), std::move(cancel));
  co_await transfer;
}

QCoro::Task<QUuid> ProjectsAPI::finalizeRevision(QUuid projectID, QUuid revisionID,
                                                 std::optional<QUuid> parentRevisionID, QList<ManifestEntry> manifest,
                                                 QByteArray document) {
  assertMainThread();
  // Taken before the label is awaited, so with nobody signed in the call fails without asking for
  // a device name.
  const APIClient client = m_authorizedClient();
  QCoro::Task<QString> labelling = m_deviceLabel();
  const QString deviceName = co_await labelling;
  FinalizeRevisionRequestBody body;
  body.parentRevisionId = parentRevisionID;
  body.manifest = std::move(manifest);
  // The document must arrive as raw gzip bytes: HeadDocument::encode already returns Base64, so
  // passing its text here would encode it twice.
  body.documentGzipBase64 = QString::fromLatin1(document.toBase64());
  body.deviceName = deviceName;
  QCoro::Task<FinalizeRevisionResponse> request =
      m_api->finalizeRevision(client, projectID, revisionID, std::move(body));
  const FinalizeRevisionResponse answer = co_await request;
  co_return answer.headRevisionId;
}

QCoro::Task<void> ProjectsAPI::putThumbnail(QUuid projectID, QByteArray jpegData) {
  assertMainThread();
  const APIClient client = m_authorizedClient();
  QCoro::Task<void> request = m_api->putThumbnail(client, projectID, std::move(jpegData));
  co_await request;
}

QCoro::Task<HeadRevisionDTO> ProjectsAPI::headRevision(QUuid projectID) {
  assertMainThread();
  QCoro::Task<HeadRevisionDTO> request = m_api->headRevision(projectID);
  HeadRevisionDTO head = co_await request;
  co_return head;
}

}  // namespace vorn
