/*
 * Fetches a zip over HTTP into a new temporary file and gives back its path, which the caller then
 * owns and must remove. The file is opened first, the session streams the reply into it, and only
 * then are the flush, a late cancellation and the HTTP status checked, in that order. Once the
 * file is open, a failed step deletes it before throwing, so a caller that gets an exception has
 * nothing to tidy up.
 */
#include "library/service/assetpacks/AssetPackService.h"

#include "backend/VornError.h"
#include "platform/MainThread.h"
#include "platform/TemporaryFiles.h"
#include "platform/network/NetworkFailure.h"
#include "platform/network/TransferProgressDelegate.h"
#include "platform/network/URLSession.h"

#include <QDir>
#include <QFile>

#include <filesystem>
#include <system_error>

namespace vorn {

QCoro::Task<QString> AssetPackService::liveDownloadZip(QUrl url, DownloadProgress progress, CancellationToken cancel,
                                                       QString temporaryFolder, qint64 maxBytes) {
  assertMainThread();
  // Checked before the file is created, so an operation that is already cancelled leaves nothing
  // on disk.
  cancel.throwIfCancelled();
  QDir().mkpath(temporaryFolder);
  const QString destination = temporaryfiles::newPath(temporaryfiles::Kind::assetPackDownload, temporaryFolder);
  QFile::remove(destination);
  QFile file(destination);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    throw std::filesystem::filesystem_error(
        QStringLiteral("Cannot write the download: %1").arg(file.errorString()).toStdString(),
        std::filesystem::path(QFile::encodeName(destination).toStdString()),
        std::make_error_code(std::errc::permission_denied));
  }
  // A plain GET: no credentials, the session's default idle time-out.
  URLRequest request;
  request.url = url;
  request.method = "GET";
  request.maxBodyBytes = maxBytes;
  // The reply reports on the main thread, in order; a server that announces no size gets no fraction.
  DownloadProgressDelegate reporter(DownloadProgressDelegate::WithExpectedTotal{},
                                    [progress](qint64 received, qint64 expected) {
                                      // With 50 of 200 bytes received the caller gets 0.25. The
                                      // test on expected also keeps the division away from zero.
                                      if (expected < 1 || !progress) return;
                                      progress(static_cast<double>(received) / static_cast<double>(expected));
                                    });
  URLResponse response;
  try {
    QCoro::Task<URLResponse> exchange = URLSession::shared().download(request, file, &reporter, cancel);
    response = co_await exchange;
  } catch (...) {
    file.close();
    QFile::remove(destination);
    // Cancellation wins over whatever error the broken transfer raised, so callers see one type
    // for it.
    if (cancel.isCancelled()) throw OperationCancelled();
    try {
      // Rethrown to sort by type: a NetworkFailure leaves wrapped in a VornError that keeps the
      // original, and other exceptions pass through unchanged.
      throw;
    } catch (const NetworkFailure&) {
      throw VornError::network(std::current_exception());
    }
  }
  // Flushed explicitly because close() returns no result, so a full disk at the last write would
  // otherwise go unnoticed.
  const bool flushed = file.flush();
  file.close();
  if (!flushed) {
    QFile::remove(destination);
    throw std::filesystem::filesystem_error("Cannot store the download",
                                            std::filesystem::path(QFile::encodeName(destination).toStdString()),
                                            std::make_error_code(std::errc::io_error));
  }
  if (cancel.isCancelled()) {
    QFile::remove(destination);
    throw OperationCancelled();
  }
  // A reply without a status passes. With a status of 404 the file holds the error's body, not an
  // archive, so it is deleted.
  if (response.statusCode && (*response.statusCode < 200 || *response.statusCode > 299)) {
    QFile::remove(destination);
    throw AssetPackError::downloadFailed(*response.statusCode);
  }
  if (progress) progress(1.0);
  co_return destination;
}

}  // namespace vorn
