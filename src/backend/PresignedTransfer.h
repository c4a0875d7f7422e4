#pragma once

#include "backend/APIClient.h"
#include "backend/VornError.h"
#include "platform/CancellationToken.h"
#include "platform/network/DownloadDigest.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <type_traits>

namespace vorn {

// Asset bytes never pass through the JSON API: the back end hands out presigned links that carry their own
// authorisation, and these transfers move the bytes between a file and such a link. They send no access token, do
// not go through the request pipeline and use the application's URL session. The cloud projects API runs them
// under withTransportRetry(); so does the remote thumbnail cache.
//
// Failures: a status outside 200–299 is VornError::http with that status and no body (the body is never read); a
// transport failure is VornError::network; a file-system failure is std::filesystem::filesystem_error, unchanged.
// Main thread.

using TransferProgress = std::function<void(qint64 bytesSoFar)>;

// Whether a finished download is forced to disk before it replaces the destination (one sync per file), or left to
// the caller, who makes many files durable at once (the cloud download syncs its staging folder before it moves the
// bundle into place; a file lost to a crash before that fails its hash check and is fetched again).
enum class DownloadSync { eachFile, byCaller };

// GET `sourceURL` into the file `destination`. The body is written to a temporary file beside the destination as
// it arrives (never held whole in memory) and renamed over the destination once it is complete, so a failed or
// broken transfer leaves whatever was there before untouched and no temporary file behind. The destination's
// folder is made, with any missing parents, before the request goes out. Answers the size and SHA-256 of the bytes
// written, hashed as they were written, so a caller checks the file without reading it back.
// A body longer than `maxBytes` (the URL session's download cap when absent) fails as a network failure.
QCoro::Task<DownloadDigest> presignedDownload(QUrl sourceURL, QString destination, TransferProgress onProgress = {},
                                    CancellationToken cancel = {}, DownloadSync sync = DownloadSync::eachFile,
                                    std::optional<qint64> maxBytes = std::nullopt);

// PUT the file at `file` to `uploadURL`, streamed from disk, with "Content-Type" "application/octet-stream" and
// "Content-Length" `size` (the caller measures the file just before). The answer's body is discarded.
QCoro::Task<void> presignedUpload(QUrl uploadURL, QString file, qint64 size, TransferProgress onProgress = {},
                                  CancellationToken cancel = {});

namespace transfer_detail {
inline constexpr qint64 kMaxTransferAttempts = 3;
// Whether a failed attempt is tried again: a transient transport failure while attempts are left.
bool retriesAfter(const VornError& error, qint64 attemptsMade);
// "Transport failure, retrying <label> — attempt <n>/3" in the "network" category.
void logRetry(const QString& label, qint64 attemptsMade);
}  // namespace transfer_detail

// Runs `operation` up to three times: a VornError::network whose cause is a transient transport failure (see
// APIClient::isTransientTransportError) is logged and tried again after APIClient::transportRetryDelay() of the
// attempts made; anything else, and the third transient failure, is thrown unchanged. The pause goes through
// `sleep`; cancelling `cancel` during it ends the whole call with OperationCancelled, without a further attempt.
template <typename T>
QCoro::Task<T> withTransportRetry(QString label, std::function<QCoro::Task<T>()> operation,
                                  APIClient::RetrySleeper sleep = &APIClient::retrySleep,
                                  CancellationToken cancel = {}) {
  for (qint64 attemptsMade = 1;; ++attemptsMade) {
    try {
      // Named tasks: GCC 12 can destroy a temporary of a suspending co_await expression twice.
      QCoro::Task<T> running = operation();
      if constexpr (std::is_void_v<T>) {
        co_await running;
        co_return;
      } else {
        T value = co_await running;
        co_return value;
      }
    } catch (const VornError& error) {
      if (!transfer_detail::retriesAfter(error, attemptsMade)) throw;
    }
    transfer_detail::logRetry(label, attemptsMade);
    QCoro::Task<void> pause = sleep(APIClient::transportRetryDelay(attemptsMade), cancel);
    co_await pause;
  }
}

}  // namespace vorn
