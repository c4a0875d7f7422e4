#include "storage/ProjectsLibrary.h"

#include "platform/FutureHandOff.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/ProcessKeeps.h"
#include "storage/AtomicFile.h"
#include "storage/BundleFiles.h"
#include "storage/BundleLock.h"
#include "storage/ProjectDocumentIO.h"
#include "storage/ProjectThumbnailCodec.h"
#include "storage/StorageError.h"
#include "storage/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QPromise>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <future>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

namespace vorn {

namespace {

// A bundle going to the Trash leaves its lock file behind when no process holds it: a stale ".vorn.lock" of an
// ended process says nothing about the project and would come back with it on a restore. One a live writer holds
// stays, and the move goes on.
void removeUnheldBundleLock(const QString& bundlePath) {
  if (!QFileInfo(bundlePath).isDir()) return;
  try {
    std::unique_ptr<BundleLock> lock = BundleLock::acquire(bundlePath);
    QFile::remove(QDir(bundlePath).filePath(QString::fromLatin1(BundleLock::kLockFileName)));
    lock->release();
  } catch (const BundleLock::LockError&) {
  } catch (const StorageError&) {
  }
}

const QString kRecentKey = QStringLiteral("recentProjectURLs");
const QString kPreferredKey = QStringLiteral("preferredProjectsDirectory");
const QString kLegacyKey = QStringLiteral("legacyProjectLibraryDirectories_v1");
const QString kMigrationKey = QStringLiteral("localProjectsAccountMigrationVersion");
const QString kSampleKey = QStringLiteral("didSeedSampleProject_v1");

QString plainPath(const QUrl& url) { return url.toLocalFile(); }

QList<QUrl> fileURLs(const QStringList& paths) {
  QList<QUrl> urls;
  for (const QString& path : paths) urls.append(QUrl::fromLocalFile(path));
  return urls;
}

QStringList plainPaths(const QList<QUrl>& urls) {
  QStringList paths;
  for (const QUrl& url : urls) paths.append(plainPath(url));
  return paths;
}

// Resolves the links of the part of the path that exists; the rest is kept as written.
QString resolvingLinks(const QString& cleaned) {
  QString existing = cleaned;
  QStringList rest;
  while (!existing.isEmpty() && existing != QLatin1String("/") && !QFileInfo::exists(existing)) {
    rest.prepend(QFileInfo(existing).fileName());
    existing = QFileInfo(existing).path();
  }
  QString canonical = QFileInfo(existing).canonicalFilePath();
  if (canonical.isEmpty()) canonical = existing;
  if (rest.isEmpty()) return QDir::cleanPath(canonical);
  return QDir::cleanPath(canonical + QLatin1Char('/') + rest.join(QLatin1Char('/')));
}

// Runs `work` in the background and hands its value, or its exception, to `done` on the main thread.
template <typename R>
struct Outcome {
  std::optional<R> value;
  std::exception_ptr error;
};

template <typename R, typename Work, typename Done>
void inBackground(SaveScheduler& scheduler, Work work, Done done) {
  auto outcome = std::make_shared<Outcome<R>>();
  scheduler.runInBackground(
      [work = std::move(work), outcome]() mutable {
        try {
          outcome->value.emplace(work());
        } catch (...) {
          outcome->error = std::current_exception();
        }
      },
      [done = std::move(done), outcome]() mutable { done(*outcome); });
}

// The bundles directly inside one folder, with their location keys. The folder's links are resolved
// once; an entry that is no link itself is then known by the folder's key and its own name, which
// spares resolving every path of a large projects folder on its own.
void collectBundleKeys(const QUrl& folder, QSet<QString>& seen, QList<QUrl>& into, QStringList& keys) {
  const QFileInfoList entries = QDir(folder.toLocalFile()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
  std::optional<QString> folderKey;
  for (const QFileInfo& entry : entries) {
    if (entry.suffix() != QLatin1String(BundleFiles::kBundleExtension)) continue;
    QString key;
    if (entry.isSymLink()) {
      key = ProjectsLibrary::locationKey(QUrl::fromLocalFile(entry.absoluteFilePath()));
    } else {
      if (!folderKey) folderKey = ProjectsLibrary::locationKey(QUrl::fromLocalFile(entry.absolutePath()));
      key = QDir::cleanPath(*folderKey + QLatin1Char('/') + entry.fileName());
    }
    if (seen.contains(key)) continue;
    seen.insert(key);
    into.append(QUrl::fromLocalFile(key));
    keys.append(key);
  }
}

template <typename T>
std::shared_ptr<QPromise<T>> startedPromise() {
  auto promise = std::make_shared<QPromise<T>>();
  promise->start();
  return promise;
}

template <typename T>
void fail(const std::shared_ptr<QPromise<T>>& promise, const std::exception_ptr& error) {
  promise->setException(error);
  promise->finish();
}

}  // namespace

ProjectsLibrary& ProjectsLibrary::shared() {
  static ProjectsLibrary* library = new ProjectsLibrary(std::make_shared<QSettings>());
  // Forgotten, the library keeps nothing it listed or read: the next list starts from a scan of the folders, not
  // from bundles an earlier session listed, which may no longer be there.
  static const processkeeps::Registration forgettable([] { library->forgetSession(); });
  return *library;
}

void ProjectsLibrary::forgetSession() {
  assertMainThread();
  m_cachedProjectStubs.clear();
  // A scan still running fills the cache it was given, not this one.
  m_stubCache = std::make_shared<ProjectStubCache>();
  m_sweptStaging = false;
  m_openedDocument.reset();
  m_signedInAccount.reset();
  if (m_openingRead) openingTimelineDidArrive(m_openingRead->open, std::nullopt, true);
  m_thumbnailInvalidator = {};
}

ProjectsLibrary::ProjectsLibrary(std::shared_ptr<QSettings> userDefaults,
                                 std::optional<QString> fallbackLibraryURLOverride,
                                 std::optional<QString> scratchRootOverride, std::shared_ptr<SaveScheduler> scheduler,
                                 QObject* parent)
    : QObject(parent),
      m_userDefaults(std::move(userDefaults)),
      m_fallbackLibraryURLOverride(std::move(fallbackLibraryURLOverride)),
      m_scratchRootOverride(std::move(scratchRootOverride)),
      m_scheduler(std::move(scheduler)) {
  migrateAccountScopedSettings();
}

ProjectsLibrary::~ProjectsLibrary() {
  if (m_openingRead) openingTimelineDidArrive(m_openingRead->open, std::nullopt, true);
}

// ---- Folders and locations

QString ProjectsLibrary::libraryRootURL() const {
  if (m_fallbackLibraryURLOverride) return *m_fallbackLibraryURLOverride;
  const QString support = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (!support.isEmpty() && QDir().mkpath(support)) {
    return QDir(support).filePath(QStringLiteral("Vorn Studio/Projects"));
  }
  logNonFatal(logLibrary(), QStringLiteral("Could not resolve Application Support URL"),
              QStringLiteral("no writable data folder"));
  return QDir(QDir::tempPath()).filePath(QStringLiteral("Vorn Studio/Projects"));
}

QString ProjectsLibrary::scratchRootURL() const {
  return m_scratchRootOverride ? *m_scratchRootOverride : QDir::tempPath();
}

QUrl ProjectsLibrary::canonicalLocation(const QUrl& url) {
  return QUrl::fromLocalFile(QDir::cleanPath(resolvingLinks(QDir::cleanPath(url.toLocalFile()))));
}

QString ProjectsLibrary::locationKey(const QUrl& url) { return plainPath(canonicalLocation(canonicalLocation(url))); }

bool ProjectsLibrary::isStrictlyInside(const QUrl& url, const QUrl& root) {
  const QStringList inner = plainPath(canonicalLocation(url)).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  const QStringList outer = plainPath(canonicalLocation(root)).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (outer.size() >= inner.size()) return false;
  return std::equal(outer.begin(), outer.end(), inner.begin());
}

QList<QUrl> ProjectsLibrary::uniqueLocations(const QList<QUrl>& urls) {
  QSet<QString> seen;
  QList<QUrl> unique;
  for (const QUrl& url : urls) {
    const QString key = locationKey(url);
    if (seen.contains(key)) continue;
    seen.insert(key);
    unique.append(canonicalLocation(url));
  }
  return unique;
}

// ---- Settings

QList<QUrl> ProjectsLibrary::recentProjectURLs() const {
  const QUrl scratch = QUrl::fromLocalFile(scratchRootURL());
  QList<QUrl> recents;
  for (const QUrl& url : fileURLs(m_userDefaults->value(kRecentKey).toStringList())) {
    if (!isStrictlyInside(url, scratch)) recents.append(url);
  }
  return recents;
}

void ProjectsLibrary::setRecentProjectURLs(const QList<QUrl>& urls) {
  assertMainThread();
  const QStringList paths = plainPaths(urls);
  if (m_userDefaults->contains(kRecentKey) && m_userDefaults->value(kRecentKey).toStringList() == paths) return;
  m_userDefaults->setValue(kRecentKey, paths);
}

void ProjectsLibrary::recordRecentProject(const QUrl& bundleURL) {
  assertMainThread();
  if (isStrictlyInside(bundleURL, QUrl::fromLocalFile(scratchRootURL()))) return;
  QList<QUrl> recents = uniqueLocations(QList<QUrl>{bundleURL} + recentProjectURLs());
  if (recents.size() > kMaxRecentProjects) recents.resize(kMaxRecentProjects);
  setRecentProjectURLs(recents);
}

std::optional<QUrl> ProjectsLibrary::preferredProjectsDirectory() const {
  if (!m_userDefaults->contains(kPreferredKey)) return std::nullopt;
  return QUrl::fromLocalFile(m_userDefaults->value(kPreferredKey).toString());
}

void ProjectsLibrary::setPreferredProjectsDirectory(const std::optional<QUrl>& url) {
  assertMainThread();
  if (url) {
    m_userDefaults->setValue(kPreferredKey, plainPath(*url));
  } else {
    m_userDefaults->remove(kPreferredKey);
  }
}

QList<QUrl> ProjectsLibrary::legacyProjectLibraryDirectories() const {
  return fileURLs(m_userDefaults->value(kLegacyKey).toStringList());
}

void ProjectsLibrary::migrateAccountScopedSettings() {
  assertMainThread();
  if (m_userDefaults->value(kMigrationKey, 0).toLongLong() >= kAccountMigrationVersion) return;
  const QStringList keys = m_userDefaults->allKeys();

  QList<QUrl> recents = recentProjectURLs();
  QList<QUrl> folders = legacyProjectLibraryDirectories();
  for (const QString& key : keys) {
    if (key.startsWith(kRecentKey + QLatin1Char('.'))) recents += fileURLs(m_userDefaults->value(key).toStringList());
    if (key.startsWith(kPreferredKey + QLatin1Char('.'))) {
      folders.append(QUrl::fromLocalFile(m_userDefaults->value(key).toString()));
    }
  }
  recents = uniqueLocations(recents);
  if (recents.size() > kMaxRecentProjects) recents.resize(kMaxRecentProjects);
  setRecentProjectURLs(recents);

  folders = uniqueLocations(folders);
  m_userDefaults->setValue(kLegacyKey, plainPaths(folders));
  if (!preferredProjectsDirectory() && folders.size() == 1) setPreferredProjectsDirectory(folders.first());

  for (const QString& key : keys) {
    if (key.startsWith(kSampleKey + QLatin1Char('.')) && m_userDefaults->value(key).toBool()) {
      m_userDefaults->setValue(kSampleKey, true);
      break;
    }
  }
  m_userDefaults->setValue(kMigrationKey, kAccountMigrationVersion);
}

// ---- Cache

void ProjectsLibrary::setCachedProjectStubs(QList<ProjectStub> stubs) {
  m_cachedProjectStubs = std::move(stubs);
  Q_EMIT cachedProjectStubsChanged();
}

void ProjectsLibrary::updateCachedCloudLinkage(const std::optional<CloudLinkage>& linkage, const QUuid& projectID) {
  assertMainThread();
  for (ProjectStub& stub : m_cachedProjectStubs) {
    if (stub.id != projectID) continue;
    stub.cloudLinkage = linkage;
    Q_EMIT cachedProjectStubsChanged();
    return;
  }
}

void ProjectsLibrary::followMovedBundle(const QUrl& from, const QUrl& to) {
  assertMainThread();
  // The old place no longer exists, so its key is its plain path; a recent entry reached through a link still
  // resolves to it.
  const QString fromPath = QDir::cleanPath(from.toLocalFile());
  const auto isFrom = [&](const QUrl& url) {
    return QDir::cleanPath(url.toLocalFile()) == fromPath || locationKey(url) == fromPath;
  };
  QList<QUrl> recents = recentProjectURLs();
  bool recentChanged = false;
  for (QUrl& url : recents) {
    if (!isFrom(url)) continue;
    url = to;
    recentChanged = true;
  }
  if (recentChanged) setRecentProjectURLs(uniqueLocations(recents));
  bool listed = false;
  for (ProjectStub& stub : m_cachedProjectStubs) {
    if (!stub.url || !isFrom(*stub.url)) continue;
    stub.url = to;
    stub.libraryID = ProjectStub::LibraryID::make(stub.id, to);
    if (stub.thumbnailURL) {
      stub.thumbnailURL = QUrl::fromLocalFile(BundleFiles::filePath(to.toLocalFile(), BundleFiles::kThumbnailFileName));
    }
    listed = true;
  }
  if (listed) Q_EMIT cachedProjectStubsChanged();
}

void ProjectsLibrary::setThumbnailInvalidator(std::function<void(const QUuid&)> invalidator) {
  m_thumbnailInvalidator = std::move(invalidator);
}

// ---- Opening

QFuture<Project> ProjectsLibrary::loadProject(const QUrl& bundleURL) {
  assertMainThread();
  auto promise = startedPromise<Project>();
  QFuture<Project> future = promise->future();
  const QString path = bundleURL.toLocalFile();
  QPointer<ProjectsLibrary> self(this);
  auto read = std::make_shared<ProjectDocumentIO::ReadDocument>();
  // What draws the first picture is read from the document's text ahead of its decoding, and handed over as soon as
  // it is: kept past the open's end for an editor that asks only then (a document decoded before the editor came
  // up), until it is taken; a later open's replaces it. The read always answers, so the promise always finishes.
  const std::uint64_t open = ++m_opens;
  openingTimelineDidArrive(m_openingRead ? m_openingRead->open : 0, std::nullopt, true);
  m_openingRead = OpeningRead{open, path, false, std::nullopt, {}};
  auto opening = startedPromise<std::optional<OpeningTimeline>>();
  whenFinished(opening->future(), this, [this, open](const QFuture<std::optional<OpeningTimeline>>& done) {
    openingTimelineDidArrive(open, done.resultCount() > 0 ? done.result() : std::nullopt, false);
  });
  inBackground<Project>(
      *m_scheduler,
      [path, read, opening, opener = signedInAccountID()]() {
        return openBundleShowingFirst(
            path, read.get(),
            [&opening](std::optional<OpeningTimeline> first) {
              opening->addResult(std::move(first));
              opening->finish();
            },
            opener);
      },
      [self, promise, bundleURL, path, read](const Outcome<Project>& outcome) {
        if (outcome.error) return fail(promise, outcome.error);
        if (self) {
          self->recordRecentProject(bundleURL);
          self->m_openedDocument.emplace(path, std::move(*read));
        }
        promise->addResult(*outcome.value);
        promise->finish();
      });
  return future;
}

QFuture<std::optional<ProjectListingMetadata>> ProjectsLibrary::readListing(const QUrl& bundleURL) {
  assertMainThread();
  auto promise = startedPromise<std::optional<ProjectListingMetadata>>();
  QFuture<std::optional<ProjectListingMetadata>> future = promise->future();
  inBackground<std::optional<ProjectListingMetadata>>(
      *m_scheduler, [path = bundleURL.toLocalFile()] { return BundleFiles::readListing(path); },
      [promise](const Outcome<std::optional<ProjectListingMetadata>>& outcome) {
        promise->addResult(outcome.value ? *outcome.value : std::nullopt);
        promise->finish();
      });
  return future;
}

void ProjectsLibrary::takeOpeningTimeline(const QString& bundlePath,
                                          std::function<void(std::optional<OpeningTimeline>)> then) {
  assertMainThread();
  if (!m_openingRead || m_openingRead->bundlePath != bundlePath) return then(std::nullopt);
  if (!m_openingRead->arrived) {
    m_openingRead->waiting.push_back(std::move(then));
    return;
  }
  std::optional<OpeningTimeline> opening = std::exchange(m_openingRead->opening, std::nullopt);
  then(std::move(opening));
}

void ProjectsLibrary::openingTimelineDidArrive(std::uint64_t open, std::optional<OpeningTimeline> opening, bool ended) {
  if (!m_openingRead || m_openingRead->open != open) return;
  std::vector<std::function<void(std::optional<OpeningTimeline>)>> waiting = std::move(m_openingRead->waiting);
  m_openingRead->waiting.clear();
  if (ended) {
    // Another open, or the session's end, replaces it.
    m_openingRead.reset();
    opening.reset();
  } else {
    m_openingRead->arrived = true;
    // The first who asked takes it; a later asker gets nothing, as after a taking.
    m_openingRead->opening = waiting.empty() ? std::move(opening) : std::nullopt;
  }
  for (std::function<void(std::optional<OpeningTimeline>)>& then : waiting) {
    then(std::exchange(opening, std::nullopt));
  }
}

std::optional<ProjectDocumentIO::ReadDocument> ProjectsLibrary::takeOpenedDocument(const QString& bundlePath) {
  assertMainThread();
  std::optional<std::pair<QString, ProjectDocumentIO::ReadDocument>> opened = std::move(m_openedDocument);
  m_openedDocument.reset();
  if (!opened || opened->first != bundlePath) return std::nullopt;
  return std::move(opened->second);
}

namespace {

// The project an open gives, its read handed to `read` when asked for; with `asRead`, the project is the read's own
// with its locations made live, and the read carries it so that the editor does not make them live again.
Project handingOver(Project project, ProjectDocumentIO::ReadDocument&& document, ProjectDocumentIO::ReadDocument* read,
                    bool asRead = true) {
  if (!read) return project;
  *read = std::move(document);
  read->liveProject.reset();
  if (asRead) read->liveProject = project;
  return project;
}

}  // namespace

Project ProjectsLibrary::openBundle(const QString& bundlePath, ProjectDocumentIO::ReadDocument* read,
                                    const std::function<void(const QByteArray&)>& beforeDecoding,
                                    const std::optional<std::optional<QString>>& opener) {
  ProjectDocumentIO::ReadDocument firstRead;
  const ProjectDocumentIO::MigrationSnapshot first =
      ProjectDocumentIO::readMigrationSnapshot(bundlePath, nullptr, &firstRead, beforeDecoding);
  if (opener && first.cloudLinkage && !first.cloudLinkage->isOwnedBy(*opener)) {
    // Not the owner's open: what is due is left in memory, and the bundle, lock file included, is not touched.
    return handingOver(ProjectDocumentIO::resolvingAssetURLs(first.project, bundlePath), std::move(firstRead), read,
                       !first.needsBaseRevisionRepair);
  }
  // Taking the lock also clears what interrupted saves left behind, so a bundle holding such leftovers
  // takes it even when the document needs nothing.
  if (!first.needsPathMigration && !first.needsBaseRevisionRepair && !first.needsListingRepair &&
      BundleFiles::temporaries(bundlePath).isEmpty()) {
    return handingOver(ProjectDocumentIO::resolvingAssetURLs(first.project, bundlePath), std::move(firstRead), read);
  }
  std::unique_ptr<BundleLock> lock;
  try {
    lock = BundleLock::acquire(bundlePath, BundleLock::MissingFolder::refuse);
  } catch (const std::exception&) {
    // Another writer has the bundle: open what was read and leave the update to a later open.
    return handingOver(ProjectDocumentIO::resolvingAssetURLs(first.project, bundlePath), std::move(firstRead), read,
                       !first.needsBaseRevisionRepair);
  }
  // Read again under the lock: the decision to write and the project returned must both come from a
  // read no other writer can have overtaken (the same bytes are not decoded twice).
  ProjectDocumentIO::ReadDocument secondRead;
  const ProjectDocumentIO::MigrationSnapshot second =
      ProjectDocumentIO::readMigrationSnapshot(bundlePath, &firstRead, &secondRead);
  firstRead = {};
  if (second.needsPathMigration || second.needsBaseRevisionRepair) {
    try {
      ProjectDocumentIO::write(second.project, bundlePath);
    } catch (const std::exception&) {
      // The project still opens; the bundle keeps its old form until a later save.
    }
  } else if (second.needsListingRepair) {
    try {
      ProjectDocumentIO::repairListing(second.project, bundlePath);
    } catch (const std::exception&) {
      // The project still opens; the next save writes the listing again.
    }
  }
  Project project = ProjectDocumentIO::resolvingAssetURLs(second.project, bundlePath);
  lock->release();
  // Rewritten, the document on disk is another one: whoever reads it next reads it.
  const bool asRead = !second.needsPathMigration && !second.needsBaseRevisionRepair;
  return handingOver(std::move(project), std::move(secondRead), read, asRead);
}

Project ProjectsLibrary::openBundleShowingFirst(const QString& bundlePath, ProjectDocumentIO::ReadDocument* read,
                                                const std::function<void(std::optional<OpeningTimeline>)>& firstPicture,
                                                const std::optional<std::optional<QString>>& opener) {
  // Answered on every way out: with none when the document was not read so.
  struct Answered {
    const std::function<void(std::optional<OpeningTimeline>)>& firstPicture;
    bool given = false;
    void give(std::optional<OpeningTimeline> opening) {
      given = true;
      firstPicture(std::move(opening));
    }
    ~Answered() {
      if (!given) give(std::nullopt);
    }
  } answered{firstPicture};
  // Read here, before the decoding starts: beside the decoding's threads, which want the allocator and the cores it
  // reads on, it took several times as long on a busy machine, and the first picture waits for it; the decoding,
  // which the editor applies only after that picture, waits a small share of its own time.
  const auto beforeDecoding = [&answered, &bundlePath](const QByteArray& bytes) {
    if (answered.given || bytes.size() < OpeningTimeline::kSmallestDocument) return;
    std::optional<OpeningTimeline> opening;
    try {
      opening = OpeningTimeline::read(bytes, bundlePath);
    } catch (const std::exception&) {
      // None: the picture waits for the load.
    }
    answered.give(std::move(opening));
  };
  return openBundle(bundlePath, read, beforeDecoding, opener);
}

// ---- Listing

QList<QUrl> ProjectsLibrary::searchDirectories() const {
  QList<QUrl> folders{QUrl::fromLocalFile(libraryRootURL())};
  if (const std::optional<QUrl> preferred = preferredProjectsDirectory()) folders.append(*preferred);
  folders += legacyProjectLibraryDirectories();
  return uniqueLocations(folders);
}

QFuture<QList<ProjectStub>> ProjectsLibrary::knownProjectLocations() {
  assertMainThread();
  auto promise = startedPromise<QList<ProjectStub>>();
  QFuture<QList<ProjectStub>> future = promise->future();
  refreshListing([promise](const QList<ProjectStub>& stubs) {
    promise->addResult(stubs);
    promise->finish();
  });
  return future;
}

void ProjectsLibrary::refreshListing(std::function<void(const QList<ProjectStub>&)> done) {
  const QList<QUrl> recents = uniqueLocations(recentProjectURLs());
  const QUrl root = QUrl::fromLocalFile(libraryRootURL());
  const QList<QUrl> folders = searchDirectories();
  const bool sweepStaging = !std::exchange(m_sweptStaging, true);
  QPointer<ProjectsLibrary> self(this);
  inBackground<ScanResult>(
      *m_scheduler,
      [recents, root, folders, sweepStaging, cache = m_stubCache]() {
        if (!QDir().mkpath(root.toLocalFile())) {
          logNonFatal(logLibrary(), QStringLiteral("Could not create library dir at ") + root.toLocalFile(),
                      QStringLiteral("the folder could not be created"));
        }
        if (sweepStaging) {
          const QDateTime now = QDateTime::currentDateTimeUtc();
          for (const QUrl& folder : folders) ProjectDocumentIO::removeStaleStagingFolders(folder.toLocalFile(), now);
        }
        return scanLibrary(recents, folders, root, cache.get());
      },
      [self, done = std::move(done), recents](const Outcome<ScanResult>& outcome) {
        // The scan itself never throws; an empty result stands in should anything unexpected escape it.
        const ScanResult result = outcome.value.value_or(ScanResult{});
        if (self) {
          QList<QUrl> kept;
          for (const QUrl& url : recents) {
            if (result.resolvedRecentKeys.contains(locationKey(url))) kept.append(url);
          }
          self->setRecentProjectURLs(uniqueLocations(kept));
          self->setCachedProjectStubs(result.stubs);
        }
        done(result.stubs);
      });
}

QFuture<ProjectsLibrary::LocalBundleLookup> ProjectsLibrary::locateLocalBundle(const QUuid& projectID) {
  assertMainThread();
  auto promise = startedPromise<LocalBundleLookup>();
  QFuture<LocalBundleLookup> future = promise->future();
  for (const ProjectStub& stub : m_cachedProjectStubs) {
    if (stub.id != projectID) continue;
    if (stub.url) {
      promise->addResult(LocalBundleLookup{stub.url});
      promise->finish();
      return future;
    }
    break;
  }
  const QList<QUrl> recents = uniqueLocations(recentProjectURLs());
  const QUrl root = QUrl::fromLocalFile(libraryRootURL());
  const QList<QUrl> folders = searchDirectories();
  inBackground<ScanResult>(
      *m_scheduler,
      [recents, root, folders, cache = m_stubCache]() { return scanLibrary(recents, folders, root, cache.get()); },
      [promise, projectID](const Outcome<ScanResult>& outcome) {
        LocalBundleLookup lookup;
        if (!outcome.error) {
          for (const ProjectStub& stub : outcome.value->stubs) {
            if (stub.id != projectID) continue;
            if (stub.url) {
              qCInfo(logLibrary()).noquote()
                  << QStringLiteral(
                         "Project %1 was missing from the library scan cache but present on disk; "
                         "resolved it with a fresh scan.")
                         .arg(uuidText(projectID));
              lookup.found = stub.url;
            }
            break;
          }
        }
        promise->addResult(lookup);
        promise->finish();
      });
  return future;
}

void ProjectsLibrary::collectBundles(const QUrl& folder, QSet<QString>& seen, QList<QUrl>& into) {
  QStringList keys;
  collectBundleKeys(folder, seen, into, keys);
}

ProjectsLibrary::ScanResult ProjectsLibrary::scanLibrary(const QList<QUrl>& recentURLs,
                                                         const QList<QUrl>& searchDirectories, const QUrl& libraryRoot,
                                                         ProjectStubCache* cache) {
  // What an earlier session's listings read of these bundles, when this is the first listing of the session:
  // read while the folders are looked through and the bundles looked at, which need nothing of it.
  const QString keptCache = QDir(libraryRoot.toLocalFile()).filePath(QString::fromLatin1(kListingCacheFileName));
  const std::shared_future<void> cacheLoaded =
      std::async(cache ? std::launch::async : std::launch::deferred, [cache, keptCache] {
        if (cache) cache->loadOnce(keptCache);
      }).share();

  QSet<QString> seen;
  QList<QUrl> candidates;
  QStringList candidateKeys;
  for (const QUrl& url : recentURLs) {
    const QString key = locationKey(url);
    if (seen.contains(key)) continue;
    seen.insert(key);
    candidates.append(canonicalLocation(url));
    candidateKeys.append(key);
  }
  for (const QUrl& folder : searchDirectories) collectBundleKeys(folder, seen, candidates, candidateKeys);
  // Bundles one folder below the library root are found too (users sort projects into folders there).
  const QFileInfoList rootEntries =
      QDir(libraryRoot.toLocalFile()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : rootEntries) {
    if (entry.suffix() == QLatin1String(BundleFiles::kBundleExtension) || !entry.isDir()) continue;
    collectBundleKeys(QUrl::fromLocalFile(entry.absoluteFilePath()), seen, candidates, candidateKeys);
  }

  QSet<QString> recentKeys;
  for (const QUrl& url : recentURLs) recentKeys.insert(locationKey(url));

  // Each bundle is looked at on its own (the cache is thread-safe), so a first listing of many bundles,
  // which reads every listing file, spreads over a few threads; the order is kept below.
  const qsizetype count = candidates.size();
  std::vector<std::optional<ProjectStub>> stubs(static_cast<std::size_t>(count));
  const auto examine = [&](qsizetype begin, qsizetype end) {
    std::vector<std::optional<ProjectStubCache::Fingerprint>> fingerprints;
    fingerprints.reserve(static_cast<std::size_t>(end - begin));
    for (qsizetype i = begin; i < end; ++i) {
      fingerprints.push_back(ProjectStubCache::fingerprint(candidates[i].toLocalFile()));
    }
    cacheLoaded.wait();
    for (qsizetype i = begin; i < end; ++i) {
      const QUrl& candidate = candidates[i];
      const QString& key = candidateKeys[i];
      const std::optional<ProjectStubCache::Fingerprint>& fingerprint = fingerprints[std::size_t(i - begin)];
      if (!fingerprint) continue;
      std::optional<ProjectListingMetadata> listing;
      if (std::optional<std::optional<ProjectListingMetadata>> known =
              cache ? cache->find(key, *fingerprint) : std::nullopt) {
        listing = std::move(*known);
      } else {
        listing = listingOf(candidate.toLocalFile());
        if (cache) {
          cache->countRead();
          cache->store(key, *fingerprint, listing);
        }
      }
      if (listing) stubs[std::size_t(i)] = makeStubWithKey(*listing, candidate, key, *fingerprint);
    }
  };
  constexpr qsizetype kBundlesPerWorker = 64;
  const qsizetype workers =
      std::clamp<qsizetype>(count / kBundlesPerWorker, 1, std::clamp(QThread::idealThreadCount(), 1, 8));
  if (workers == 1) {
    examine(0, count);
  } else {
    const qsizetype share = (count + workers - 1) / workers;
    std::vector<std::future<void>> others;
    for (qsizetype w = 1; w < workers; ++w) {
      others.push_back(
          std::async(std::launch::async, examine, std::min(count, w * share), std::min(count, (w + 1) * share)));
    }
    examine(0, std::min(count, share));
    for (std::future<void>& other : others) other.get();
  }

  ScanResult result;
  // Newest first, by creation time; the stubs themselves are moved once, into the result.
  std::vector<std::pair<qint64, std::size_t>> order;
  order.reserve(stubs.size());
  for (qsizetype i = 0; i < count; ++i) {
    const std::optional<ProjectStub>& stub = stubs[std::size_t(i)];
    if (!stub) continue;
    order.emplace_back(
        stub->createdAt.isValid() ? stub->createdAt.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(),
        std::size_t(i));
    if (recentKeys.contains(candidateKeys[i])) result.resolvedRecentKeys.insert(candidateKeys[i]);
  }
  if (cache) {
    cache->keepOnly(QSet<QString>(candidateKeys.begin(), candidateKeys.end()));
    cache->keepIfChanged(keptCache);
  }
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  result.stubs.reserve(qsizetype(order.size()));
  for (const auto& [createdAt, index] : order) result.stubs.append(std::move(*stubs[index]));
  return result;
}

std::optional<ProjectStub> ProjectsLibrary::makeStub(const QUrl& bundleURL) {
  const QString bundle = bundleURL.toLocalFile();
  const std::optional<ProjectStubCache::Fingerprint> fingerprint = ProjectStubCache::fingerprint(bundle);
  if (!fingerprint) return std::nullopt;
  const std::optional<ProjectListingMetadata> listing = listingOf(bundle);
  if (!listing) return std::nullopt;
  return makeStubWithKey(*listing, bundleURL, locationKey(bundleURL), *fingerprint);
}

ProjectStub ProjectsLibrary::makeStub(const ProjectListingMetadata& metadata, const QUrl& bundleURL) {
  const std::optional<ProjectStubCache::Fingerprint> fingerprint =
      ProjectStubCache::fingerprint(bundleURL.toLocalFile());
  return makeStubWithKey(metadata, bundleURL, locationKey(bundleURL),
                         fingerprint.value_or(ProjectStubCache::Fingerprint{}), fingerprint.has_value());
}

std::optional<ProjectListingMetadata> ProjectsLibrary::listingOf(const QString& bundle) {
  if (const std::optional<ProjectListingMetadata> listing = BundleFiles::readListing(bundle)) return listing;
  Project project;
  try {
    project = ProjectDocumentIO::readProject(bundle);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const ProjectListingMetadata listing = ProjectDocumentIO::listingFor(project);
  try {
    BundleFiles::writeListing(bundle, listing);
  } catch (const std::exception&) {
    // The next listing reads the document again.
  }
  return listing;
}

ProjectStub ProjectsLibrary::makeStubWithKey(const ProjectListingMetadata& metadata, const QUrl& bundleURL,
                                             const QString& key, const ProjectStubCache::Fingerprint& fingerprint,
                                             bool folderFound) {
  // The dates and the thumbnail come from the look at the bundle's files the listing has just taken.
  const auto date = [](qint64 nanoseconds) { return QDateTime::fromMSecsSinceEpoch(nanoseconds / 1000000, Qt::UTC); };
  ProjectStub stub;
  stub.id = metadata.id;
  stub.libraryID = {metadata.id, key};
  stub.name = metadata.name;
  stub.shortID = metadata.shortID;
  stub.createdAt = metadata.createdAt;
  stub.modifiedAt = folderFound ? date(fingerprint.folder.modifiedNanoseconds) : metadata.modifiedAt;
  stub.lastOpened = QLocale().toString(stub.modifiedAt.toLocalTime(), QStringLiteral("MMM dd")).toUpper();
  stub.tone = metadata.tone;
  stub.resolution = metadata.resolution;
  stub.url = bundleURL;
  if (fingerprint.thumbnail && fingerprint.thumbnail->regularFile) {
    stub.thumbnailURL = QUrl::fromLocalFile(
        BundleFiles::filePath(QFileInfo(bundleURL.toLocalFile()).absoluteFilePath(), BundleFiles::kThumbnailFileName));
    ProjectThumbnailFingerprint thumbnail;
    thumbnail.modificationDate = date(fingerprint.thumbnail->modifiedNanoseconds);
    thumbnail.fileSize = fingerprint.thumbnail->size;
    stub.thumbnailFingerprint = thumbnail;
  }
  stub.cloudLinkage = metadata.cloud;
  return stub;
}

// ---- Creating, editing and deleting

Project ProjectsLibrary::makeNewProject(const QString& name, Project::ProjectTone tone,
                                        const ProjectResolution& resolution) {
  Project project;
  project.id = QUuid::createUuid();
  project.revisionID = QUuid::createUuid();
  project.schemaVersion = Project::currentSchemaVersion;
  project.name = name;
  project.shortID = Project::makeShortID(name);
  project.createdAt = QDateTime::currentDateTimeUtc();
  project.modifiedAt = QDateTime::currentDateTimeUtc();
  const std::pair<const char*, Track::TrackType> tracks[] = {
      {"VIDEO 2", Track::TrackType::video}, {"VIDEO 1", Track::TrackType::video}, {"AUDIO 1", Track::TrackType::audio}};
  for (const auto& [trackName, type] : tracks) {
    Track track;
    track.id = QUuid::createUuid();
    track.name = QString::fromLatin1(trackName);
    track.type = type;
    project.timeline.tracks.append(track);
  }
  project.timeline.settings.resolution = {resolution.width, resolution.height};
  project.timeline.settings.frameRate = FrameRate::fps24;
  project.timeline.settings.colorSpace = QStringLiteral("Rec. 709");
  project.timeline.settings.bitDepth = 10;
  project.tone = tone;
  project.resolution = resolution;
  return project;
}

QFuture<Project> ProjectsLibrary::createProject(const QUrl& bundleURL, const QString& name, Project::ProjectTone tone,
                                                const ProjectResolution& resolution) {
  assertMainThread();
  auto promise = startedPromise<Project>();
  QFuture<Project> future = promise->future();
  const Project project = makeNewProject(name, tone, resolution);
  QPointer<ProjectsLibrary> self(this);
  // Only the new bundle is read for the listing: a project more must not cost a rescan of them all.
  inBackground<std::optional<ProjectStub>>(
      *m_scheduler,
      [project, bundleURL, cache = m_stubCache]() {
        ProjectDocumentIO::writeNewBundle(project, bundleURL.toLocalFile());
        const QUrl canonical = canonicalLocation(bundleURL);
        const std::optional<ProjectStubCache::Fingerprint> fingerprint =
            ProjectStubCache::fingerprint(canonical.toLocalFile());
        if (!fingerprint) return std::optional<ProjectStub>();
        const QString key = locationKey(canonical);
        const std::optional<ProjectListingMetadata> listing = listingOf(canonical.toLocalFile());
        cache->countRead();
        cache->store(key, *fingerprint, listing);
        if (!listing) return std::optional<ProjectStub>();
        return std::optional<ProjectStub>(makeStubWithKey(*listing, canonical, key, *fingerprint));
      },
      [self, promise, project, bundleURL](const Outcome<std::optional<ProjectStub>>& outcome) {
        if (outcome.error) return fail(promise, outcome.error);
        if (!self) {
          promise->addResult(project);
          promise->finish();
          return;
        }
        self->recordRecentProject(bundleURL);
        if (const std::optional<ProjectStub>& stub = *outcome.value) {
          self->placeInListing(*stub);
          promise->addResult(project);
          promise->finish();
          return;
        }
        // The bundle just written could not be read back; a full listing shows what is there.
        self->refreshListing([promise, project](const QList<ProjectStub>&) {
          promise->addResult(project);
          promise->finish();
        });
      });
  return future;
}

void ProjectsLibrary::placeInListing(const ProjectStub& stub) {
  QList<ProjectStub> stubs;
  stubs.reserve(m_cachedProjectStubs.size() + 1);
  bool placed = false;
  for (const ProjectStub& other : m_cachedProjectStubs) {
    if (other.libraryID.locationKey == stub.libraryID.locationKey) continue;
    // A listing puts the recent bundles first among equal dates, and this one is the newest recent.
    if (!placed && other.createdAt <= stub.createdAt) {
      stubs.append(stub);
      placed = true;
    }
    stubs.append(other);
  }
  if (!placed) stubs.append(stub);
  setCachedProjectStubs(std::move(stubs));
}

QString ProjectsLibrary::anotherAccountsBundleText(const QString& projectName) {
  return QStringLiteral(
             "\u201c%1\u201d is a cloud project of another account, not of the one signed in: only that account can "
             "change or delete it. Open it and save a copy to have one of your own.")
      .arg(projectName);
}

QString ProjectsLibrary::unlistedBundleText(const QString& projectName) {
  return QStringLiteral(
             "\u201c%1\u201d is linked to a cloud project that the cloud of the account signed in doesn't list as its "
             "own, or hasn't listed yet: only the account whose cloud holds it can change or delete it. Open it and "
             "save a copy to have one of your own.")
      .arg(projectName);
}

void ProjectsLibrary::requireChangeableBy(const QString& bundlePath, const std::optional<SignedInAccount>& editor) {
  if (!editor) return;
  std::optional<ProjectListingMetadata> listing;
  try {
    listing = BundleFiles::readListing(bundlePath);
  } catch (...) {
    return;
  }
  if (!listing || !listing->cloud || !listing->cloud->isAnotherAccountsFor(*editor)) return;
  throw StorageError(listing->cloud->accountID ? anotherAccountsBundleText(listing->name)
                                               : unlistedBundleText(listing->name));
}

Project ProjectsLibrary::updateProjectBundle(const QUrl& bundleURL, const QString& name,
                                             const ProjectResolution& resolution, const ThumbnailEdit& thumbnail,
                                             const std::optional<SignedInAccount>& editor) {
  const QString bundle = bundleURL.toLocalFile();
  // Asked before the lock is taken: taking it writes the lock file, itself a change of the owner's bundle.
  requireChangeableBy(bundle, editor);
  // Held for the whole edit and released on every way out, the throwing ones included.
  const std::unique_ptr<BundleLock> lock = BundleLock::acquire(bundle, BundleLock::MissingFolder::refuse);
  Project project = ProjectDocumentIO::resolvingAssetURLs(ProjectDocumentIO::readProject(bundle), bundle);
  project.name = name;
  project.resolution = resolution;
  project.timeline.settings.resolution = {resolution.width, resolution.height};
  project.modifiedAt = QDateTime::currentDateTimeUtc();
  project.revisionID = QUuid::createUuid();
  project.schemaVersion = Project::currentSchemaVersion;
  ProjectDocumentIO::write(project, bundle);
  const QString thumbnailPath = BundleFiles::filePath(bundle, BundleFiles::kThumbnailFileName);
  switch (thumbnail.kind) {
    case ThumbnailEdit::Kind::replace:
      ProjectThumbnailCodec::writeThumbnail(thumbnail.imagePath, thumbnailPath);
      break;
    case ThumbnailEdit::Kind::keep:
      break;
    case ThumbnailEdit::Kind::remove:
      QFile::remove(thumbnailPath);
      break;
  }
  lock->release();
  return project;
}

QFuture<void> ProjectsLibrary::replaceThumbnail(const QUrl& bundleURL, const QString& imagePath) {
  assertMainThread();
  auto promise = startedPromise<void>();
  QFuture<void> future = promise->future();
  QPointer<ProjectsLibrary> self(this);
  inBackground<QUuid>(
      *m_scheduler,
      [bundle = bundleURL.toLocalFile(), imagePath]() {
        const Project project = ProjectDocumentIO::readProject(bundle);
        ProjectThumbnailCodec::writeThumbnail(imagePath,
                                              BundleFiles::filePath(bundle, BundleFiles::kThumbnailFileName));
        return project.id;
      },
      [self, promise](const Outcome<QUuid>& outcome) {
        if (outcome.error) return fail(promise, outcome.error);
        if (!self) return promise->finish();
        if (self->m_thumbnailInvalidator) self->m_thumbnailInvalidator(*outcome.value);
        self->refreshListing([promise](const QList<ProjectStub>&) { promise->finish(); });
      });
  return future;
}

QFuture<void> ProjectsLibrary::deleteProject(const QUrl& bundleURL) {
  assertMainThread();
  auto promise = startedPromise<void>();
  QFuture<void> future = promise->future();
  const QString key = locationKey(bundleURL);
  QList<QUrl> recents;
  for (const QUrl& url : recentProjectURLs()) {
    if (locationKey(url) != key) recents.append(url);
  }
  QList<ProjectStub> stubs;
  for (const ProjectStub& stub : m_cachedProjectStubs) {
    // The stub's own key was resolved when it was read; resolving every listed path again here would
    // cost the main thread a file system walk per project.
    const bool same =
        stub.url && (stub.libraryID.locationKey ? *stub.libraryID.locationKey == key : locationKey(*stub.url) == key);
    if (!same) stubs.append(stub);
  }
  QPointer<ProjectsLibrary> self(this);
  inBackground<bool>(
      *m_scheduler,
      [path = bundleURL.toLocalFile(), editor = m_signedInAccount]() {
        requireChangeableBy(path, editor);
        removeUnheldBundleLock(path);
        Trash::moveToTrash(path);
        return true;
      },
      [self, promise, recents, stubs, key](const Outcome<bool>& outcome) {
        if (outcome.error) return fail(promise, outcome.error);
        if (self) {
          self->m_stubCache->forget(key);
          self->setRecentProjectURLs(recents);
          self->setCachedProjectStubs(stubs);
        }
        promise->finish();
      });
  return future;
}

}  // namespace vorn
