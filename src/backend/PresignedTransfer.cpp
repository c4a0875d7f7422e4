/*
 * Moves file bytes to and from presigned links, so that a destination only changes once a whole,
 * accepted body has arrived. Both download paths share one receiving step, which streams into a
 * temporary file, hashes on the way and then checks the status; they differ in how that file
 * replaces the destination. An upload streams an open file and applies the same status check. Each
 * call makes a single attempt with its own file handle, and the retry helpers decide from the
 * resulting error whether another one follows.
 */
#include "backend/PresignedTransfer.h"

#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/RegularFile.h"
#include "platform/network/NetworkFailure.h"
#include "platform/network/TransferProgressDelegate.h"
#include "platform/network/URLSession.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

#include <filesystem>
#include <system_error>

namespace vorn {
namespace {

// Uses Qt's own file name encoding, so that the standard library and QFile address the same file.
std::filesystem::path filePath(const QString& path) { return std::filesystem::path(QFile::encodeName(path).toStdString()); }

[[noreturn]] void throwFileError(const QString& what, const QString& path, std::errc code) {
  throw std::filesystem::filesystem_error(what.toStdString(), filePath(path), std::make_error_code(code));
}

// A status outside 200–299 or an answer that is not HTTP, as the transfers report them.
void checkStatus(const URLResponse& response) {
  if (!response.isHTTP()) {
    throw VornError::network(
        std::make_exception_ptr(NetworkFailure(URLErrorCode::badServerResponse, QNetworkReply::ProtocolFailure)));
  }
  // The dereference relies on the HTTP check above.
  const int status = *response.statusCode;
  if (status < 200 || status > 299) throw VornError::http(status);
}

URLRequest transferRequest(const QUrl& url, QByteArray method) {
  URLRequest request;
  request.url = url;
  request.method = std::move(method);
  request.timeout = URLRequest::kDefaultTimeout;
  return request;
}

// The GET of `sourceURL` into `sink`, hashed as it is written: a transport failure as VornError::network, then the
// status checked.
QCoro::Task<DownloadDigest> receiveInto(QIODevice& sink, QUrl sourceURL, TransferProgress onProgress,
                                        CancellationToken cancel, std::optional<qint64> maxBytes) {
  // The session gets the addresses of this delegate and of the digest. Both live in the
  // coroutine's frame, which lasts until the exchange has finished.
  DownloadProgressDelegate progress(std::move(onProgress));
  URLResponse response;
  DownloadDigest digest;
  try {
    URLRequest request = transferRequest(sourceURL, "GET");
    request.maxBodyBytes = maxBytes;
    QCoro::Task<URLResponse> exchange = URLSession::shared().download(request, sink, &progress, cancel, &digest);
    response = co_await exchange;
  } catch (const NetworkFailure&) {
    // Only transport failures are wrapped; any other exception passes through unchanged.
    throw VornError::network(std::current_exception());
  }
  // The status is judged after the transfer, when the sink may already have been written to.
  // Callers must therefore discard the sink when this throws.
  checkStatus(response);
  co_return digest;
}

// presignedDownload without the per-file sync (QSaveFile always syncs): a hidden partial file beside the
// destination, renamed over it once complete, removed on every other way out. Its name is the bundles' temporary
// naming (".<name>.<UUID>.tmp"), so one that a crash leaves in a bundle is cleared when the bundle is next locked.
QCoro::Task<DownloadDigest> downloadUnsynced(QUrl sourceURL, QString destination, TransferProgress onProgress,
                                             CancellationToken cancel, std::optional<qint64> maxBytes) {
  const QFileInfo target(destination);
  // For "/a/model.bin" this gives "/a/.model.bin.<UUID>.tmp". The fresh UUID keeps two downloads
  // to the same destination from sharing a partial file.
  const QString partial = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QLatin1Char('.') +
                          QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".tmp");
  QFile file(partial);
  // NewOnly makes the open fail if the name exists already. A failure here is thrown outside the
  // try block, as there is no partial file of ours to remove.
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    throwFileError(QStringLiteral("Cannot write the download: %1").arg(file.errorString()), destination,
                   std::errc::permission_denied);
  }
  try {
    QCoro::Task<DownloadDigest> receiving =
        receiveInto(file, std::move(sourceURL), std::move(onProgress), std::move(cancel), maxBytes);
    const DownloadDigest digest = co_await receiving;
    // Hands Qt's buffered bytes to the system, so that a late write error, such as a full disk,
    // shows before the rename. It does not force them to disk.
    if (!file.flush()) {
      throwFileError(QStringLiteral("Cannot store the download: %1").arg(file.errorString()), destination,
                     std::errc::io_error);
    }
    // Closed before the rename because some platforms refuse to rename an open file.
    file.close();
    std::filesystem::rename(filePath(partial), filePath(destination));
    co_return digest;
  } catch (...) {
    // Also reached when the rename itself fails. The file is closed first for the same reason as
    // above, then removed, and the original exception goes on to the caller.
    file.close();
    QFile::remove(partial);
    throw;
  }
}

}  // namespace

