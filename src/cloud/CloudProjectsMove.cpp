// Moving a local project to the cloud: size, quota, journal, reservation, first push, linkage.
#include "backend/ProjectsAPIError.h"
#include "backend/VornError.h"
#include "cloud/CloudProjectsService.h"
#include "cloud/PoolTask.h"
#include "cloud/ProjectSyncEngine.h"
#include "cloud/ProjectSyncEngineRegistry.h"
#include "platform/AwaitLatch.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/SharedFlight.h"
#include "storage/ProjectDocumentIO.h"

#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace vorn {

qint64 CloudProjectsService::uploadSizeBytes(const Project& project) {
  qint64 total = 0;
  for (const Asset& asset : project.referencedAssets()) {
    for (const QUrl& url : asset.fileURLs()) {
      if (!url.isLocalFile()) continue;
      const QFileInfo info(url.toLocalFile());
      if (!info.exists()) continue;
      const qint64 size = std::max<qint64>(info.size(), 0);
      // Saturates: a sum past the 64-bit range is still "more than any plan holds", never a negative figure.
      if (size > std::numeric_limits<qint64>::max() - total) return std::numeric_limits<qint64>::max();
      total += size;
    }
  }
  return total;
}

CloudProjectsService::LoadedProject CloudProjectsService::loadProjectForMove(const QString& bundlePath) {
  LoadedProject loaded;
  loaded.project = ProjectDocumentIO::resolvingAssetURLs(ProjectDocumentIO::readProject(bundlePath), bundlePath);
  loaded.uploadSize = uploadSizeBytes(loaded.project);
  return loaded;
}

void CloudProjectsService::checkQuota(const QUuid& projectID, qint64 additionalBytes) const {
  if (!m_storageLimitBytes) return;
  // Bytes the account already holds for this project (a reservation an unfinished move left) are what the upload
  // replaces, not what it adds to.
  qint64 held = 0;
  for (const CloudProjectDTO& project : m_remoteProjects) {
    if (project.id == projectID) held = std::max<qint64>(0, project.bytesUsed);
  }
  const qint64 others = std::max<qint64>(0, m_accountBytesUsed - held);
  qint64 needed = 0;
  if (__builtin_add_overflow(others, additionalBytes, &needed)) needed = std::numeric_limits<qint64>::max();
  if (*m_storageLimitBytes < 1 || *m_storageLimitBytes < needed)
    throw ProjectsAPIError::simple(ProjectsAPIError::Kind::quotaExceeded);
}

void CloudProjectsService::setMoveProgress(const QUuid& projectID, std::optional<double> fraction) {
  if (fraction) {
    m_moveProgress.insert(projectID, *fraction);
  } else if (!m_moveProgress.remove(projectID)) {
    return;
  }
  Q_EMIT moveProgressChanged();
}

QCoro::Task<void> CloudProjectsService::confirmEmptyReservation(QUuid projectID) {
  QPointer<CloudProjectsService> self(this);
  QCoro::Task<bool> refreshing = refresh();
  co_await refreshing;
  if (self) {
    for (const CloudProjectDTO& project : std::as_const(m_remoteProjects)) {
      // A reservation an earlier attempt of this move left: no revision reached it yet.
      if (project.id == projectID && !project.headRevisionId) co_return;
    }
  }
  throw ProjectsAPIError::simple(ProjectsAPIError::Kind::projectAlreadyExists);
}

QCoro::Task<void> CloudProjectsService::trackMoveProgress(QPointer<CloudProjectsService> self,
                                                          std::weak_ptr<ProjectSyncEngine> engine, QUuid projectID,
                                                          std::shared_ptr<bool> stopped) {
  while (!*stopped) {
    if (!self) co_return;
    QCoro::Task<bool> waiting = self->sleep(kMoveProgressInterval);
    const bool waitedItOut = co_await waiting;
    if (!waitedItOut || !self || *stopped) co_return;
    const std::shared_ptr<ProjectSyncEngine> running = engine.lock();
    if (!running) co_return;
    if (running->totalUploadBytes() > 0) {
      const double fraction = (double(running->uploadedBytes()) + double(running->inFlightUploadBytes())) /
                              double(running->totalUploadBytes());
      self->m_moveProgress.insert(projectID, std::clamp(fraction, 0.0, 1.0));
      // Every update notifies, even an unchanged fraction.
      Q_EMIT self->moveProgressChanged();
    }
  }
}

