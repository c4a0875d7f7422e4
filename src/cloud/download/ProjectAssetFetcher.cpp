/*
 * Fills a bundle folder with the files a manifest names. fetch first scans for files that are
 * already right, groups the others by hash, asks for links batch by batch and runs each batch in
 * windows of concurrent fetchAsset coroutines, which write a hash's first path and copy it to the
 * rest. The downloads of a window share a WindowState: the first failure cancels the siblings and
 * is rethrown once all have ended. fetch does not call validate itself, so callers run it
 * beforehand; destinationURL still checks that each path stays inside the bundle.
 */
#include "cloud/download/ProjectAssetFetcher.h"

#include "backend/VornError.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "cloud/ProjectDownloadFailure.h"
#include "cloud/ProjectSyncEngine.h"
#include "cloud/sync/api/ProjectManifest.h"
#include "cloud/sync/api/TransferLinkCheck.h"
#include "model/GraphemeText.h"
#include "platform/MainThread.h"
#include "platform/WorkPools.h"
#include "platform/network/NetworkFailure.h"
#include "storage/BundleFiles.h"
#include "storage/BundleLock.h"
#include "storage/HistoryJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace vorn {
namespace {

// Gives std::filesystem the same encoded bytes that Qt's own file calls use for the name.
std::filesystem::path fsPath(const QString& path) {
  return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString systemMessage(const std::error_code& error) { return QString::fromLocal8Bit(error.message().c_str()); }

// Sizes of 10, -5 and 3 count as 13, so a negative one can lower neither a total nor the progress.
qint64 countedSize(const ManifestEntry& entry) { return std::max<qint64>(entry.size, 0); }

// Whether a transfer stopped because its body ran past the length it was allowed.
bool isLongerThanAsked(const std::exception_ptr& error) {
  try {
    // An exception_ptr can only be examined by throwing it again and catching by type.
    std::rethrow_exception(error);
  } catch (const VornError& wrapped) {
    // The network failure may sit under several wrappers, so the search recurses; a wrapper with
    // nothing inside answers false.
    return wrapped.underlying() && isLongerThanAsked(wrapped.underlying());
  } catch (const NetworkFailure& failure) {
    return failure.code == URLErrorCode::dataLengthExceedsMaximum;
  } catch (...) {
  }
  return false;
}

// What one window shares among its downloads: the first failure, and the cancellation that stops the others.
struct WindowState {
  // Separate from the fetch's own token: a failure here stops this window's transfers only, while
  // fetch forwards its own cancellation into it.
  CancellationToken cancel;
  std::exception_ptr firstError;
};

// One download of a window; never throws: the first failure is kept for the window and stops its siblings.
QCoro::Task<void> windowChild(QCoro::Task<void> work, std::shared_ptr<WindowState> window,
                              std::function<void()> onDone) {
  try {
    co_await work;
    // Inside the try, so an exception from the progress callback is also kept as the window's
    // failure.
    onDone();
  } catch (...) {
    // Stored before cancelling: siblings that then fail with a cancellation find the slot taken
    // and cannot hide the real cause.
    if (!window->firstError) {
      window->firstError = std::current_exception();
      window->cancel.cancel();
    }
  }
}

}  // namespace

ProjectAssetFetcher::ProjectAssetFetcher(Exchanges exchanges, CancellationToken cancel, Clock clock)
    : m_exchanges(std::move(exchanges)), m_cancel(std::move(cancel)), m_clock(std::move(clock)) {}

ProjectAssetFetcher::Exchanges ProjectAssetFetcher::liveExchanges(QUuid projectID,
                                                                  std::shared_ptr<ProjectsAPIProviding> api,
                                                                  LiveProjectsAPI::ClientSource authorizedClient) {
  if (!api) api = std::make_shared<LiveProjectsAPI>();
  if (!authorizedClient) authorizedClient = [] { return AuthSessionCoordinator::shared().authorizedClient(); };
  Exchanges exchanges;
  exchanges.downloadURLs = [projectID, api, authorizedClient](QStringList sha256s) -> QCoro::Task<QMap<QString, QUrl>> {
    // The inner lambda captures nothing and takes its state as parameters, which are copied into
    // the coroutine's frame. Captures would live in the lambda object, which may be gone when the
    // coroutine resumes.
    return [](QUuid id, std::shared_ptr<ProjectsAPIProviding> api, LiveProjectsAPI::ClientSource source,
              QStringList hashes) -> QCoro::Task<QMap<QString, QUrl>> {
      // Asked for at each request, so links refreshed late in a long fetch use the client the
      // source gives at that time.
      const APIClient client = source();
      QCoro::Task<QMap<QString, QUrl>> request =
          api->assetDownloadURLs(client, id, AssetDownloadUrlsRequestBody{hashes});
      QMap<QString, QUrl> urls = co_await request;
      co_return urls;
    }(projectID, api, authorizedClient, std::move(sha256s));
  };
  exchanges.downloadAsset = [api](QUrl source, QString destination, TransferProgress onProgress,
                                  CancellationToken cancel, qint64 maxBytes) {
    // Verified files need no sync each: the caller syncs the folder once (syncToDisk).
    return api->downloadAsset(std::move(source), std::move(destination), std::move(onProgress), std::move(cancel),
                              DownloadSync::byCaller, maxBytes);
  };
  return exchanges;
}

void ProjectAssetFetcher::validate(const ManifestEntry& entry) {
  const QString& path = entry.path;
  auto refuse = [&] { throw ProjectDownloadFailure::unsafeManifestPath(path); };
  if (path.isEmpty()) refuse();
  // size() counts UTF-16 units, and a character takes at least one, so a path of up to 1,024 units
  // passes without the slower count. A path of 750 emoji at two units each has 1,500 units, gets
  // counted, and passes.
  if (path.size() > kMaxPathCharacters && userPerceivedCharacterCount(path) > kMaxPathCharacters) refuse();
  if (path.startsWith(QLatin1Char('/'))) refuse();
  // NUL, a line break or any other control character: no name a person gave a file, and one that breaks the lines
  // of every list and log that names it.
  if (std::any_of(path.cbegin(), path.cend(), [](QChar c) { return c.category() == QChar::Other_Control; })) refuse();
  // A path that names a folder (ends in a slash) is no file's destination.
  if (path.endsWith(QLatin1Char('/'))) refuse();
  // Whole components are compared: "a..b" passes, while "a/../b" is refused even though it would
  // stay inside the bundle.
  for (const QStringView piece : QStringView(path).split(QLatin1Char('/'))) {
    if (piece == u"..") refuse();
  }
  // An asset never stands in for the bundle's own files: the fetch would write the document, the lock, the
  // undo history or the sync's own records with whatever the back end sent.
  const QString cleaned = QDir::cleanPath(path);
  // Compared after cleaning, so "./" in front of such a name does not get past. Only the exact
  // top-level name is refused; files below the assets folder are allowed.
  for (const char* own : {BundleFiles::kProjectFileName, BundleFiles::kMetadataFileName, BundleLock::kLockFileName,
                          HistoryJournal::kFileName, ProjectSyncEngine::kUnansweredRevisionsFileName,
                          BundleFiles::kAssetsFolderName}) {
    if (cleaned == QLatin1String(own)) refuse();
  }
  // Lower case matters because the hash is compared as text in fileMatches and serves as the key
  // of the link map.
  if (!ProjectManifest::isLowerHexDigest(entry.sha256)) refuse();
}

QUrl ProjectAssetFetcher::destinationURL(const ManifestEntry& entry, const QString& bundlePath) {
  const QString root = ProjectManifest::bundleRoot(bundlePath);
  // The closing slash keeps sibling folders apart: with the root /a/b, "../bc/x" cleans to
  // /a/bc/x, which begins with /a/b but not with /a/b/.
  const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
  const QString candidate = QDir::cleanPath(root + QLatin1Char('/') + entry.path);
  if (!candidate.startsWith(prefix) || candidate.size() == prefix.size()) {
    throw ProjectDownloadFailure::unsafeManifestPath(entry.path);
  }
  return QUrl::fromLocalFile(candidate);
}

QCoro::Task<bool> ProjectAssetFetcher::fileMatches(ManifestEntry entry, QString filePath) {
  const std::optional<ProjectManifest::FileStamp> stamp = ProjectManifest::stampOf(filePath);
  // The stamp costs no reading of contents, so a missing file or one of another size is settled
  // without hashing.
  if (!stamp || stamp->size != entry.size) co_return false;
  QFuture<QString> hashing = QtConcurrent::run(&workpools::longRuns(), [filePath] {
    // A file that cannot be read gives an empty digest, counts as not matching and is downloaded
    // again instead of failing the scan.
    try {
      return ProjectManifest::sha256Hex(filePath, filePath);
    } catch (...) {
      return QString();
    }
  });
  const QString digest = co_await hashing;
  co_return !digest.isEmpty() && digest == entry.sha256;
}

QCoro::Task<void> ProjectAssetFetcher::syncToDisk(QString folder) {
  // Answers errno, 0 when synced.
  QFuture<int> syncing = QtConcurrent::run(&workpools::longRuns(), [folder] {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // errno belongs to the worker thread, so it travels back as the result rather than being read
    // after the await.
    if (fd < 0) return errno;
    // syncfs flushes the whole file system the folder is on, so one call covers every file fetched
    // into it. errno is saved before close, which may overwrite it.
    const int error = ::syncfs(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
  });
  if (const int error = co_await syncing; error != 0) {
    throw ProjectDownloadFailure::transport(QStringLiteral("could not write the downloaded files to disk: %1")
                                                .arg(QString::fromLocal8Bit(std::strerror(error))));
  }
}

// 450 hashes give runs of 200, 200 and 50, in their order; an empty list gives no batch.
QList<QStringList> ProjectAssetFetcher::batched(const QStringList& hashes) {
  QList<QStringList> batches;
  for (qsizetype start = 0; start < hashes.size(); start += kBatchSize) batches.append(hashes.mid(start, kBatchSize));
  return batches;
}

std::optional<qint64> ProjectAssetFetcher::totalBytes(const QList<ManifestEntry>& entries) {
  qint64 total = 0;
  for (const ManifestEntry& entry : entries) {
    // The builtin reports a sum that does not fit instead of letting signed overflow happen, which
    // would be undefined behaviour.
    if (__builtin_add_overflow(total, countedSize(entry), &total)) return std::nullopt;
  }
  return total;
}

QCoro::Task<QMap<QString, QUrl>> ProjectAssetFetcher::requestDownloadURLs(QStringList hashes) {
  QMap<QString, QUrl> urls;
  try {
    QCoro::Task<QMap<QString, QUrl>> request = m_exchanges.downloadURLs(hashes);
    urls = co_await request;
  } catch (...) {
    throw ProjectDownloadFailure::mapping(std::current_exception());
  }
  // One hash without a link fails the whole request, so after a normal return there is a link for
  // each hash asked for.
  for (const QString& hash : std::as_const(hashes)) {
    if (!urls.contains(hash)) throw ProjectDownloadFailure::assetUnavailable(hash);
  }
  // Checked for the whole batch before any of it is downloaded.
  for (const QString& hash : std::as_const(hashes)) {
    try {
      requireHTTPTransferLink(urls.value(hash), QStringLiteral("The download link of asset %1").arg(hash));
    } catch (const TransferLinkRejected& rejected) {
      throw ProjectDownloadFailure::transport(rejected.description());
    }
  }
  co_return urls;
}

QCoro::Task<DownloadDigest> ProjectAssetFetcher::download(QUrl source, QString destination,
                                                          CancellationToken cancel, qint64 maxBytes) {
  // A second attempt may start after a sibling has cancelled the window, so the token is checked
  // before each transfer.
  cancel.throwIfCancelled();
  try {
    // Progress counts finished files, not bytes.
    QCoro::Task<DownloadDigest> transfer = m_exchanges.downloadAsset(
        std::move(source), std::move(destination), [](qint64) {}, cancel, maxBytes);
    DownloadDigest digest = co_await transfer;
    co_return digest;
  } catch (const OperationCancelled&) {
    throw;
  } catch (...) {
    // A transfer stopped by the cancellation fails in its own words; it is a cancellation all the same.
    cancel.throwIfCancelled();
    // With a limit of 100 bytes, a longer body answers size 101 and no hash. fetchAsset then
    // treats it as a wrong body: it deletes the file and uses up an attempt, instead of ending on
    // a transport error.
    if (isLongerThanAsked(std::current_exception())) co_return DownloadDigest{maxBytes + 1, {}};
    throw ProjectDownloadFailure::mapping(std::current_exception());
  }
}

QCoro::Task<void> ProjectAssetFetcher::fetchAsset(QString sha256, QUrl source, QList<ManifestEntry> entries,
                                                  QString bundlePath, CancellationToken cancel) {
  if (entries.isEmpty()) co_return;
  // Refers into the coroutine's own copy of the list, so it stays valid across the awaits below.
  const ManifestEntry& first = entries.constFirst();
  const QString destination = destinationURL(first, bundlePath).toLocalFile();
  const QByteArray expected = QByteArray::fromHex(first.sha256.toLatin1());
  // Only a wrong body leads to another round; an exception from download ends the asset at once.
  // With two attempts, the first bad body is deleted and fetched again, and the second is deleted
  // and reported as corruptAsset.
  for (int attempt = 1;; ++attempt) {
    QCoro::Task<DownloadDigest> downloading = download(source, destination, cancel, countedSize(first));
    // Hashed as it was written: the file is not read back, and the window's slot is free at once.
    const DownloadDigest written = co_await downloading;
    if (written.size == first.size && written.sha256 == expected) break;
    QFile::remove(destination);
    if (attempt == kAttemptsPerHash) throw ProjectDownloadFailure::corruptAsset(sha256);
  }
  for (qsizetype i = 1; i < entries.size(); ++i) {
    const QString copy = destinationURL(entries.at(i), bundlePath).toLocalFile();
    std::error_code error;
    // copy_file refuses an existing target, so whatever stands there, even a folder, is removed
    // first. The removal's error is dropped because anything left over makes copy_file fail below.
    std::filesystem::remove_all(fsPath(copy), error);
    error.clear();
    std::filesystem::create_directories(fsPath(QFileInfo(copy).absolutePath()), error);
    if (error) throw ProjectDownloadFailure::transport(systemMessage(error));
    std::filesystem::copy_file(fsPath(destination), fsPath(copy), error);
    if (error) throw ProjectDownloadFailure::transport(systemMessage(error));
  }
}

QCoro::Task<void> ProjectAssetFetcher::fetch(QList<ManifestEntry> entries, QString bundlePath, Progress progress) {
  assertMainThread();
  const std::optional<qint64> total = totalBytes(entries);
  if (!total) {
    throw ProjectDownloadFailure::transport(
        QStringLiteral("the manifest's file sizes add up to more than 64 bits can count"));
  }
  // Bytes of entries found right plus those of finished groups, counted as in the total. With 300
  // of 400 bytes already present the scan reports 0.75, and a last group of 100 brings it to 1. It
  // needs no lock, as the fetch stays on the main thread.
  qint64 done = 0;
  auto report = [&] {
    if (progress) progress(*total < 1 ? 1.0 : static_cast<double>(done) / static_cast<double>(*total));
  };
  if (entries.isEmpty()) {
    // The total is 0 here, so this reports 1.0 without touching disk or network.
    report();
    co_return;
  }

  QList<ManifestEntry> missing;
  for (const ManifestEntry& entry : std::as_const(entries)) {
    m_cancel.throwIfCancelled();
    QString destination;
    try {
      destination = destinationURL(entry, bundlePath).toLocalFile();
    } catch (const ProjectDownloadFailure&) {
      // A refused path is not dropped: as a missing entry it reaches fetchAsset, which asks for
      // the destination again and throws there.
      missing.append(entry);
      continue;
    }
    QCoro::Task<bool> checking = fileMatches(entry, destination);
    if (co_await checking) {
      done += countedSize(entry);
    } else {
      missing.append(entry);
    }
  }
  report();
  if (missing.isEmpty()) co_return;

  QMap<QString, QList<ManifestEntry>> groups;
  // The map sorts by hash, so this list keeps the order of first appearance. Entries a, b, c with
  // hashes H1, H2, H1 give the order H1, H2, with a and c grouped under H1.
  QStringList hashOrder;
  for (const ManifestEntry& entry : std::as_const(missing)) {
    auto group = groups.find(entry.sha256);
    if (group == groups.end()) {
      hashOrder.append(entry.sha256);
      group = groups.insert(entry.sha256, {});
    }
    group->append(entry);
  }

  for (const QStringList& batch : batched(hashOrder)) {
    QCoro::Task<QMap<QString, QUrl>> asking = requestDownloadURLs(batch);
    QMap<QString, QUrl> urls = co_await asking;
    ContinuousClock::time_point urlTime = m_clock();
    for (qsizetype start = 0; start < batch.size();) {
      m_cancel.throwIfCancelled();
      // Looked at between windows only. If the links are too old when 120 of 200 hashes are done,
      // the remaining 80 are asked for and replace the whole map; the finished ones are not needed
      // again.
      if (m_clock() - urlTime > kURLRefreshAge) {
        QCoro::Task<QMap<QString, QUrl>> refreshing = requestDownloadURLs(batch.mid(start));
        urls = co_await refreshing;
        urlTime = m_clock();
      }
      const qsizetype end = std::min(start + kWindow, batch.size());
      // Checked before a child starts, because throwing later could leave children running that
      // refer to locals of this coroutine.
      for (qsizetype i = start; i < end; ++i) {
        if (!urls.contains(batch.at(i)) || !groups.contains(batch.at(i))) {
          throw ProjectDownloadFailure::assetUnavailable(batch.at(i));
        }
      }
      auto window = std::make_shared<WindowState>();
      // Has to live as long as the window, so that cancelling the fetch reaches the transfers in
      // flight.
      const CancellationToken::Registration forwarding =
          m_cancel.onCancel([cancel = window->cancel] { cancel.cancel(); });
      std::vector<QCoro::Task<void>> children;
      for (qsizetype i = start; i < end; ++i) {
        const QString& hash = batch.at(i);
        const QList<ManifestEntry> group = groups.value(hash);
        // The sum of all entries fitted and no counted size is negative, so a group's sum fits too
        // and always has a value.
        const std::optional<qint64> groupBytes = totalBytes(group);
        // A QCoro::Task starts running when it is created, so the window's downloads overlap
        // although they are awaited one after another.
        children.push_back(windowChild(fetchAsset(hash, urls.value(hash), group, bundlePath, window->cancel), window,
                                       [&done, &report, bytes = *groupBytes] {
                                         done += bytes;
                                         report();
                                       }));
      }
      // All are awaited even after a failure, since they use done and report by reference;
      // windowChild does not throw, so the loop reaches its end.
      for (QCoro::Task<void>& child : children) co_await child;
      if (window->firstError) std::rethrow_exception(window->firstError);
      start = end;
    }
  }
}

}  // namespace vorn
