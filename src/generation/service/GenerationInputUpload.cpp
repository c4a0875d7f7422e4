// The input upload of GenerationService: the request's input media, uploaded once each by content hash.
#include "backend/PresignedTransfer.h"
#include "backend/VornError.h"
#include "generation/records/GenerationRequestOperations.h"
#include "generation/service/GenerationMimeType.h"
#include "generation/service/GenerationService.h"
#include "platform/Logging.h"
#include "platform/WorkPools.h"

#include <QFileInfo>
#include <QPromise>
#include <QThreadPool>

#include <qcoro/qcorofuture.h>

namespace vorn {
namespace {

// Carries the outcome of a read from the worker to the waiting coroutine; when error is set, bytes
// is left empty.
struct FileRead {
  QByteArray bytes;
  std::exception_ptr error;
};

// The whole file, read on the thread pool so that a large video frame does not stall the canvas.
QCoro::Task<QByteArray> readOffMainThread(std::function<QByteArray(const QString&)> read, QString path) {
  // QPromise can be moved but not copied. Sharing it makes the worker's lambda copyable and keeps
  // the promise alive until the worker has finished with it.
  auto promise = std::make_shared<QPromise<FileRead>>();
  QFuture<FileRead> future = promise->future();
  promise->start();
  workpools::quickJobs().start([promise, read = std::move(read), path] {
    FileRead result;
    try {
      result.bytes = read(path);
    } catch (...) {
      // Caught on the worker and rethrown after the wait, so a failed read reaches the awaiting
      // coroutine as if it had read the file itself.
      result.error = std::current_exception();
    }
    promise->addResult(std::move(result));
    promise->finish();
  });
  const FileRead result = co_await future;
  if (result.error) std::rethrow_exception(result.error);
  co_return result.bytes;
}

// Only web addresses: a presigned link is the storage service's, and a "file:" link would make the PUT write a
// local file.
bool isWebAddress(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

}  // namespace

// Gives the assets in upload order: for video the start frame, the end frame, then the reference
// images. Audio uploads nothing, even if the request holds references. Duplicates are kept here,
// and uploadInputs skips them.
QList<QUuid> GenerationService::uploadedInputAssetIDs(const GenerationRequest& request) {
  QList<QUuid> ids;
  switch (request.kind) {
    case GenerationRequest::Kind::video:
      if (request.videoStartFrameAssetID) ids.append(*request.videoStartFrameAssetID);
      if (request.videoEndFrameAssetID) ids.append(*request.videoEndFrameAssetID);
      ids.append(request.referenceImageAssetIDs);
      break;
    case GenerationRequest::Kind::audio:
      break;
    case GenerationRequest::Kind::image:
    case GenerationRequest::Kind::text:
    case GenerationRequest::Kind::music:
      ids.append(request.referenceImageAssetIDs);
      break;
  }
  return ids;
}

// Handles the assets one after another: find the file, read it, ask for a slot, PUT the bytes,
// finalise. The result maps asset ids to back-end file ids. An asset without a path is logged and
// left out, so the map can be smaller than the list, whereas a failed read, request or upload
// throws and ends the whole run.
QCoro::Task<QHash<QUuid, QString>> GenerationService::uploadInputs(GenerationRequest request, APIClient client) {
  QHash<QUuid, QString> fileIDs;
  // Nothing of `this` is touched after the first wait: the service may be gone by then.
  const std::weak_ptr<GenerationHost> hostLink = m_host;
  const std::function<QByteArray(const QString&)> readFile = m_dependencies.readFile;
  if (!hostLink.lock()) co_return fileIDs;
  const QList<QUuid> assets = uploadedInputAssetIDs(request);
  qCInfo(logGeneration).noquote() << QStringLiteral("Generation input upload scan — kind: %1, assets: %2")
                                         .arg(kindName(request.kind))
                                         .arg(assets.size());
  for (const QUuid& assetID : assets) {
    // An image used as both start and end frame is uploaded once: for A, A, B the second A already
    // has its file id.
    if (fileIDs.contains(assetID)) continue;
    const std::shared_ptr<GenerationHost> host = hostLink.lock();
    // Once the host is gone the path is absent as well, so the remaining assets take the branch
    // below and are skipped.
    const std::optional<QString> path = host ? host->assetPath(assetID) : std::nullopt;
    const QString assetText = assetID.toString(QUuid::WithoutBraces).toUpper();
    if (!path) {
      qCCritical(logGeneration).noquote() << QStringLiteral("Generation input resolve FAILED — assetID: %1").arg(assetText);
      continue;
    }
    QCoro::Task<QByteArray> reading = readOffMainThread(readFile, *path);
    const QByteArray bytes = co_await reading;
    const QString mime = mimeTypeOfFile(bytes, *path);
    qCInfo(logGeneration).noquote()
        << QStringLiteral("Generation input upload-url request — assetId: %1, mime: %2, bytes: %3, filename: %4")
               .arg(assetText, mime)
               .arg(bytes.size())
               .arg(QFileInfo(*path).fileName());
    // Size, hash and the later PUT all use the one buffer read above, so they agree even if the
    // file changes on disk meanwhile. The mime is likewise the one sent as the PUT's Content-Type.
    const UploadURLBody slotBody{mime, bytes.size(), sha256Hex(bytes)};
    QCoro::Task<UploadURLResponse> asking =
        client.post<UploadURLResponse>(QStringLiteral("/v1/files/upload-url"), slotBody);
    const UploadURLResponse slot = co_await asking;
    qCInfo(logGeneration).noquote()
        << QStringLiteral("Generation input upload-url response — assetId: %1, fileId: %2, alreadyReady: %3")
               .arg(assetText, slot.fileId, slot.alreadyReady ? QStringLiteral("true") : QStringLiteral("false"));
    if (slot.alreadyReady) {
      fileIDs.insert(assetID, slot.fileId);
      continue;
    }
    // An absent address becomes an empty QUrl and a malformed one an invalid QUrl under
    // StrictMode; isWebAddress rejects both, so one check covers them.
    const QUrl uploadURL = slot.uploadUrl ? QUrl(*slot.uploadUrl, QUrl::StrictMode) : QUrl();
    if (!isWebAddress(uploadURL)) {
      throw VornError::configuration(QStringLiteral("Upload URL missing for pending file ") + slot.fileId);
    }
    qCInfo(logGeneration).noquote() << QStringLiteral("Generation input PUT starting — fileId: %1, mime: %2, bytes: %3")
                                           .arg(slot.fileId, mime)
                                           .arg(bytes.size());
    // uploadToPresignedURL does not retry by itself; the lambda starts a new PUT whenever it is
    // called. Its captures are copies, and copying the QByteArray shares the data instead of
    // duplicating it.
    QCoro::Task<void> putting = withTransportRetry<void>(
        QStringLiteral("PUT presigned upload"),
        [uploadURL, mime, bytes]() { return uploadToPresignedURL(uploadURL, mime, bytes); }, client.sleep,
        client.cancellation);
    co_await putting;
    qCInfo(logGeneration).noquote() << QStringLiteral("Generation input finalize starting — fileId: %1").arg(slot.fileId);
    QCoro::Task<FileMetadataResponse> finalizing = finalizeFile(client, slot.fileId);
    // The returned metadata is not used; the wait matters because a failed finalise throws here.
    co_await finalizing;
    qCInfo(logGeneration).noquote() << QStringLiteral("Generation input finalized — fileId: %1").arg(slot.fileId);
    // Entered only after the finalise has succeeded, so a file whose upload broke off is never in
    // the map.
    fileIDs.insert(assetID, slot.fileId);
  }
  co_return fileIDs;
}

}  // namespace vorn
