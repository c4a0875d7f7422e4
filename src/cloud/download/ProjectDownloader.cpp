/*
 * Turns a cloud project's head revision into a bundle on disk. download cancels the call before it
 * and awaits runDownload, which converts exceptions into a failed phase. performDownload does the
 * work in a fixed order: fetch and decode the head, check manifest and disk space, fill a locked
 * staging folder, sync it, write the document and listing, then rename the folder to its final
 * name and register it. The downloader may be destroyed during an await, so the coroutines hold a
 * QPointer and test it before they use a member.
 */
#include "cloud/download/ProjectDownloader.h"

#include "backend/projects/LiveProjectsAPI.h"
#include "cloud/sync/api/Gzip.h"
#include "cloud/sync/api/HeadDocument.h"
#include "cloud/sync/api/ProjectManifest.h"
#include "model/ProjectSchemaError.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "storage/BundleFiles.h"
#include "storage/BundleLock.h"
#include "storage/ProjectDocumentIO.h"
#include "storage/ProjectsLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QStorageInfo>

#include <qcoro/qcorofuture.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vorn {
namespace {

constexpr int kLastBundleNumber = 998;

QString upperID(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

// Whether another writer holds the bundle's lock. A lock file that cannot be opened counts as free; the probe may
// leave a new, empty lock file behind.
bool bundleLockIsHeld(const QString& bundlePath) {
  const QByteArray lockPath =
      QFile::encodeName(bundlePath + QLatin1Char('/') + QLatin1String(BundleLock::kLockFileName));
  // Opened without truncating, so a lock file that is in use keeps its contents.
  const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool held = false;
  // The non-blocking attempt succeeds only on a free lock, which is given back at once. flock ties
  // a lock to the open file description, so one held elsewhere in this same process shows up as
  // well.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    ::flock(fd, LOCK_UN);
  } else {
    // Other errors say nothing about a holder and count as free.
    held = errno == EWOULDBLOCK;
  }
  ::close(fd);
  return held;
}

QCoro::Task<void> registerInShared(QUrl bundleURL) {
  QCoro::Task<void> registering = ProjectDownloader::registeringIn(ProjectsLibrary::shared())(std::move(bundleURL));
  co_await registering;
}

}  // namespace

ProjectDownloader::ProjectDownloader(QObject* parent) : QObject(parent), m_registerInLibrary(&registerInShared) {}

ProjectDownloader::~ProjectDownloader() {
  // A download still running stops at its next check and finds the downloader gone.
  if (m_activeCancel) m_activeCancel->cancel();
}

void ProjectDownloader::setPhase(const Phase& phase) {
  assertMainThread();
  // An equal phase sends no signal, so repeated identical progress does not wake the listeners.
  // The new phase is stored before the signal, so a slot reading it sees the current one.
  if (m_phase == phase) return;
  m_phase = phase;
  Q_EMIT phaseChanged();
}

void ProjectDownloader::cancel() {
  // Only asks: the phase changes once the running download notices the token. Without a running
  // download nothing happens.
  if (m_activeCancel) m_activeCancel->cancel();
}

ProjectDownloader::Exchanges ProjectDownloader::liveExchanges(QUuid projectID) {
  auto api = std::make_shared<LiveProjectsAPI>();
  Exchanges exchanges;
  exchanges.head = [api](QUuid id) { return api->headRevision(id); };
  exchanges.assets = ProjectAssetFetcher::liveExchanges(projectID, api);
  return exchanges;
}

ProjectDownloader::RegisterInLibrary ProjectDownloader::registeringIn(ProjectsLibrary& library) {
  // The returned function may be called after the library is gone; it then does nothing.
  QPointer<ProjectsLibrary> target(&library);
  return [target](QUrl bundleURL) -> QCoro::Task<void> {
    // Library and address are passed as parameters so that they live in the coroutine's frame.
    // registerInShared drops the enclosing function object right after calling it, while this
    // coroutine may still be suspended.
    return [](QPointer<ProjectsLibrary> library, QUrl url) -> QCoro::Task<void> {
      if (!library) co_return;
      library->recordRecentProject(url);
      QFuture<QList<ProjectStub>> listing = library->knownProjectLocations();
      // Awaited for its completion only; the list itself is not used.
      co_await listing;
    }(target, std::move(bundleURL));
  };
}