namespace transfer_detail {

// `attemptsMade` includes the attempt that just failed: after the first and second another may
// follow, after the third none. The kind is tested first, so the underlying cause is only read for
// network errors. An HTTP status such as 503 is not retried.
bool retriesAfter(const VornError& error, qint64 attemptsMade) {
  return error.kind() == VornError::Kind::network && attemptsMade < kMaxTransferAttempts &&
         APIClient::isTransientTransportError(error.underlying());
}

void logRetry(const QString& label, qint64 attemptsMade) {
  // The number logged is that of the failed attempt, so the first retry reads "attempt 1/3".
  qCInfo(logNetwork).noquote()
      << QStringLiteral("Transport failure, retrying %1 — attempt %2/%3").arg(label).arg(attemptsMade).arg(kMaxTransferAttempts);
}

}  // namespace transfer_detail

QCoro::Task<DownloadDigest> presignedDownload(QUrl sourceURL, QString destination, TransferProgress onProgress,
                                              CancellationToken cancel, DownloadSync sync,
                                              std::optional<qint64> maxBytes) {
  assertMainThread();
  // The partial file lives beside the destination so that the final rename never crosses file systems.
  std::filesystem::create_directories(filePath(destination).parent_path());
  if (sync == DownloadSync::byCaller) {
    QCoro::Task<DownloadDigest> unsynced =
        downloadUnsynced(std::move(sourceURL), std::move(destination), std::move(onProgress), std::move(cancel),
                         maxBytes);
    DownloadDigest digest = co_await unsynced;
    co_return digest;
  }
  QSaveFile file(destination);
  // Without a temporary file QSaveFile could otherwise write straight into the destination, and a
  // broken transfer would damage the old content. With the fallback off, the open fails instead.
  file.setDirectWriteFallback(false);
  if (!file.open(QIODevice::WriteOnly)) {
    throwFileError(QStringLiteral("Cannot write the download: %1").arg(file.errorString()), destination,
                   std::errc::permission_denied);
  }
  DownloadDigest digest;
  try {
    QCoro::Task<DownloadDigest> receiving =
        receiveInto(file, std::move(sourceURL), std::move(onProgress), std::move(cancel), maxBytes);
    digest = co_await receiving;
  } catch (...) {
    // Marks the temporary file to be discarded, so the destination keeps its old content.
    file.cancelWriting();
    throw;
  }
  // The destination is replaced only here, after the status check has passed. Earlier write errors
  // that QSaveFile has recorded also make the commit fail.
  if (!file.commit()) {
    throwFileError(QStringLiteral("Cannot store the download: %1").arg(file.errorString()), destination,
                   std::errc::io_error);
  }
  co_return digest;
}

QCoro::Task<void> presignedUpload(QUrl uploadURL, QString path, qint64 size, TransferProgress onProgress,
                                  CancellationToken cancel) {
  assertMainThread();
  QFile file(path);
  // A named pipe would hold the main thread in the open.
  if (fileAtPath(path) == FileAtPath::notRegular) {
    throwFileError(QStringLiteral("Cannot read the upload: it is not a regular file"), path,
                   std::errc::invalid_argument);
  }
  // The existence test on failure only picks the error code, telling a missing file from an
  // unreadable one.
  if (!file.open(QIODevice::ReadOnly)) {
    throwFileError(QStringLiteral("Cannot read the upload: %1").arg(file.errorString()), path,
                   file.exists() ? std::errc::permission_denied : std::errc::no_such_file_or_directory);
  }
  URLRequest request = transferRequest(uploadURL, "PUT");
  request.headers.set("Content-Type", "application/octet-stream");
  // The length comes from the caller, not from the open file, so the file must not change size
  // between the measuring and the end of the upload.
  request.headers.set("Content-Length", QByteArray::number(size));
  UploadProgressDelegate progress(std::move(onProgress));
  URLResponse response;
  try {
    // The file is read from its start because each call opens it anew; a retry has to repeat the
    // whole call.
    QCoro::Task<URLResponse> exchange = URLSession::shared().upload(request, file, &progress, cancel);
    response = co_await exchange;
  } catch (const NetworkFailure&) {
    throw VornError::network(std::current_exception());
  }
  // A completed exchange can still be a refusal: a 403 arrives as a normal response and becomes an
  // error only here.
  checkStatus(response);
}

}  // namespace vorn
