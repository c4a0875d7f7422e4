#include "cloud/CloudProjectsService.h"

#include "backend/APIClient.h"
#include "backend/ProjectsAPIError.h"
#include "backend/VornError.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "backend/projects/LiveProjectsAPI.h"
#include "cloud/PoolTask.h"
#include "cloud/ProjectSyncEngine.h"
#include "cloud/sync/api/ProjectsAPI.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "storage/BundleFiles.h"
#include "storage/BundleLock.h"
#include "storage/ProjectDocumentIO.h"
#include "storage/ProjectListingMetadata.h"

#include <QFuture>
#include <QScopeGuard>
#include <QSettings>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <limits>
#include <mutex>
#include <utility>

namespace vorn {

namespace {

QString upperID(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

qint64 saturatingAdd(qint64 sum, qint64 value) {
  qint64 result = 0;
  if (__builtin_add_overflow(sum, value, &result))
    return value > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
  return result;
}

// Whether a failure is the sign-in's own (no token, or one the back end no longer takes), seen through the projects
// API's wrapping of what it does not know.
bool refusesTheSignIn(const std::exception_ptr& error) {
  if (!error) return false;
  if (isAuthenticationFailure(error)) return true;
  try {
    std::rethrow_exception(error);
  } catch (const ProjectsAPIError& apiError) {
    return apiError.kind() == ProjectsAPIError::Kind::transport && apiError.underlying() != error &&
           refusesTheSignIn(apiError.underlying());
  } catch (...) {
  }
  return false;
}

[[noreturn]] void refuse() {
  throw ProjectsAPIError::transport(std::make_exception_ptr(VornError::notAuthenticated()));
}

}  // namespace

CloudProjectsService::Exchanges CloudProjectsService::Exchanges::live(ProjectsLibrary& library,
                                                                      LiveProjectsAPI::ClientSource client,
                                                                      ProjectsAPI::DeviceLabel deviceLabel) {
  const bool ownSession = !client;
  if (ownSession) client = [] { return AuthSessionCoordinator::shared().authorizedClient(); };
  auto api = std::make_shared<LiveProjectsAPI>(client);
  // The process's session names revisions with this computer's label; a session handed in brings its own.
  Q_ASSERT(ownSession || deviceLabel);
  auto push = ownSession && !deviceLabel ? std::make_shared<ProjectsAPI>()
                                         : std::make_shared<ProjectsAPI>(api, client, std::move(deviceLabel));
  QPointer<ProjectsLibrary> target(&library);
  Exchanges exchanges;
  exchanges.list = [api] { return api->listProjects(); };
  exchanges.create = [api](QUuid id, QString name, qint64 bytes) {
    return api->createProject(id, std::move(name), bytes);
  };
  exchanges.deleteProject = [api, client](QUuid id) -> QCoro::Task<void> {
    // Taken when the call starts: nobody signed in throws before any request.
    const APIClient authorised = client();
    QCoro::Task<void> deleting = api->deleteCloudProject(authorised, id);
    co_await deleting;
  };
  exchanges.makeSyncEngine = [push](QUuid id, QString bundlePath) {
    return std::make_unique<ProjectSyncEngine>(id, std::move(bundlePath), ProjectSyncEngine::liveExchanges(id, push),
                                               /*establishesInitialLinkage=*/true, ProjectSyncEngine::Environment{});
  };
  exchanges.locateLocalBundle = [target](QUuid id) -> QCoro::Task<ProjectsLibrary::LocalBundleLookup> {
    if (!target) co_return ProjectsLibrary::LocalBundleLookup{};
    QFuture<ProjectsLibrary::LocalBundleLookup> locating = target->locateLocalBundle(id);
    co_return co_await locating;
  };
  exchanges.makeDownloader = [target, api, client, ownSession](QUuid) {
    auto downloader = std::make_unique<ProjectDownloader>();
    if (target) downloader->setRegisterInLibrary(ProjectDownloader::registeringIn(*target));
    if (!ownSession) {
      downloader->setExchangesOverride([api, client](QUuid id) {
        ProjectDownloader::Exchanges calls;
        calls.head = [api](QUuid project) { return api->headRevision(project); };
        calls.assets = ProjectAssetFetcher::liveExchanges(id, api, client);
        return calls;
      });
    }
    return downloader;
  };
  exchanges.libraryDirectory = [target] {
    if (!target) return QString();
    if (const std::optional<QUrl> preferred = target->preferredProjectsDirectory()) return preferred->toLocalFile();
    return target->libraryRootURL();
  };
  exchanges.updateCachedCloudLinkage = [target](std::optional<CloudLinkage> linkage, QUuid id) {
    if (target) target->updateCachedCloudLinkage(linkage, id);
  };
  return exchanges;
}

CloudProjectsService::Exchanges CloudProjectsService::Exchanges::unavailable() {
  Exchanges exchanges;
  exchanges.list = []() -> QCoro::Task<QList<CloudProjectDTO>> { co_return QList<CloudProjectDTO>{}; };
  exchanges.create = [](QUuid, QString, qint64) -> QCoro::Task<void> {
    refuse();
    co_return;
  };
  exchanges.deleteProject = [](QUuid) -> QCoro::Task<void> {
    refuse();
    co_return;
  };
  exchanges.makeSyncEngine = [](QUuid, QString) { return std::unique_ptr<ProjectSyncEngine>(); };
  exchanges.locateLocalBundle = [](QUuid) -> QCoro::Task<ProjectsLibrary::LocalBundleLookup> {
    co_return ProjectsLibrary::LocalBundleLookup{};
  };
  exchanges.makeDownloader = [](QUuid) {
    // Never the live calls: a build without the cloud reaches no server.
    auto downloader = std::make_unique<ProjectDownloader>();
    downloader->setExchangesOverride([](QUuid) {
      ProjectDownloader::Exchanges calls;
      calls.head = [](QUuid) -> QCoro::Task<HeadRevisionDTO> {
        refuse();
        co_return HeadRevisionDTO{};
      };
      return calls;
    });
    return downloader;
  };
  exchanges.libraryDirectory = [] { return QString(); };
  exchanges.updateCachedCloudLinkage = [](std::optional<CloudLinkage>, QUuid) {};
  return exchanges;
}

CloudProjectsService::CloudProjectsService(Exchanges exchanges, CloudLinkageRepairJournal repairJournal,
                                           QObject* parent)
    : QObject(parent), m_exchanges(std::move(exchanges)), m_repairJournal(std::move(repairJournal)) {
  m_sleeper = [](std::chrono::milliseconds duration, CancellationToken cancel) {
    return APIClient::retrySleep(static_cast<double>(duration.count()) / 1000.0, std::move(cancel));
  };
}

// Releases its members only: downloads and engines that still run keep running until they end. Its own waits (a
// failed list's back-off, the late list's watch, a move's progress ticks, a link's retry) end on the next turn of the
// event loop, rather than on timers as long as five minutes that may never fire once the application has gone.
CloudProjectsService::~CloudProjectsService() {
  if (m_lateListWatch) m_lateListWatch->cancel();
  m_ending.cancel();
}

UnavailableCloudProjectsService::UnavailableCloudProjectsService(QObject* parent)
    : CloudProjectsService(Exchanges::unavailable(), CloudLinkageRepairJournal(), parent) {}

void CloudProjectsService::setStorageLimitBytes(std::optional<std::int64_t> limit) {
  assertMainThread();
  if (m_storageLimitBytes == limit) return;
  m_storageLimitBytes = limit;
  Q_EMIT storageLimitBytesChanged();
}

void CloudProjectsService::setAccountID(std::optional<QString> accountID) {
  assertMainThread();
  if (accountID == m_accountID) return;
  m_accountID = std::move(accountID);
  // The last list was the previous account's: none of its projects is shown as this one's, or decides for it whose
  // a bundle is, and a list still on its way for the previous account is dropped when it comes.
  ++m_accountTurn;
  m_deletedProjectIDs.clear();
  const bool wasListed = std::exchange(m_listedProjectIDs, std::nullopt).has_value();
  const bool hadProjects = !m_remoteProjects.isEmpty();
  m_remoteProjects.clear();
  if (wasListed || hadProjects) Q_EMIT remoteProjectsChanged();
  if (std::exchange(m_accountBytesUsed, 0) != 0) Q_EMIT accountBytesUsedChanged();
  // The next account's list has not been asked for yet.
  setListFailed(false);
  endTheLateListWatch();
}

void CloudProjectsService::setListFailed(bool failed) {
  if (m_listFailed == failed) return;
  m_listFailed = failed;
  Q_EMIT listFailedChanged();
}

void CloudProjectsService::setListIsLate(bool late) {
  if (m_listIsLate == late) return;
  m_listIsLate = late;
  Q_EMIT listIsLateChanged();
}

void CloudProjectsService::endTheLateListWatch() {
  if (const std::optional<CancellationToken> watch = std::exchange(m_lateListWatch, std::nullopt)) watch->cancel();
  setListIsLate(false);
}

QCoro::Task<void> CloudProjectsService::watchForALateList() {
  if (m_lateListWatch || m_listIsLate) co_return;
  const CancellationToken watch;
  m_lateListWatch = watch;
  QPointer<CloudProjectsService> self(this);
  QCoro::Task<bool> waiting = sleep(kListLateAfter, watch);
  const bool waitedItOut = co_await waiting;
  // Cut short when the list came or failed, the account changed or the service went: nothing is late then.
  if (!waitedItOut || !self) co_return;
  m_lateListWatch.reset();
  setListIsLate(true);
}

void CloudProjectsService::listAgainIfItFailed() {
  assertMainThread();
  if (m_listFailed && m_accountID) refresh();
}

QCoro::Task<void> CloudProjectsService::keepAskingForTheList() {
  if (m_isAskingForTheList) co_return;
  m_isAskingForTheList = true;
  QPointer<CloudProjectsService> self(this);
  std::uint64_t turn = m_accountTurn;
  int attempt = 0;
  while (m_listFailed && m_accountID) {
    // Each account's failures count from its own first.
    if (turn != m_accountTurn) {
      turn = m_accountTurn;
      attempt = 0;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(ProjectSyncEngine::backoffDelay(++attempt));
    QCoro::Task<bool> waiting = sleep(wait);
    const bool waitedItOut = co_await waiting;
    // Cut short only as the service goes.
    if (!waitedItOut || !self) co_return;
    if (!m_listFailed || !m_accountID) break;
    QCoro::Task<bool> listing = refresh();
    co_await listing;
    if (!self) co_return;
  }
  m_isAskingForTheList = false;
}

bool CloudProjectsService::listsAsLive(const QUuid& projectID) const {
  return std::any_of(m_remoteProjects.cbegin(), m_remoteProjects.cend(),
                     [&projectID](const CloudProjectDTO& project) { return project.id == projectID; });
}

QCoro::Task<bool> CloudProjectsService::sleep(std::chrono::milliseconds duration,
                                              std::optional<CancellationToken> cancel) {
  // Copied: the service may be gone when the wait ends.
  const CancellationToken ending = cancel.value_or(m_ending);
  try {
    QCoro::Task<void> waiting = m_sleeper(duration, ending);
    co_await waiting;
  } catch (const OperationCancelled&) {
    co_return false;
  }
  co_return !ending.isCancelled();
}

QCoro::Task<bool> CloudProjectsService::refresh() {
  assertMainThread();
  QPointer<CloudProjectsService> self(this);
  const std::uint64_t turn = m_accountTurn;
  const std::uint64_t asked = ++m_listsAsked;
  if (m_accountID && !m_listedProjectIDs && !m_listFailed) watchForALateList();
  QList<CloudProjectDTO> listed;
  std::exception_ptr failure;
  try {
    QCoro::Task<QList<CloudProjectDTO>> listing = m_exchanges.list();
    listed = co_await listing;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    logNonFatal(logSync(), QStringLiteral("Cloud project list refresh failed; storage meter left stale"),
                describeError(failure));
    // The signed-in account's list is asked again until it comes; a sign-in the back end no longer takes ends the
    // session instead.
    // A failure of a list asked before one that has come since says nothing of the cloud now.
    if (self && turn == m_accountTurn && m_accountID && asked > m_listCameFor && !refusesTheSignIn(failure)) {
      setListFailed(true);
      // The strip says the cloud cannot be reached now, not that the list is on its way.
      endTheLateListWatch();
      keepAskingForTheList();
    }
    co_return false;
  }
  if (!self) co_return false;
  if (turn != m_accountTurn) {
    qCInfo(logSync) << "A cloud project list came after its account signed out; it was dropped";
    co_return false;
  }
  m_listCameFor = std::max(m_listCameFor, asked);
  setListFailed(false);
  endTheLateListWatch();
  QList<CloudProjectDTO> live;
  QSet<QUuid> deleted;
  qint64 bytes = 0;
  for (const CloudProjectDTO& project : std::as_const(listed)) {
    if (project.deletedAt) {
      deleted.insert(project.id);
      continue;
    }
    live.append(project);
    bytes = saturatingAdd(bytes, project.bytesUsed);
  }
  QSet<QUuid> listedIDs = deleted;
  for (const CloudProjectDTO& project : std::as_const(live)) listedIDs.insert(project.id);
  const bool changed = live != m_remoteProjects || listedIDs != m_listedProjectIDs;
  m_deletedProjectIDs = std::move(deleted);
  m_listedProjectIDs = std::move(listedIDs);
  if (changed) {
    m_remoteProjects = std::move(live);
    Q_EMIT remoteProjectsChanged();
  }
  if (bytes != m_accountBytesUsed) {
    m_accountBytesUsed = bytes;
    Q_EMIT accountBytesUsedChanged();
  }
  QCoro::Task<void> detaching = detachProjectsDeletedElsewhere(std::move(listed));
  co_await detaching;
  co_return true;
}

QCoro::Task<void> CloudProjectsService::detachProjectsDeletedElsewhere(QList<CloudProjectDTO> projects) {
  assertMainThread();
  QPointer<CloudProjectsService> self(this);
  for (const CloudProjectDTO& project : std::as_const(projects)) {
    if (!self) co_return;
    if (!project.deletedAt || m_detachedTombstones.contains(project.id) || m_removalsUnderWay.contains(project.id))
      continue;
    QCoro::Task<ProjectsLibrary::LocalBundleLookup> locating = m_exchanges.locateLocalBundle(project.id);
    const ProjectsLibrary::LocalBundleLookup lookup = co_await locating;
    if (!self) co_return;
    if (!lookup.found) {
      m_detachedTombstones.insert(project.id);
      continue;
    }
    std::exception_ptr failure;
    bool unlinked = false;
    try {
      QCoro::Task<bool> detaching = unlinkLocalBundle(lookup.found->toLocalFile(), project.id);
      unlinked = co_await detaching;
    } catch (...) {
      failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
      logNonFatal(logSync(),
                  QStringLiteral("Could not detach the local bundle for deleted cloud project ") + upperID(project.id) +
                      QStringLiteral("; will retry on the next refresh"),
                  describeError(failure));
      continue;
    }
    m_detachedTombstones.insert(project.id);
    qCInfo(logSync).noquote() << QStringLiteral(
                                     "Cloud project %1 was deleted elsewhere; detached this computer's local bundle "
                                     "and left every byte of it in place.")
                                     .arg(upperID(project.id));
    // A bundle found without the link (this computer's own removal unlinked it, or an earlier launch did) lost
    // nothing here now: there is nothing to tell.
    if (unlinked) Q_EMIT projectDetachedElsewhere(project.id, project.name);
  }
}

QCoro::Task<void> CloudProjectsService::detachLocalBundle(QString bundlePath) {
  QCoro::Task<bool> unlinking = unlinkLocalBundle(std::move(bundlePath));
  co_await unlinking;
}

QCoro::Task<bool> CloudProjectsService::unlinkLocalBundle(QString bundlePath, std::optional<QUuid> projectID) {
  assertMainThread();
  QPointer<CloudProjectsService> self(this);
  QCoro::Task<std::optional<QUuid>> stripping =
      runOnPool<std::optional<QUuid>>([bundlePath, projectID] { return stripLinkage(bundlePath, projectID); });
  const std::optional<QUuid> stripped = co_await stripping;
  if (stripped && self) m_exchanges.updateCachedCloudLinkage(std::nullopt, *stripped);
  co_return stripped.has_value();
}

QCoro::Task<void> CloudProjectsService::removeFromCloud(QUuid projectID, DetachTarget target) {
  assertMainThread();
  QPointer<CloudProjectsService> self(this);
  // What the account's list said of it, for what is told once it is gone.
  QString name;
  bool reservationOnly = false;
  for (const CloudProjectDTO& project : std::as_const(m_remoteProjects)) {
    if (project.id != projectID) continue;
    name = project.name;
    reservationOnly = project.hasNoHeadRevision();
    break;
  }
  // Its tombstone, in a list that comes meanwhile or later, is this removal's to settle: the pass over the tombstones
  // says nothing of it. An unlink that fails leaves it to the next pass.
  m_removalsUnderWay.insert(projectID);
  const auto settle = qScopeGuard([self, projectID] {
    if (self) self->m_removalsUnderWay.remove(projectID);
  });
  QCoro::Task<void> deleting = m_exchanges.deleteProject(projectID);
  co_await deleting;
  if (!self) co_return;
  m_repairJournal.remove(projectID);
  QString bundlePath;
  if (target.bundle) {
    bundlePath = target.bundle->toLocalFile();
  } else {
    QCoro::Task<ProjectsLibrary::LocalBundleLookup> locating = m_exchanges.locateLocalBundle(projectID);
    const ProjectsLibrary::LocalBundleLookup lookup = co_await locating;
    if (!self) co_return;
    if (!lookup.found) {
      qCInfo(logSync).noquote() << QStringLiteral(
                                       "Removed cloud project %1 from the account; this device has no local bundle "
                                       "for it, so no linkage was stripped.")
                                       .arg(upperID(projectID));
      m_detachedTombstones.insert(projectID);
      Q_EMIT removedFromCloud(projectID, name, reservationOnly, false);
      co_return;
    }
    bundlePath = lookup.found->toLocalFile();
  }
  QCoro::Task<bool> detaching = unlinkLocalBundle(bundlePath, projectID);
  co_await detaching;
  if (!self) co_return;
  m_detachedTombstones.insert(projectID);
  Q_EMIT removedFromCloud(projectID, name, reservationOnly, true);
}

QString CloudProjectsService::cloudDeviceID(QSettings& defaults) {
  static std::mutex lock;
  const std::lock_guard guard(lock);
  const QString stored = defaults.value(QLatin1String(kDeviceIDKey)).toString();
  if (const std::optional<QUuid> parsed = uuidFromText(stored)) {
    const QString canonical = parsed->toString(QUuid::WithoutBraces).toLower();
    if (canonical != stored) {
      defaults.setValue(QLatin1String(kDeviceIDKey), canonical);
      defaults.sync();
    }
    return canonical;
  }
  const QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
  defaults.setValue(QLatin1String(kDeviceIDKey), fresh);
  defaults.sync();
  return fresh;
}

CloudBadgeInputs CloudProjectsService::cloudBadgeInputs() const {
  CloudBadgeInputs inputs;
  inputs.accountBytesUsed = m_accountBytesUsed;
  inputs.storageLimitBytes = m_storageLimitBytes;
  inputs.moveProgress = m_moveProgress;
  for (auto it = m_activeDownloads.cbegin(); it != m_activeDownloads.cend(); ++it) {
    if (const std::optional<double> fraction = downloadProgress(it.key()))
      inputs.downloadProgress.insert(it.key(), *fraction);
  }
  return inputs;
}

}  // namespace vorn
