#pragma once

#include "backend/PresignedTransfer.h"
#include "backend/projects/LiveProjectsAPI.h"
#include "backend/records/CloudProjectRecords.h"
#include "platform/CancellationToken.h"
#include "platform/ContinuousClock.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

// Turns a revision's manifest into files inside a bundle folder, by content hash: it asks the back end for
// short-lived download links per hash (up to 200 at a time), downloads each distinct hash once, four at a time,
// checks every file against the manifest's size and SHA-256 as the transfer wrote it (a bad file is deleted and
// fetched once more), and copies it to
// every further path with the same hash. Files already present and correct are kept, so a fetch into the folder a
// failed one left resumes where that stopped. The downloader fetches into its staging bundle; the puller into an
// open bundle. Failures are ProjectDownloadFailure values, or OperationCancelled. Main thread; hashing the files
// already there runs on the thread pool.
class ProjectAssetFetcher {
 public:
  // The two network calls. `downloadURLs` answers a link for each hash it can serve, keyed exactly as asked;
  // `downloadAsset` leaves the complete file at the destination (replacing one there, making missing folders) and
  // answers the size and SHA-256 of the bytes it wrote there, or throws; once `cancel` is cancelled it stops with
  // OperationCancelled and writes nothing more.
  struct Exchanges {
    std::function<QCoro::Task<QMap<QString, QUrl>>(QStringList sha256s)> downloadURLs;
    std::function<QCoro::Task<DownloadDigest>(QUrl source, QString destination, TransferProgress onProgress,
                                              CancellationToken cancel, qint64 maxBytes)>
        downloadAsset;
  };
  // Called with bytes done over total bytes (1 when the total is below one byte), on the main thread.
  using Progress = std::function<void(double fraction)>;
  using Clock = std::function<ContinuousClock::time_point()>;

  static constexpr qsizetype kBatchSize = 200;
  static constexpr qsizetype kWindow = 4;
  // Links older than this are asked for again before the next window starts.
  static constexpr std::chrono::seconds kURLRefreshAge{780};
  static constexpr int kAttemptsPerHash = 2;
  static constexpr qsizetype kMaxPathCharacters = 1024;

  // `cancel` stops the fetch at its next check (each entry of the first scan, each window, each download
  // attempt) and abandons the downloads in flight.
  explicit ProjectAssetFetcher(Exchanges exchanges, CancellationToken cancel = {}, Clock clock = &ContinuousClock::now);

  // The live calls for one cloud project: links through the projects API with the signed-in session's client,
  // files through its presigned download.
  static Exchanges liveExchanges(QUuid projectID, std::shared_ptr<ProjectsAPIProviding> api = nullptr,
                                 LiveProjectsAPI::ClientSource authorizedClient = nullptr);

  // Brings every entry's file into `bundlePath`. Callers validate() the whole manifest first.
  QCoro::Task<void> fetch(QList<ManifestEntry> entries, QString bundlePath, Progress progress);

  // Throws unsafeManifestPath with the entry's path for an empty path, one over 1,024 characters, one that begins
  // with "/" or ends with one, holds a control character (NUL, a line break) or a ".." component, one naming the
  // bundle's own files or its assets folder, or a sha256 that is not 64 lower-case hexadecimal digits.
  static void validate(const ManifestEntry& entry);
  // The file the entry names inside the bundle, standardised; throws unsafeManifestPath unless it lies strictly
  // inside the bundle folder (so "." is refused too). Trailing slashes of the folder make no difference.
  static QUrl destinationURL(const ManifestEntry& entry, const QString& bundlePath);
  // Whether the file has the entry's size and, only then, its SHA-256 (hashed on the thread pool).
  static QCoro::Task<bool> fileMatches(ManifestEntry entry, QString filePath);
  // The live downloads leave their files unsynced (one sync per file costs more than the transfer): a caller that
  // keeps what it fetched makes it durable with one call, off the main thread. Throws transport.
  static QCoro::Task<void> syncToDisk(QString folder);
  // Consecutive runs of at most kBatchSize hashes.
  static QList<QStringList> batched(const QStringList& hashes);
  // The sum of the sizes (a negative size counts 0); none when it does not fit in 64 bits.
  static std::optional<qint64> totalBytes(const QList<ManifestEntry>& entries);

 private:
  QCoro::Task<QMap<QString, QUrl>> requestDownloadURLs(QStringList hashes);
  QCoro::Task<void> fetchAsset(QString sha256, QUrl source, QList<ManifestEntry> entries, QString bundlePath,
                               CancellationToken cancel);
  // A body longer than `maxBytes` (the manifest's size: any longer one is not the asset) stops early and answers
  // a digest that matches nothing, like any other wrong body.
  QCoro::Task<DownloadDigest> download(QUrl source, QString destination, CancellationToken cancel, qint64 maxBytes);

  Exchanges m_exchanges;
  CancellationToken m_cancel;
  Clock m_clock;
};

}  // namespace vorn