std::optional<qint64> ProjectDownloader::volumeCapacity(const QString& folder) {
  const QStorageInfo storage(folder);
  // None means unknown, not full: when the probe answers none, performDownload skips its space
  // check.
  if (!storage.isValid() || !storage.isReady()) return std::nullopt;
  const qint64 available = storage.bytesAvailable();
  if (available < 0) return std::nullopt;
  return available;
}

// Depends on the project's id alone, so another attempt in the same destination finds the folder
// the last one left, and the fetcher keeps the files that are already right.
QString ProjectDownloader::stagingFolderName(const QUuid& projectID) {
  return QStringLiteral(".vorn-download-") + projectID.toString(QUuid::WithoutBraces).toLower() +
         QStringLiteral(".vornproj-partial");
}

QString ProjectDownloader::bundleBaseName(const QString& name) {
  QString base = name;
  // "Intro: a/b?" becomes "Intro- a-b-". Trimming comes afterwards, and a name of nothing but
  // spaces falls back to the default.
  for (const QChar forbidden : {u'/', u'\\', u':', u'*', u'?', u'"', u'<', u'>', u'|'}) {
    base.replace(forbidden, QLatin1Char('-'));
  }
  base = base.trimmed();
  return base.isEmpty() ? QStringLiteral("Untitled Project") : base;
}

QString ProjectDownloader::freeBundlePath(const QString& baseName, const QString& folder) {
  const QDir directory(folder);
  const QString extension = QLatin1Char('.') + QLatin1String(BundleFiles::kBundleExtension);
  QString candidate = directory.filePath(baseName + extension);
  for (int counter = 2;; ++counter) {
    // exists() follows links and answers false for a dangling one, yet the name is taken, hence
    // the second test.
    if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink()) return candidate;
    // A taken name in use by another writer ends the search with bundleBusy instead of moving on
    // to the next number.
    if (bundleLockIsHeld(candidate)) throw ProjectDownloadFailure::bundleBusy(QUrl::fromLocalFile(candidate));
    // The number being checked is one behind the counter: at 999 the candidate was number 998, the
    // last one tried. With "Song" and "Song 2" taken and unlocked, the answer is "Song 3".
    if (counter > kLastBundleNumber) break;
    // Both values go into one arg call, so a "%2" inside the project's name is left as it is.
    candidate = directory.filePath(QStringLiteral("%1 %2").arg(baseName, QString::number(counter)) + extension);
  }
  throw ProjectDownloadFailure::transport(QStringLiteral("no free filename for ") + baseName + extension);
}

void ProjectDownloader::writeBundle(const Project& project, const QList<ManifestEntry>& manifest,
                                    const CloudLinkage& linkage, const QString& stagingPath) {
  try {
    // The head's document keeps its asset locations relative to the bundle; writing stores them that way again.
    ProjectDocumentIO::write(ProjectDocumentIO::resolvingAssetURLs(project, stagingPath), stagingPath);
  } catch (const std::exception& error) {
    throw ProjectDownloadFailure::transport(describeError(std::current_exception()));
  }
  // Starts from the listing in the staging folder, or from one derived from the project if none
  // can be read; the linkage and the hash cache are then set on top.
  ProjectListingMetadata listing =
      BundleFiles::readListing(stagingPath).value_or(ProjectDocumentIO::listingFor(project));
  listing.cloud = linkage;
  // Pairs each manifest hash with the file's present size and modification time. The fetch has
  // already checked the contents, so nothing is hashed again.
  QMap<QString, ShaCacheEntry> shaCache;
  for (const ManifestEntry& entry : manifest) {
    QString file;
    try {
      file = ProjectAssetFetcher::destinationURL(entry, stagingPath).toLocalFile();
    } catch (const ProjectDownloadFailure&) {
      continue;
    }
    const std::optional<ProjectManifest::FileStamp> stamp = ProjectManifest::stampOf(file);
    // A file without a stamp is left out of the cache and does not fail the bundle.
    if (!stamp) continue;
    shaCache.insert(entry.path, ShaCacheEntry{entry.sha256, stamp->size, stamp->mtime});
  }
  listing.shaCache = shaCache;
  try {
    BundleFiles::writeListing(stagingPath, listing);
  } catch (const std::exception&) {
    throw ProjectDownloadFailure::transport(describeError(std::current_exception()));
  }
}

ProjectDownloadFailure ProjectDownloader::unreadableDocument(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const ProjectSchemaError& schema) {
    // The failure carries an int, so a version of 3,000,000,000 is reported as 2,147,483,647
    // rather than wrapping.
    return ProjectDownloadFailure::documentUnreadable(static_cast<int>(std::min<qint64>(schema.found(), INT_MAX)));
  } catch (...) {
  }
  return ProjectDownloadFailure::documentUnreadable(std::nullopt);
}