QCoro::Task<void> CloudProjectsService::pushFirstRevision(QUuid projectID, QString name, QString bundlePath) {
  QPointer<CloudProjectsService> self(this);
  // The project goes into the cloud of the account signed in as the move starts: its link names that account.
  const std::optional<QString> account = m_accountID;
  QCoro::Task<LoadedProject> loading =
      runOnPool<LoadedProject>([bundlePath] { return loadProjectForMove(bundlePath); });
  const LoadedProject loaded = co_await loading;
  if (!self) co_return;
  checkQuota(projectID, loaded.uploadSize);
  m_repairJournal.record(projectID, QUrl::fromLocalFile(bundlePath), name);

  bool reservedEarlier = false;
  {
    QCoro::Task<void> reserving = m_exchanges.create(projectID, name, loaded.uploadSize);
    try {
      co_await reserving;
    } catch (const ProjectsAPIError& error) {
      if (error.kind() != ProjectsAPIError::Kind::projectAlreadyExists) throw;
      reservedEarlier = true;
    }
  }
  if (reservedEarlier) {
    QCoro::Task<void> confirming = confirmEmptyReservation(projectID);
    co_await confirming;
  }
  if (!self) co_return;

  Project copy = loaded.project;
  copy.baseRevisionID.reset();
  const std::shared_ptr<ProjectSyncEngine> engine(m_exchanges.makeSyncEngine(projectID, bundlePath));
  m_inFlightMoveEngines.insert(projectID, engine);
  // Registered like an open project's engine: signing out shuts it down, and the quit flow sees its upload. It
  // leaves the registry when it shuts down.
  ProjectSyncEngineRegistry::shared().registerEngine(projectID, engine.get(), [name] { return name; });
  auto pushedRevision = std::make_shared<std::optional<QUuid>>();
  engine->onDidPush = [pushedRevision](QUuid revision) { *pushedRevision = revision; };
  auto stopped = std::make_shared<bool>(false);
  QCoro::Task<void> tracker = trackMoveProgress(self, engine, projectID, stopped);
  engine->projectDidChange(copy);
  auto flight = std::make_shared<SharedFlight>();
  m_moveWaits.insert(projectID, flight);
  // The move goes on from the event loop, not from inside the engine's run, which may still be unwinding when
  // the move shuts it down and lets it go.
  engine->flush([flight] { QTimer::singleShot(0, [flight] { flight->finish(); }); });
  SharedFlightAwaiter flushed{flight};
  co_await flushed;

  *stopped = true;
  engine->shutDown();
  // The progress poll ends with the move (within one interval), rather than staying suspended in its pause for
  // as long as the event loop may still run.
  co_await tracker;
  if (!self) co_return;
  if (m_moveWaits.value(projectID) == flight) m_moveWaits.remove(projectID);
  if (m_movesEndedBySignOut.remove(projectID)) {
    m_inFlightMoveEngines.remove(projectID);
    throw CloudProjectsServiceError::endedBySignOut();
  }
  if (!*pushedRevision || engine->state() != SyncState::idle) {
    m_inFlightMoveEngines.remove(projectID);
    throw CloudProjectsServiceError::pushDidNotComplete(engine->state());
  }
  try {
    QCoro::Task<void> linking = persistCloudLinkage(**pushedRevision, projectID, copy.modifiedAt, bundlePath, account);
    co_await linking;
  } catch (...) {
    if (self) m_inFlightMoveEngines.remove(projectID);
    throw;
  }
  if (!self) co_return;
  m_repairJournal.remove(projectID);
  m_inFlightMoveEngines.remove(projectID);
}

QStringList CloudProjectsService::movingBundlePaths() const {
  QStringList bundles;
  for (const std::shared_ptr<ProjectSyncEngine>& engine : m_inFlightMoveEngines) {
    if (engine && !engine->bundlePath().isEmpty()) bundles.append(engine->bundlePath());
  }
  return bundles;
}

QCoro::Task<void> CloudProjectsService::endMovesForSignOut(std::chrono::milliseconds bound) {
  assertMainThread();
  QPointer<CloudProjectsService> self(this);
  const QList<QUuid> moving = m_moveWaits.keys();
  if (moving.isEmpty()) co_return;
  // Each move stops waiting for its push now: it fails as ended by the sign-out and its project stays local.
  for (const QUuid& id : moving) {
    m_movesEndedBySignOut.insert(id);
    if (const std::shared_ptr<SharedFlight> wait = m_moveWaits.take(id)) wait->finish(Resumption::queued);
  }
  // The storage they reserved goes back with the session that reserved it (another account's sign-in could not);
  // the journal's record of one the back end did not let go of stays for the next sign-in of this account.
  const AwaitLatch settled;
  auto remaining = std::make_shared<qsizetype>(moving.size());
  for (const QUuid& id : moving) {
    [](QPointer<CloudProjectsService> service, QUuid projectID, AwaitLatch latch,
       std::shared_ptr<qsizetype> left) -> QCoro::Task<void> {
      std::exception_ptr failure;
      try {
        QCoro::Task<void> deleting = service->m_exchanges.deleteProject(projectID);
        co_await deleting;
      } catch (...) {
        failure = std::current_exception();
      }
      if (service) {
        if (failure) {
          logNonFatal(logSync(), QStringLiteral("Could not give back the storage a move reserved before signing out"),
                      describeError(failure));
        } else {
          service->m_repairJournal.remove(projectID);
        }
      }
      if (--*left == 0) latch.open(Resumption::queued);
    }(self, id, settled, remaining);
  }
  QTimer::singleShot(bound, [settled] { settled.open(Resumption::queued); });
  co_await settled;
}

QCoro::Task<void> CloudProjectsService::moveToCloud(ProjectStub stub) {
  assertMainThread();
  if (!stub.url) throw CloudProjectsServiceError::bundleUnavailable();
  QPointer<CloudProjectsService> self(this);
  const QUuid projectID = stub.id;
  setMoveProgress(projectID, 0.0);
  std::exception_ptr failure;
  try {
    QCoro::Task<void> moving = pushFirstRevision(projectID, stub.name, stub.url->toLocalFile());
    co_await moving;
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) setMoveProgress(projectID, std::nullopt);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace vorn
