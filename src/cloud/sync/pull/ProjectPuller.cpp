/*
 * Compares a bundle with the server's head revision and rewrites the bundle to match when the
 * checks find no local edits in the way. pull() drives the steps: readHead() runs the request
 * against a watchdog, the linkage decides whether there is anything to apply, and applyHead()
 * decodes, fetches and writes. Failures leave those two helpers as exceptions, and pull() turns
 * them into an Outcome. The sha cache in the bundle's listing is read by applyHead() to choose
 * what to fetch and written back at its end, so a later pull can skip files that have not changed.
 */
#include "cloud/sync/pull/ProjectPuller.h"

#include "backend/ProjectsAPIError.h"
#include "backend/VornError.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "backend/projects/LiveProjectsAPI.h"
#include "cloud/CloudLogText.h"
#include "cloud/ProjectDownloadFailure.h"
#include "cloud/sync/api/Gzip.h"
#include "cloud/sync/api/HeadDocument.h"
#include "cloud/sync/api/ProjectManifest.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "storage/BundleFiles.h"
#include "storage/BundleLock.h"
#include "storage/ProjectDocumentIO.h"

namespace vorn {
namespace {

// A failure as the non-fatal line states it: the download failure's own description where there is one.
QString describePullFailure(const std::exception_ptr& error) {
  // Rethrowing is how the type behind the exception_ptr is found; anything other than a
  // ProjectDownloadFailure falls through to describeError().
  try {
    std::rethrow_exception(error);
  } catch (const ProjectDownloadFailure& failure) {
    return failure.description();
  } catch (...) {
  }
  return describeError(error);
}

// A missing or invalid metadata file is not an error here: a new listing is derived from the
// project, and a listing without a sha cache makes applyHead() fetch every manifest entry.
ProjectListingMetadata listingOrFresh(const QString& bundlePath, const Project& project) {
  const QString path = BundleFiles::filePath(bundlePath, BundleFiles::kMetadataFileName);
  return ProjectListingMetadata::readIfValid(path).value_or(ProjectDocumentIO::listingFor(project));
}

// Watches one head read: unless cancelled first, cancels the read once the deadline has passed.
QCoro::Task<void> headWatchdog(ProjectPuller::Sleeper sleeper, double seconds, CancellationToken watchdog,
                               CancellationToken request) {
  try {
    QCoro::Task<void> sleeping = sleeper(seconds, watchdog);
    co_await sleeping;
  } catch (...) {
    // A sleeper that ends a cancelled wait by throwing lands here, and the request is left alone.
    co_return;
  }
  // A sleeper may also return normally after cancellation, so the token is checked again before
  // the request is cancelled.
  if (watchdog.isCancelled()) co_return;
  qCInfo(logSync).noquote() << QStringLiteral("Reading the server head passed its deadline; abandoning the request.");
  request.cancel();
}

}  // namespace

// `unavailable` shares the return after the switch. A divergence without a known head reads
// "diverged(serverHead: nil)".
QString ProjectPuller::Outcome::description() const {
  const QString id = head ? head->toString(QUuid::WithoutBraces).toLower() : QStringLiteral("nil");
  switch (kind) {
    case Kind::pulled:
      return QStringLiteral("pulled(head: %1)").arg(id);
    case Kind::diverged:
      return QStringLiteral("diverged(serverHead: %1)").arg(id);
    case Kind::upToDate:
      return QStringLiteral("upToDate");
    case Kind::noCloudCopy:
      return QStringLiteral("noCloudCopy");
    case Kind::tombstoned:
      return QStringLiteral("tombstoned");
    case Kind::refused:
      return QStringLiteral("refused");
    case Kind::unavailable:
      break;
  }
  return QStringLiteral("unavailable");
}

ProjectPuller::ProjectPuller(Exchanges exchanges, std::chrono::milliseconds headTimeout, Sleeper sleeper)
    : m_exchanges(std::move(exchanges)), m_headTimeout(headTimeout), m_sleeper(std::move(sleeper)) {}

ProjectPuller::Exchanges ProjectPuller::liveExchanges(QUuid projectID, std::shared_ptr<ProjectsAPIProviding> api,
                                                      LiveProjectsAPI::ClientSource authorizedClient) {
  // The client source is filled in first because both the default API and the asset exchanges
  // below use it. The coordinator is asked for its client when the source is called, not while the
  // exchanges are built.
  if (!authorizedClient) authorizedClient = [] { return AuthSessionCoordinator::shared().authorizedClient(); };
  if (!api) api = std::make_shared<LiveProjectsAPI>(authorizedClient);
  Exchanges exchanges;
  // The lambda holds its own shared pointer, so the API object lives as long as the exchange does.
  exchanges.head = [api, projectID] { return api->headRevision(projectID); };
  exchanges.assets = ProjectAssetFetcher::liveExchanges(projectID, api, authorizedClient);
  return exchanges;
}

QString ProjectPuller::incompletePullMessage(const QUuid& projectID) {
  return QStringLiteral("Delta pull for ") + logUUID(projectID) +
         QStringLiteral(" did not complete; the bundle still describes the revision it holds");
}

// Two comparisons must hold: the cache entry matches the manifest's sha and size, and the file on
// disk still has the cached size and modification time. With a cached size of 100, a file now 120
// bytes long, or one of 100 bytes with another modification time, is not current and gets fetched
// again.
bool ProjectPuller::isLocalFileCurrent(const ManifestEntry& entry, const QString& bundlePath,
                                       const QMap<QString, ShaCacheEntry>& shaCache) {
  const auto cached = shaCache.constFind(entry.path);
  if (cached == shaCache.constEnd()) return false;
  if (cached->sha256 != entry.sha256 || cached->size != entry.size) return false;
  QString file;
  try {
    file = ProjectAssetFetcher::destinationURL(entry, bundlePath).toLocalFile();
  } catch (const ProjectDownloadFailure&) {
    // An entry with no acceptable destination counts as not current instead of failing the check.
    return false;
  }
  const std::optional<ProjectManifest::FileStamp> stamp = ProjectManifest::stampOf(file);
  return stamp && stamp->size == cached->size && stamp->mtime == cached->mtime;
}

QCoro::Task<HeadRevisionDTO> ProjectPuller::readHead() {
  // Two tokens, one per direction: `watchdog` ends the timer once the read is over, `request` ends
  // the read once the timer has run out.
  const CancellationToken request;
  const CancellationToken watchdog;
  const double seconds = std::chrono::duration<double>(m_headTimeout).count();
  // Not awaited on purpose: the task starts at the call and runs beside the read. Awaiting it
  // would hold the read back until the deadline.
  headWatchdog(m_sleeper, seconds, watchdog, request);
  std::optional<HeadRevisionDTO> head;
  std::exception_ptr failure;
  try {
    QCoro::Task<HeadRevisionDTO> reading = awaitUnlessCancelled(m_exchanges.head(), request);
    head = co_await reading;
  } catch (...) {
    // The exception is kept rather than passed straight on, so that the watchdog is cancelled
    // after a failure as well as after a success.
    failure = std::current_exception();
  }
  watchdog.cancel();
  if (failure) std::rethrow_exception(failure);
  co_return std::move(*head);
}

QCoro::Task<ProjectPuller::Outcome> ProjectPuller::pull(QString bundlePath, CloudLinkage linkage,
                                                        QDateTime localModifiedAt) {
  assertMainThread();
  const QString projectText = logUUID(linkage.projectID);
  HeadRevisionDTO head;
  try {
    QCoro::Task<HeadRevisionDTO> reading = readHead();
    head = co_await reading;
  } catch (...) {
    // Refusal is tested on the original exception, before it is mapped to a download failure,
    // because it has an outcome of its own.
    if (ProjectsAPIError::isRefusal(std::current_exception())) {
      qCInfo(logSync).noquote()
          << QStringLiteral("The cloud refused the head of %1 to this account; opening the local copy unchanged.")
                 .arg(projectText);
      co_return Outcome::of(Outcome::Kind::refused);
    }
    const ProjectDownloadFailure failure = ProjectDownloadFailure::mapping(std::current_exception());
    if (failure.kind == ProjectDownloadFailure::Kind::noCloudCopy) co_return Outcome::of(Outcome::Kind::noCloudCopy);
    if (failure.kind == ProjectDownloadFailure::Kind::notFound) {
      qCInfo(logSync).noquote() << QStringLiteral(
                                       "Cloud project %1 no longer exists; the local bundle should be detached rather "
                                       "than opened as a cloud copy.")
                                       .arg(projectText);
      co_return Outcome::of(Outcome::Kind::tombstoned);
    }
    qCInfo(logSync).noquote()
        << QStringLiteral("Delta pull for %1 could not read the server head; opening the local copy unchanged.")
               .arg(projectText);
    co_return Outcome::of(Outcome::Kind::unavailable);
  }
  // This comes before the check for unpushed edits, so a bundle edited on top of the current head
  // is `upToDate`, not `diverged`: the server has not moved and there is nothing to pull.
  if (linkage.baseRevisionID == head.revisionId) co_return Outcome::of(Outcome::Kind::upToDate);
  // This judges by the time the caller read earlier; applyHead() compares that time with the
  // bundle again under the lock.
  if (linkage.hasUnpushedEdits(localModifiedAt)) {
    qCInfo(logSync).noquote() << QStringLiteral(
                                     "Delta pull for %1 found unpushed local edits and a head that moved to %2; leaving "
                                     "the bundle untouched for the fork path.")
                                     .arg(projectText, logUUID(head.revisionId));
    co_return Outcome::diverged(head.revisionId);
  }
  bool applied = false;
  try {
    QCoro::Task<bool> applying = applyHead(head, bundlePath, linkage, localModifiedAt);
    applied = co_await applying;
  } catch (...) {
    // The bundle may already have received some asset files at this point. The failure is logged
    // as non-fatal and the caller sees `unavailable`, as it does when the head cannot be read.
    logNonFatal(logSync(), incompletePullMessage(linkage.projectID), describePullFailure(std::current_exception()));
    co_return Outcome::of(Outcome::Kind::unavailable);
  }
  if (!applied) {
    qCInfo(logSync).noquote() << QStringLiteral(
                                     "Delta pull for %1 found the bundle saved again while the head was read; leaving "
                                     "it untouched for the fork path.")
                                     .arg(projectText);
    co_return Outcome::diverged(head.revisionId);
  }
  qCInfo(logSync).noquote() << QStringLiteral("Pulled %1 to head %2.").arg(projectText, logUUID(head.revisionId));
  co_return Outcome::pulled(head.revisionId);
}

QCoro::Task<bool> ProjectPuller::applyHead(HeadRevisionDTO head, QString bundlePath, CloudLinkage linkage,
                                           QDateTime localModifiedAt) {
  // Decoding both parts of the document comes before the lock, so the bundle is not locked during
  // background work that may still fail.
  QCoro::Task<std::optional<QByteArray>> reading =
      HeadDocument::readDocumentInBackground(head.documentGzipBase64, m_maxDocumentBytes);
  std::optional<QByteArray> json = co_await reading;
  if (!json) throw ProjectDownloadFailure::transport(QStringLiteral("head document is not valid base64"));
  QCoro::Task<Project> decoding = HeadDocument::decodeProjectInBackground(std::move(*json));
  Project project = co_await decoding;
  // The whole manifest is checked before the first write, so one bad entry stops the pull with the
  // bundle untouched.
  for (const ManifestEntry& entry : std::as_const(head.manifest)) ProjectAssetFetcher::validate(entry);

  const std::unique_ptr<BundleLock> lock = BundleLock::acquire(bundlePath, BundleLock::MissingFolder::refuse);
  // The caller's time of the bundle decided that it held nothing unpushed; a save since then (the person edited while
  // the head was read) holds edits no push carried, and the head must not be written over them.
  std::optional<QDateTime> savedAt;
  try {
    savedAt = ProjectDocumentIO::readProject(bundlePath).modifiedAt;
  } catch (...) {
  }
  // Any difference counts, earlier or later. If the caller read 10:00 and the bundle now says
  // 10:05, this returns false and pull() answers `diverged`. A project that could not be read
  // leaves `savedAt` empty and does not stop the pull.
  if (savedAt && *savedAt != localModifiedAt) {
    lock->release();
    co_return false;
  }
  QMap<QString, ShaCacheEntry> shaCache = listingOrFresh(bundlePath, project).shaCache.value_or(QMap<QString, ShaCacheEntry>{});
  QList<ManifestEntry> missing;
  for (const ManifestEntry& entry : std::as_const(head.manifest)) {
    if (!isLocalFileCurrent(entry, bundlePath, shaCache)) missing.append(entry);
  }
  // The lock stays held across these awaits, so it covers everything from the check of the saved
  // time to the last write.
  if (!missing.isEmpty()) {
    ProjectAssetFetcher fetcher(m_exchanges.assets);
    QCoro::Task<void> fetching = fetcher.fetch(missing, bundlePath, {});
    co_await fetching;
    // The fetched files reach the disk before the document that names them.
    QCoro::Task<void> syncing = ProjectAssetFetcher::syncToDisk(bundlePath);
    co_await syncing;
  }

  // The document has to name the revision it came from before it is written.
  project.baseRevisionID = head.revisionId;
  // The head's document keeps its asset locations relative to the bundle; writing stores them that way again.
  ProjectDocumentIO::write(ProjectDocumentIO::resolvingAssetURLs(project, bundlePath), bundlePath);

  // The listing is read again here, after the fetch, and only its cloud linkage and sha cache are
  // replaced; its other fields are kept.
  ProjectListingMetadata listing = listingOrFresh(bundlePath, project);
  // The base revision and the document's own modification time are recorded together, giving later
  // pulls the pair they compare against.
  listing.cloud = CloudLinkage{linkage.projectID, head.revisionId, project.modifiedAt, linkage.accountID};
  for (const ManifestEntry& entry : std::as_const(head.manifest)) {
    QString file;
    try {
      file = ProjectAssetFetcher::destinationURL(entry, bundlePath).toLocalFile();
    } catch (const ProjectDownloadFailure&) {
      continue;
    }
    // The sha comes from the manifest, while size and time come from the file as it now stands. If
    // the manifest says 100 bytes and the file has 90, the entry stores 90 and the next
    // isLocalFileCurrent() rejects it.
    if (const std::optional<ProjectManifest::FileStamp> stamp = ProjectManifest::stampOf(file))
      shaCache.insert(entry.path, ShaCacheEntry{entry.sha256, stamp->size, stamp->mtime});
  }
  listing.shaCache = shaCache;
  // Written after the document, so the listing does not claim a head that project.json has yet to
  // receive.
  BundleFiles::writeListing(bundlePath, listing);
  lock->release();
  co_return true;
}

}  // namespace vorn