QString ProjectDownloader::failureLogMessage(const QUuid& projectID) {
  return QStringLiteral("Downloading cloud project ") + upperID(projectID) +
         QStringLiteral(" failed; any staged bytes are kept for a retry");
}

QCoro::Task<ProjectDownloader::Phase> ProjectDownloader::download(RemoteProjectSummary summary,
                                                                  QString destinationFolder) {
  assertMainThread();
  const Exchanges exchanges =
      m_exchangesOverride ? m_exchangesOverride(summary.projectID) : liveExchanges(summary.projectID);
  // A download that another call left running is abandoned: only the newest one reports.
  if (m_activeCancel) m_activeCancel->cancel();
  const CancellationToken cancel;
  m_activeCancel = cancel;
  QPointer<ProjectDownloader> self(this);
  QCoro::Task<Phase> running = runDownload(self, summary, destinationFolder, exchanges, cancel);
  const Phase result = co_await running;
  // The object may have been destroyed during the await, so no member may be touched before this
  // test.
  if (!self) co_return Phase::idle();
  // A newer call may have stored its own token meanwhile; that one has to stay, or cancel() would
  // no longer reach the newer download.
  if (m_activeCancel && *m_activeCancel == cancel) m_activeCancel.reset();
  setPhase(result);
  if (result.kind == Phase::Kind::failed) {
    logNonFatal(logSync(), failureLogMessage(summary.projectID), result.failure->description());
  }
  co_return result;
}

QCoro::Task<ProjectDownloader::Phase> ProjectDownloader::runDownload(QPointer<ProjectDownloader> self,
                                                                     RemoteProjectSummary summary,
                                                                     QString destinationFolder, Exchanges exchanges,
                                                                     CancellationToken cancel) {
  if (!self) co_return Phase::idle();
  try {
    QCoro::Task<QUrl> performing = performDownload(self, summary, destinationFolder, exchanges, cancel);
    const QUrl bundle = co_await performing;
    co_return Phase::finished(bundle);
  } catch (...) {
    // With the downloader gone there is no one to show a failure to, so the answer is idle.
    if (!self) co_return Phase::idle();
    co_return Phase::failed(ProjectDownloadFailure::mapping(std::current_exception()));
  }
}

QCoro::Task<QUrl> ProjectDownloader::performDownload(QPointer<ProjectDownloader> self, RemoteProjectSummary summary,
                                                     QString destinationFolder, Exchanges exchanges,
                                                     CancellationToken cancel) {
  // The reference is to the coroutine's parameter, which lives in its frame; once the downloader
  // is destroyed, phase changes are silently dropped.
  auto setPhase = [&self](const Phase& phase) {
    if (self) self->setPhase(phase);
  };
  // Read before the first await, so the linkage names the account that was set when the download
  // began.
  const std::optional<QString> account = self ? self->m_accountID : std::nullopt;
  setPhase(Phase::fetchingHead());
  HeadRevisionDTO head;
  try {
    QCoro::Task<HeadRevisionDTO> asking = awaitUnlessCancelled(exchanges.head(summary.projectID), cancel);
    head = co_await asking;
  } catch (...) {
    throw ProjectDownloadFailure::mapping(std::current_exception());
  }
  cancel.throwIfCancelled();

  std::optional<QByteArray> read;
  try {
    QCoro::Task<std::optional<QByteArray>> reading = HeadDocument::readDocumentInBackground(
        head.documentGzipBase64, self ? self->m_maxDocumentBytes : Gzip::kMaxDecodedBytes);
    // Three outcomes: a GzipError passes on its own text, an empty answer means the base64 was
    // invalid, and otherwise the bytes are the document.
    read = co_await reading;
  } catch (const GzipError& error) {
    throw ProjectDownloadFailure::transport(QString::fromUtf8(error.what()));
  }
  if (!read) throw ProjectDownloadFailure::transport(QStringLiteral("head document is not valid base64"));
  QByteArray json = std::move(*read);
  read.reset();
  // Taken now because json is moved into the decoder below, while the disk check still needs its
  // size.
  const qint64 documentBytes = json.size();
  Project project;
  try {
    QCoro::Task<Project> decoding = HeadDocument::decodeProjectInBackground(std::move(json));
    project = co_await decoding;
  } catch (...) {
    throw unreadableDocument(std::current_exception());
  }

  // The whole manifest is checked before a folder is created, so one bad entry leaves nothing on
  // disk.
  for (const ManifestEntry& entry : std::as_const(head.manifest)) ProjectAssetFetcher::validate(entry);
  // A total that wrapped would pass the disk check: such a manifest is refused before anything is written.
  const std::optional<qint64> assetBytes = ProjectAssetFetcher::totalBytes(head.manifest);
  qint64 needed = 0;
  if (!assetBytes || __builtin_add_overflow(*assetBytes, documentBytes, &needed)) {
    throw ProjectDownloadFailure::transport(
        QStringLiteral("the manifest's file sizes add up to more than 64 bits can count"));
  }

  // Created before the space check, because the probe is asked about this very folder.
  if (!QDir().mkpath(destinationFolder)) {
    throw ProjectDownloadFailure::transport(QStringLiteral("could not create the folder %1").arg(destinationFolder));
  }
  if (self && self->m_capacityProbe) {
    // Assets of 700 bytes and a document of 50 need 750: 749 available is refused, 750 is enough.
    if (const std::optional<qint64> available = self->m_capacityProbe(destinationFolder);
        available && *available < needed) {
      throw ProjectDownloadFailure::insufficientDiskSpace(needed, *available);
    }
  }

  // Inside the destination folder, so the final rename normally stays on one file system; rename
  // cannot cross to another.
  const QString stagingPath = QDir(destinationFolder).filePath(stagingFolderName(summary.projectID));
  std::unique_ptr<BundleLock> lock;
  try {
    // Downloads of the same project into the same folder share this path, and the lock lets one at
    // a time write there. Any failure to acquire it is reported as bundleBusy.
    lock = BundleLock::acquire(stagingPath);
  } catch (...) {
    throw ProjectDownloadFailure::bundleBusy(QUrl::fromLocalFile(stagingPath));
  }

  setPhase(Phase::downloading(0));
  {
    // The fetch uses the fetcher's members across its awaits, so the fetcher must stay in scope
    // until the fetch has ended.
    ProjectAssetFetcher fetcher(exchanges.assets, cancel,
                                self ? self->m_clock : ProjectAssetFetcher::Clock(&ContinuousClock::now));
    QCoro::Task<void> fetching = fetcher.fetch(head.manifest, stagingPath, [self](double fraction) {
      if (self) self->reportDownloadProgress(fraction);
    });
    co_await fetching;
  }
  // The last look at the token: a cancel after this point no longer stops the download.
  cancel.throwIfCancelled();
  // The fetched files reach the disk before the bundle that names them is written and moved into place.
  QCoro::Task<void> syncing = ProjectAssetFetcher::syncToDisk(stagingPath);
  co_await syncing;

  setPhase(Phase::materializing());
  // The document and the linkage name the same revision, the head just fetched, so the two agree
  // on their base.
  project.baseRevisionID = head.revisionId;
  CloudLinkage linkage;
  linkage.projectID = summary.projectID;
  linkage.baseRevisionID = head.revisionId;
  linkage.lastPushedModifiedAt = project.modifiedAt;
  linkage.accountID = account;
  writeBundle(project, head.manifest, linkage, stagingPath);
  // The lock file lies inside the folder and moves with it, so the lock is given up before the
  // bundle is registered under its final name.
  lock->release();

  const QString trimmed = project.name.trimmed();
  // The document's own name comes first, then the summary's; if both are blank, bundleBaseName
  // supplies the default.
  const QString finalPath =
      freeBundlePath(bundleBaseName(trimmed.isEmpty() ? summary.name : trimmed), destinationFolder);
  if (::rename(QFile::encodeName(stagingPath).constData(), QFile::encodeName(finalPath).constData()) != 0) {
    throw ProjectDownloadFailure::transport(QString::fromLocal8Bit(std::strerror(errno)));
  }
  const QUrl bundleURL = QUrl::fromLocalFile(finalPath);
  // Skipped when the downloader is gone; the bundle is already complete at its final path.
  if (self && self->m_registerInLibrary) {
    QCoro::Task<void> registering = self->m_registerInLibrary(bundleURL);
    co_await registering;
  }
  qCInfo(logSync).noquote() << QStringLiteral("Materialized cloud project %1 at head %2: %3 assets.")
                                   .arg(upperID(summary.projectID), upperID(head.revisionId),
                                        QString::number(head.manifest.size()));
  co_return bundleURL;
}

}  // namespace vorn
