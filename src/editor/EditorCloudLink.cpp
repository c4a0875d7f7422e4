/*
 * Ties one open editor to its cloud project: it builds and registers the sync engine, listens for
 * project events, and keeps local work apart when it and the cloud diverge. Linking starts from
 * the linkage stored in the bundle. From then on editor snapshots go to the engine, while a moved
 * remote head is pulled into a read-only editor or left to the next push. Much of this runs in
 * coroutines that wait for background reads, so after a wait they check through a QPointer that
 * the link still exists, and often that the editor is open and the engine unchanged.
 */
#include "editor/EditorCloudLink.h"

#include "backend/VornError.h"
#include "cloud/CloudProjectsService.h"
#include "cloud/ProjectSyncEngineRegistry.h"
#include "cloud/SchedulerAwait.h"
#include "cloud/sync/pull/ProjectForkService.h"
#include "editor/EditorState.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "storage/ProjectDocumentIO.h"

#include <QPointer>

#include <qcoro/qcorofuture.h>

#include <chrono>

namespace vorn {

namespace {

QString cloudLinkIDText(const QUuid& id) { return id.toString(QUuid::WithoutBraces); }

}  // namespace

EditorCloudLink::EditorCloudLink(EditorState& editor, Environment environment, QObject* parent)
    : QObject(parent), m_editor(editor), m_env(std::move(environment)) {}

EditorCloudLink::~EditorCloudLink() = default;

// ---- Linking ----------------------------------------------------------------------------------------------------

CloudProjectsService* EditorCloudLink::cloudProjects() const { return m_cloudProjects.data(); }

void EditorCloudLink::setCloudProjects(CloudProjectsService* service) {
  assertMainThread();
  m_cloudProjects = service;
}

void EditorCloudLink::connectCloudSync(std::function<void()> done) {
  assertMainThread();
  // Dropping the task doesn't stop it: a QCoro task starts at once and runs on without its handle.
  runConnectCloudSync(std::move(done));
}

// Links nothing when an engine exists, the project has no path, the editor is closed or no
// exchanges are provided. `done` still runs in those cases, so it signals the end of the attempt,
// not a link.
QCoro::Task<void> EditorCloudLink::runConnectCloudSync(std::function<void()> done) {
  QPointer<EditorCloudLink> self(this);
  if (!m_syncEngine && m_editor.projectPath() && !m_editor.isClosed() && m_env.cloud.syncExchanges) {
    const QString bundlePath = *m_editor.projectPath();
    QCoro::Task<std::optional<CloudLinkage>> reading = inBackgroundResult<std::optional<CloudLinkage>>(
        m_env.scheduler, [bundlePath] { return CloudProjectsService::readCloudLinkage(bundlePath); });
    const std::optional<CloudLinkage> linkage = co_await reading;
    // Tested again because the read gave other code time to run: a second call may have linked the
    // project, and linking twice would replace its engine.
    if (self && !self->m_editor.isClosed() && !self->m_syncEngine && linkage) {
      // The stored revision can differ from the open project's. It is recorded before linkCloud(),
      // since makeSyncEngine() takes the engine's baseline from the open project.
      if (linkage->baseRevisionID && linkage->baseRevisionID != self->m_editor.fullProject().baseRevisionID)
        self->recordPushedRevision(*linkage->baseRevisionID);
      self->linkCloud(*linkage);
    }
  }
  if (done) done();
}

void EditorCloudLink::linkCloud(const CloudLinkage& linkage) {
  if (!m_editor.projectPath()) return;
  // The engine comes first because readLastPushFromHere() picks up m_syncEngine as it starts and
  // gives up without one.
  setSyncEngine(makeSyncEngine(linkage, *m_editor.projectPath()));
  readLastPushFromHere(linkage);
  startLease(linkage);
  startProjectEvents(linkage);
}

QCoro::Task<void> EditorCloudLink::readLastPushFromHere(CloudLinkage linkage) {
  const std::shared_ptr<ProjectSyncEngine> engine = m_syncEngine;
  if (!engine || !m_editor.projectPath()) co_return;
  QPointer<EditorCloudLink> self(this);
  const QString bundlePath = *m_editor.projectPath();
  const QUuid projectID = linkage.projectID;
  QCoro::Task<std::optional<QDateTime>> reading = inBackgroundResult<std::optional<QDateTime>>(
      m_env.scheduler,
      [bundlePath, projectID] { return ProjectSyncEngine::readLastPushFromHere(bundlePath, projectID); });
  const std::optional<QDateTime> pushedAt = co_await reading;
  // If the engine was replaced during the read, the date belongs to an earlier link and is
  // dropped. Holding `engine` keeps its address from being reused, so the comparison can't mistake
  // a new engine for it.
  if (!self || self->m_syncEngine != engine || !pushedAt) co_return;
  engine->noteEarlierPushFromHere(*pushedAt);
}

std::shared_ptr<ProjectSyncEngine> EditorCloudLink::makeSyncEngine(const std::optional<CloudLinkage>& linkage,
                                                                   const QString& bundlePath) {
  assertMainThread();
  if (!linkage || !m_env.cloud.syncExchanges) return nullptr;
  ProjectSyncEngine::Environment environment;
  environment.scheduler = m_env.scheduler.get();
  environment.connectivity = m_env.cloud.connectivity;
  auto engine = std::make_shared<ProjectSyncEngine>(linkage->projectID, bundlePath,
                                                    m_env.cloud.syncExchanges(linkage->projectID), false, environment);
  // The engine is shared and can outlive this object, as it may while a closing push finishes. Its
  // hooks therefore hold a QPointer and do nothing once the link is gone, except the fork hook,
  // which throws.
  QPointer<EditorCloudLink> self(this);
  engine->onDidPush = [self](QUuid head) {
    if (self) self->handleDidPush(head);
  };
  engine->forkOnDivergence = [self](QString path) { return forkThroughEditor(self, std::move(path)); };
  engine->onDidFork = [self](const ProjectFork& fork) {
    if (self) self->adoptServerHeadAfterFork(fork);
  };
  // With a push recorded at 10:00 and a project last modified at 10:05, or with no push recorded,
  // the else branch hands the project to the engine as changed, so work left unpushed earlier
  // isn't forgotten.
  if (linkage->lastPushedModifiedAt && *linkage->lastPushedModifiedAt == m_editor.fullProject().modifiedAt) {
    // The bundle holds what was pushed last: nothing goes out until the next edit.
    if (!engine->isShutDown()) engine->setBaseline(m_editor.fullProject(), m_editor.fullProject().baseRevisionID);
  } else {
    engine->projectDidChange(m_editor.fullProject());
  }
  return engine;
}

// Being static, it keeps its own QPointer and path in the coroutine frame and doesn't depend on
// the hook's lambda staying alive. A fork needs a live editor to save from, so a missing one is an
// error and not an empty result.
QCoro::Task<ProjectFork> EditorCloudLink::forkThroughEditor(QPointer<EditorCloudLink> self, QString bundlePath) {
  if (!self) throw ProjectForkError::originalUnreadable(QStringLiteral("the editor is gone"));
  QCoro::Task<ProjectFork> forking = self->forkDivergedWork(std::move(bundlePath));
  co_return co_await forking;
}

void EditorCloudLink::setSyncEngine(std::shared_ptr<ProjectSyncEngine> engine) {
  assertMainThread();
  ProjectSyncEngineRegistry& registry =
      m_env.cloud.syncRegistry ? *m_env.cloud.syncRegistry : ProjectSyncEngineRegistry::shared();
  // The registry is given raw pointers, so the old engine is taken out while m_syncEngine still
  // keeps it alive. Passing the same engine again skips this and registers it anew.
  if (m_syncEngine && m_syncEngine != engine) registry.unregisterEngine(m_syncEngine.get());
  const bool changed = m_syncEngine != engine;
  m_syncEngine = std::move(engine);
  if (m_syncEngine) {
    QPointer<EditorCloudLink> self(this);
    registry.registerEngine(m_editor.fullProject().id, m_syncEngine.get(),
                            [self] { return self ? self->registryDisplayName() : QString(); });
  }
  if (changed) observeEngineRefusals();
  // Sent once the new engine is stored and registered, so a listener that asks for it finds the
  // new state. A null engine then makes setIsCloudLinked() report the project as unlinked.
  if (changed) Q_EMIT syncEngineChanged();
  setIsCloudLinked(m_syncEngine != nullptr);
}

// This text and the next three differ in what is known: the project is another account's, it isn't
// in this account's cloud for one of two reasons, the cloud gave no answer, or the cloud refused.
// Keep them apart, since only the first states another owner as a fact.
QString EditorCloudLink::anotherAccountsProjectText(const QString& projectName) {
  return QStringLiteral(
             "\u201c%1\u201d is a cloud project of another account, not of the one signed in. It opens read-only and "
             "stays that account's: nothing of it goes to either cloud. Save a copy to edit it as your own, or sign in "
             "as that account to edit and sync it.")
      .arg(projectName);
}

QString EditorCloudLink::notThisAccountsProjectText(const QString& projectName) {
  return QStringLiteral(
             "\u201c%1\u201d isn't in the cloud of the account signed in: it belongs to another account, or was "
             "removed from the cloud. It opens read-only on this computer, still linked to its cloud project. Save a "
             "copy to edit it as your own.")
      .arg(projectName);
}

QString EditorCloudLink::unansweredProjectText(const QString& projectName) {
  return QStringLiteral(
             "The cloud couldn't be asked whether \u201c%1\u201d is in the cloud of the account signed in. It opens "
             "read-only on this computer, still linked to its cloud project, and nothing of it goes to the cloud. Open "
             "it again once the cloud answers to edit it, or save a copy to edit it as your own.")
      .arg(projectName);
}

QString EditorCloudLink::refusedProjectText(const QString& projectName) {
  return QStringLiteral(
             "The cloud refused \u201c%1\u201d to the account signed in: it belongs to another account, or this "
             "account may not open it. It opens read-only on this computer, still linked to its cloud project, and "
             "nothing of it goes to the cloud. Save a copy to edit it as your own.")
      .arg(projectName);
}

QString EditorCloudLink::savedCopyText(const QString& copyName) {
  return QStringLiteral("Saved \u201c%1\u201d, a copy of your own on this computer. Open it from your projects.")
      .arg(copyName);
}

QString EditorCloudLink::copyFailedText(const QString& projectName) {
  return QStringLiteral("Couldn't save a copy of \u201c%1\u201d. The project is unchanged.").arg(projectName);
}

void EditorCloudLink::saveCopyForThisAccount() {
  assertMainThread();
  if (m_isSavingCopy || m_editor.isClosed() || m_editor.isLoadingProject() || !m_editor.projectPath()) return;
  // Set before the coroutine starts, so a second request while a copy is being made is ignored;
  // runSaveCopy() clears it.
  m_isSavingCopy = true;
  Q_EMIT isSavingCopyChanged();
  runSaveCopy();
}

QCoro::Task<void> EditorCloudLink::runSaveCopy() {
  QPointer<EditorCloudLink> self(this);
  const QString name = m_editor.fullProject().name;
  // Without a fork service `copied` stays empty, which ends in the same failure message as an
  // exception.
  std::shared_ptr<ProjectForkService> service(m_env.cloud.makeForkService ? m_env.cloud.makeForkService() : nullptr);
  std::optional<QString> copied;
  if (service) {
    try {
      QCoro::Task<ProjectForkService::Copy> copying = service->saveLocalCopy(*m_editor.projectPath());
      copied = (co_await copying).project.name;
    } catch (const std::exception& error) {
      logNonFatal(logSync(), QStringLiteral("Could not copy another account's project"),
                  QString::fromUtf8(error.what()));
    }
  }
  if (!self) co_return;
  // Cleared before the closed test, so the flag doesn't stay set when the editor closed meanwhile;
  // just the message is left out then.
  self->m_isSavingCopy = false;
  Q_EMIT self->isSavingCopyChanged();
  if (self->m_editor.isClosed()) co_return;
  if (copied) {
    self->m_editor.showTransientMessage(savedCopyText(*copied), EditorState::TransientMessage::Kind::success,
                                        kSavedCopyToastTime);
  } else {
    self->m_editor.showTransientMessage(copyFailedText(name), EditorState::TransientMessage::Kind::error,
                                        kSavedCopyToastTime);
  }
}

QCoro::Task<ProjectPuller::Outcome> EditorCloudLink::pullOnOpen(const QString& bundlePath, const CloudLinkage& linkage,
                                                                const QDateTime& localModifiedAt) {
  return m_env.cloud.deltaPullOnOpen(bundlePath, linkage, localModifiedAt);
}

void EditorCloudLink::handSnapshotToSyncEngine() {
  if (m_syncEngine) m_syncEngine->projectDidChange(m_editor.fullProject());
}

namespace {

// What closing leaves running: once the last save is on disk, one bounded push, the engine's shut-down and the
// lease's release. It holds the engine, the lease client and the scheduler, never the editor.
QCoro::Task<void> finishCloudLinkAfterClose(std::shared_ptr<SaveScheduler> scheduler, QFuture<void> lastSave,
                                            std::shared_ptr<ProjectSyncEngine> engine,
                                            std::shared_ptr<ProjectLeaseClient> lease) {
  co_await lastSave;
  std::weak_ptr<ProjectSyncEngine> watched = engine;
  const std::uint64_t watchdog = scheduler->startTimer(
      std::chrono::duration_cast<std::chrono::milliseconds>(EditorCloudLink::kClosingPushDeadline), [watched] {
        if (const auto stuck = watched.lock()) stuck->shutDown();
      });
  // flush() answers through a callback, and the latch turns that answer into something to wait on.
  // The callback holds a copy, and opening the copy ends the wait below.
  const AwaitLatch pushed;
  engine->flush([pushed] { pushed.open(); });
  co_await pushed;
  scheduler->cancelTimer(watchdog);
  engine->shutDown();
  if (!lease) co_return;
  // The lease goes last, after the push and the shut-down, so it isn't given up while this
  // computer is still sending work.
  QCoro::Task<void> releasing = lease->release();
  co_await releasing;
}

QCoro::Task<void> releaseClosedLease(std::shared_ptr<ProjectLeaseClient> lease) {
  QCoro::Task<void> releasing = lease->release();
  co_await releasing;
}

}  // namespace

void EditorCloudLink::close(std::optional<QFuture<void>> lastSave) {
  const std::shared_ptr<ProjectSyncEngine> engine = m_syncEngine;
  const std::shared_ptr<ProjectLeaseClient> lease = m_leaseClient;
  if (lease) {
    // The hook is cleared first, so giving up the lease isn't reported as a loss to an editor that
    // is closing.
    lease->setOnLostLease(nullptr);
    lease->unregister();
  }
  // Only a project with both a last save and an engine gets the closing push. Otherwise the engine
  // stops at once and just the lease release runs on, with the client kept alive by the
  // coroutine's parameter.
  if (lastSave && engine) {
    finishCloudLinkAfterClose(m_env.scheduler, *lastSave, engine, lease);
    return;
  }
  if (engine) engine->shutDown();
  if (lease) releaseClosedLease(lease);
}

void EditorCloudLink::setIsCloudLinked(bool linked) {
  if (m_isCloudLinked == linked) return;
  m_isCloudLinked = linked;
  Q_EMIT isCloudLinkedChanged();
}

QString EditorCloudLink::registryDisplayName() const { return m_editor.fullProject().name; }

void EditorCloudLink::disconnectCloudSync() {
  assertMainThread();
  // The engine is shut down before setSyncEngine(nullptr) lets go of it, because dropping this
  // reference wouldn't stop an engine that something else still holds.
  if (m_syncEngine) m_syncEngine->shutDown();
  setSyncEngine(nullptr);
  stopProjectEvents();
  tearDownLease();
}

void EditorCloudLink::followMovedBundle(const QString& bundlePath) {
  assertMainThread();
  if (m_syncEngine) m_syncEngine->setBundlePath(bundlePath);
}

void EditorCloudLink::stopProjectEvents() {
  if (!m_projectEventStream) return;
  m_projectEventStream->stop();
  // The stream may be delivering the event that stopped it: it goes once that call has returned.
  m_projectEventStream.release()->deleteLater();
  Q_EMIT projectEventStreamChanged();
}

void EditorCloudLink::handleDidPush(const QUuid& head) {
  assertMainThread();
  // The pushed revision becomes the open project's base, the parent that later work builds on. A
  // stale one would make this computer's own push look like a divergence.
  recordPushedRevision(head);
  if (CloudProjectsService* projects = cloudProjects()) projects->refresh();
  noteBackEndReachable();
}

void EditorCloudLink::recordPushedRevision(const QUuid& revisionID) {
  assertMainThread();
  m_env.setBaseRevision(revisionID);
}

QCoro::Task<void> EditorCloudLink::detachFromDeletedCloudProject() {
  assertMainThread();
  if (m_editor.isClosed() || m_hasDetachedFromTombstone || !m_editor.projectPath()) co_return;
  // Set before the first wait, because a sync event and a deleted event can both report the same
  // removal. The engine is stopped next, so it isn't left running while the linkage is stripped.
  m_hasDetachedFromTombstone = true;
  if (m_syncEngine) m_syncEngine->shutDown();
  QPointer<EditorCloudLink> self(this);
  const QString bundlePath = *m_editor.projectPath();
  const QString projectID = cloudLinkIDText(m_editor.fullProject().id);
  try {
    if (CloudProjectsService* projects = cloudProjects()) {
      QCoro::Task<void> detaching = projects->detachLocalBundle(bundlePath);
      co_await detaching;
    } else {
      QCoro::Task<> stripping =
          inBackground(*m_env.scheduler, [bundlePath] { CloudProjectsService::stripCloudLinkage(bundlePath); });
      co_await stripping;
    }
  } catch (...) {
    // A failed strip is logged and the rest goes on: the open editor still unlinks, though the
    // bundle may keep its linkage on disk.
    qCCritical(logSync).noquote() << QStringLiteral("Could not strip cloud linkage from the tombstoned project %1 — %2")
                                         .arg(projectID, describeError(std::current_exception()));
  }
  if (!self || self->m_editor.isClosed()) co_return;
  self->m_bundleLinkage.reset();
  if (self->m_editor.fullProject().baseRevisionID) self->m_env.setBaseRevision(std::nullopt);
  self->disconnectCloudSync();
  self->setCloudDetachNotice(CloudDetachNotice::removedElsewhere(self->m_editor.fullProject().name));
  qCInfo(logSync).noquote()
      << QStringLiteral(
             "Project %1 was removed from the cloud elsewhere; detached the local bundle and left "
             "every byte of it in place.")
             .arg(projectID);
}

void EditorCloudLink::setCloudDetachNotice(const std::optional<CloudDetachNotice>& notice) {
  assertMainThread();
  if (m_cloudDetachNotice == notice) return;
  m_cloudDetachNotice = notice;
  Q_EMIT cloudDetachNoticeChanged();
}

// ---- Forks ------------------------------------------------------------------------------------------------------

QCoro::Task<ProjectFork> EditorCloudLink::forkDivergedWork(QString bundlePath) {
  assertMainThread();
  QPointer<EditorCloudLink> self(this);
  // The copy is made from the bundle on disk, so unsaved edits are written first; otherwise they
  // would be missing from it.
  QCoro::Task<void> saving = saveBeforeFork();
  co_await saving;
  if (!self) throw ProjectForkError::originalUnreadable(QStringLiteral("the editor is gone"));
  std::shared_ptr<ProjectForkService> service(self->m_env.cloud.makeForkService ? self->m_env.cloud.makeForkService()
                                                                                : nullptr);
  if (!service) throw ProjectForkError::originalUnreadable(QStringLiteral("no fork service"));
  QString deviceName;
  if (self->m_env.cloud.deviceDisplayName) {
    QCoro::Task<QString> naming = self->m_env.cloud.deviceDisplayName();
    deviceName = co_await naming;
  }
  QCoro::Task<ProjectFork> forking = service->fork(bundlePath, deviceName, QDateTime::currentDateTime());
  co_return co_await forking;
}

QCoro::Task<void> EditorCloudLink::saveBeforeFork() {
  assertMainThread();
  // A project that is still loading or failed to load isn't written, since that could put
  // incomplete state over the bundle. The fork then works from what is on disk.
  if (m_editor.isLoadingProject() || m_editor.projectLoadErrorMessage() || !m_editor.projectPath()) co_return;
  m_editor.commitLiveStatesToProject();
  // Noted after the live states are committed and before the write is awaited, so an edit made
  // during the write or the copying shows as a changed generation. If it is 12 here and 13 in
  // adoptServerHeadAfterFork(), that edit isn't in the copy.
  m_editGenerationAtForkSave = m_env.editGeneration();
  if (std::optional<QFuture<void>> saving = m_editor.writeProjectNow()) co_await *saving;
}

QCoro::Task<void> EditorCloudLink::adoptServerHeadAfterFork(ProjectFork fork) {
  assertMainThread();
  if (m_editor.isClosed() || !m_editor.projectPath()) co_return;
  QPointer<EditorCloudLink> self(this);
  const QString bundlePath = *m_editor.projectPath();
  QCoro::Task<std::optional<EditorState::BundleContents>> reloading =
      inBackgroundResult<std::optional<EditorState::BundleContents>>(
          m_env.scheduler, [bundlePath] { return EditorState::reloadBundle(bundlePath); });
  const std::optional<EditorState::BundleContents> reloaded = co_await reloading;
  if (!self || self->m_editor.isClosed()) co_return;
  const bool editedSinceCopy =
      self->m_editGenerationAtForkSave && *self->m_editGenerationAtForkSave != self->m_env.editGeneration();
  if (editedSinceCopy && reloaded && reloaded->cloudLinkage) {
    // The copy was taken before these edits: replacing the live states would lose them. They are saved instead, on
    // the revision they were made on, so the engine's next push forks them in turn.
    CloudLinkage linkage = *reloaded->cloudLinkage;
    // Say the edits were made on revision A and the reloaded linkage names B. Putting A back makes
    // the next push name A as its parent, which the server refuses; naming B would let the push go
    // through over B's content.
    linkage.baseRevisionID = self->m_editor.fullProject().baseRevisionID;
    // Without a push time, opening the bundle later takes the branch of makeSyncEngine() that
    // hands the project out as changed.
    linkage.lastPushedModifiedAt.reset();
    QCoro::Task<void> keeping = self->keepEditsOverRemoteHead(linkage, reloaded->project);
    co_await keeping;
    if (!self) co_return;
  } else if (reloaded) {
    self->m_env.adoptProject(reloaded->project);
  }
  // Forgotten once used, so a later fork that skips its save isn't judged by this generation.
  self->m_editGenerationAtForkSave.reset();
  self->setCloudForkNotice(CloudForkNotice::separateCopy(fork.name, fork.projectID));
  qCInfo(logSync).noquote() << QStringLiteral(
                                   "Project %1 diverged; this Mac's work was forked into %2 and the open bundle now "
                                   "follows the server head.")
                                   .arg(cloudLinkIDText(self->m_editor.fullProject().id),
                                        cloudLinkIDText(fork.projectID));
}

// Works in three steps: the linkage goes back to the edits' revision, the project is saved with
// its live states, and the engine is told. `remote` is the content the baseline is set to; without
// it this method leaves the engine's baseline alone.
QCoro::Task<void> EditorCloudLink::keepEditsOverRemoteHead(CloudLinkage linkage, std::optional<Project> remote) {
  if (!m_editor.projectPath() || m_editor.isLoadingProject() || m_editor.projectLoadErrorMessage()) co_return;
  QPointer<EditorCloudLink> self(this);
  const QString bundlePath = *m_editor.projectPath();
  if (linkage.baseRevisionID) {
    // A failed linkage write is logged and doesn't end the method, so the edits are still saved.
    try {
      QCoro::Task<> writing = inBackground(*m_env.scheduler, [bundlePath, linkage] {
        CloudProjectsService::writeCloudLinkage(*linkage.baseRevisionID, linkage.projectID,
                                                linkage.lastPushedModifiedAt, bundlePath, linkage.accountID);
      });
      co_await writing;
    } catch (...) {
      logNonFatal(logSync(), QStringLiteral("Could not put back the cloud linkage of ") + bundlePath,
                  describeError(std::current_exception()));
    }
    if (!self || self->m_editor.isClosed()) co_return;
  }
  self->m_editor.commitLiveStatesToProject();
  if (std::optional<QFuture<void>> saving = self->m_editor.writeProjectNow()) co_await *saving;
  if (!self || self->m_editor.isClosed() || !self->m_syncEngine) co_return;
  // The engine's next push carries the revision the edits were made on, so the server refuses it and it forks.
  if (remote) self->m_syncEngine->setBaseline(*remote, linkage.baseRevisionID);
  self->m_syncEngine->projectDidChange(self->m_editor.fullProject());
  qCInfo(logSync).noquote() << QStringLiteral(
                                   "Kept the edits made on %1 over the head the bundle was brought to; they go out "
                                   "on their own revision.")
                                   .arg(cloudLinkIDText(self->m_editor.fullProject().id));
}

// Catches up with a head that wasn't followed when it was announced. followRemoteHead() returns at
// once if the editor isn't read-only or already stands on that head, so an extra call does
// nothing.
void EditorCloudLink::followLastKnownHead() {
  if (m_lastKnownHead) followRemoteHead(*m_lastKnownHead);
}

void EditorCloudLink::setCloudForkNotice(const std::optional<CloudForkNotice>& notice) {
  assertMainThread();
  if (m_cloudForkNotice == notice) return;
  m_cloudForkNotice = notice;
  Q_EMIT cloudForkNoticeChanged();
}

// ---- Project events and read-only pulls ------------------------------------------------------------------------

void EditorCloudLink::startProjectEvents(const std::optional<CloudLinkage>& linkage) {
  assertMainThread();
  if (m_projectEventStream || m_editor.isClosed() || !linkage || !m_env.cloud.makeProjectEventStream) return;
  m_projectEventStream = m_env.cloud.makeProjectEventStream(linkage->projectID);
  if (!m_projectEventStream) return;
  Q_EMIT projectEventStreamChanged();
  QPointer<EditorCloudLink> self(this);
  // The callback remembers which stream it belongs to, which lets deliverProjectEvent() tell its
  // events from those of a successor.
  QPointer<ProjectEventStream> stream(m_projectEventStream.get());
  m_projectEventStream->start(
      [self, stream](ProjectEvent event) { return deliverProjectEvent(self, stream, std::move(event)); });
}

QCoro::Task<void> EditorCloudLink::deliverProjectEvent(QPointer<EditorCloudLink> self,
                                                       QPointer<ProjectEventStream> stream, ProjectEvent event) {
  // A stream the editor replaced or dropped delivers nothing more.
  if (!self || !stream || self->m_editor.isClosed() || self->m_projectEventStream.get() != stream.data()) co_return;
  QCoro::Task<void> handling = self->handleProjectEvent(std::move(event));
  co_await handling;
}

QCoro::Task<void> EditorCloudLink::handleProjectEvent(ProjectEvent event) {
  assertMainThread();
  if (m_editor.isClosed()) co_return;
  // The event shows that the back end can be reached again.
  noteBackEndReachable();
  switch (event.kind) {
    case ProjectEvent::Kind::sync:
      // A removal outranks the rest of the event: with the project gone there is no lease to apply
      // and no head to follow.
      if (event.deletedAt) {
        QCoro::Task<void> detaching = detachFromDeletedCloudProject();
        co_await detaching;
        co_return;
      }
      // The lease comes before the head because followRemoteHead() pulls only into a read-only
      // editor, and who holds the lease bears on that.
      if (event.lease) applyLeaseRule(*event.lease);
      if (event.headRevisionID) {
        m_lastKnownHead = event.headRevisionID;
        QCoro::Task<void> following = followRemoteHead(*event.headRevisionID);
        co_await following;
      }
      co_return;
    case ProjectEvent::Kind::headMoved:
      if (event.headRevisionID) {
        // Remembered even when handleHeadMoved() declines to pull, so followLastKnownHead() can
        // catch up later.
        m_lastKnownHead = event.headRevisionID;
        QCoro::Task<void> moving = handleHeadMoved(*event.headRevisionID, event.deviceName);
        co_await moving;
      }
      co_return;
    case ProjectEvent::Kind::leaseTaken:
      if (event.lease) applyLeaseRule(*event.lease);
      co_return;
    case ProjectEvent::Kind::leaseReleased:
      qCInfo(logSync).noquote() << QStringLiteral(
                                       "Edit lease released elsewhere for %1; taking it back is the user's call.")
                                       .arg(cloudLinkIDText(m_editor.fullProject().id));
      co_return;
    case ProjectEvent::Kind::deleted: {
      QCoro::Task<void> detaching = detachFromDeletedCloudProject();
      co_await detaching;
      co_return;
    }
  }
}

void EditorCloudLink::applyLeaseRule(const LeaseHolder& holder) {
  // A lease held under this computer's own device id is no news and must not turn into a loss.
  if (!m_leaseClient || holder.deviceId == m_leaseClient->deviceID()) return;
  // Read before markHeldElsewhere(), because afterwards a lease just lost would look like one that
  // was never held.
  const bool held = m_leaseClient->holdsLease();
  // A lease this computer held is reported lost, and the loss names the holder once the editor is read-only.
  m_leaseClient->markHeldElsewhere(holder);
  if (!held) nameLeaseHolder(holder);
}

void EditorCloudLink::nameLeaseHolder(const LeaseHolder& holder) {
  if (m_editor.editingMode().readOnly) {
    m_editor.setEditingMode(EditorState::EditingMode::readOnlyHeldBy(holder));
  } else if (m_pendingLeaseCollision) {
    setPendingLeaseCollision(holder);
  }
}

QCoro::Task<void> EditorCloudLink::handleHeadMoved(QUuid head, QString deviceName) {
  assertMainThread();
  // Pulling would put the remote revision under work that is still being edited, so only a
  // read-only editor follows.
  if (!m_editor.editingMode().readOnly) {
    qCInfo(logSync).noquote()
        << QStringLiteral(
               "Head moved to %1 on %2 while this Mac holds the edit lease; leaving it to the next "
               "push's parent-revision check.")
               .arg(cloudLinkIDText(head), deviceName);
    co_return;
  }
  QCoro::Task<void> following = followRemoteHead(head);
  co_await following;
}

QCoro::Task<void> EditorCloudLink::followRemoteHead(QUuid head) {
  assertMainThread();
  if (!m_editor.editingMode().readOnly || m_editor.isClosed() || m_editor.isLoadingProject() || !m_editor.projectPath())
    co_return;
  if (m_editor.fullProject().baseRevisionID == head) co_return;
  // While a copy of the unpushed work is being made, another pull could find the same divergence
  // and copy it twice. forkReadOnlyWork() follows the last known head once it is done.
  if (!m_env.cloud.deltaPullOnOpen || m_isForkingReadOnlyWork) co_return;
  QPointer<EditorCloudLink> self(this);
  const QString bundlePath = *m_editor.projectPath();
  QCoro::Task<std::optional<CloudLinkage>> readingLinkage = inBackgroundResult<std::optional<CloudLinkage>>(
      m_env.scheduler, [bundlePath] { return CloudProjectsService::readCloudLinkage(bundlePath); });
  const std::optional<CloudLinkage> linkage = co_await readingLinkage;
  if (!self || self->m_editor.isClosed() || !linkage) co_return;
  QCoro::Task<std::optional<QDateTime>> readingDate = inBackgroundResult<std::optional<QDateTime>>(
      self->m_env.scheduler, [bundlePath] { return bundleModifiedAt(bundlePath); });
  const std::optional<QDateTime> modifiedAt = co_await readingDate;
  if (!self || self->m_editor.isClosed() || !modifiedAt) co_return;
  QCoro::Task<ProjectPuller::Outcome> pulling = self->m_env.cloud.deltaPullOnOpen(bundlePath, *linkage, *modifiedAt);
  const ProjectPuller::Outcome outcome = co_await pulling;
  if (!self || self->m_editor.isClosed()) co_return;
  // If editing was taken back during the pull, the divergence is left to the engine's next push,
  // whose refusal leads to the fork.
  if (outcome.kind == ProjectPuller::Outcome::Kind::diverged && self->m_editor.editingMode().readOnly) {
    // A computer without the lease never pushes, so no refused push would ever fork this work: it is kept apart
    // here, and the project follows the cloud.
    QCoro::Task<void> forking = self->forkReadOnlyWork();
    co_await forking;
    co_return;
  }
  if (outcome.kind != ProjectPuller::Outcome::Kind::pulled) co_return;
  // Editing was taken back while the pull ran, and edits followed: the bundle now holds the other computer's
  // revision under them. They stay, saved back on the revision they were made on, so their push forks.
  const auto editedSinceTakeBack = [&self] {
    // Generations are compared, not contents: with 7 noted at the take-back, 7 now means nothing
    // was edited and 8 that something was. Both are read anew at each call because they can change
    // across a wait.
    return !self->m_editor.editingMode().readOnly &&
           self->m_env.editGeneration() != self->m_env.editGenerationAtTakeBack();
  };
  if (editedSinceTakeBack()) {
    // `linkage` was read before the pull, so it still names the revision the bundle stood on then.
    QCoro::Task<void> keeping = self->keepEditsOverRemoteHead(*linkage, std::nullopt);
    co_await keeping;
    co_return;
  }
  QCoro::Task<std::optional<EditorState::BundleContents>> reloading =
      inBackgroundResult<std::optional<EditorState::BundleContents>>(
          self->m_env.scheduler, [bundlePath] { return EditorState::reloadBundle(bundlePath); });
  const std::optional<EditorState::BundleContents> reloaded = co_await reloading;
  if (!self || self->m_editor.isClosed()) co_return;
  // Asked again because edits can also arrive during the reload, and adopting the reloaded project
  // would replace them.
  if (editedSinceTakeBack()) {
    QCoro::Task<void> keeping = self->keepEditsOverRemoteHead(*linkage, std::nullopt);
    co_await keeping;
    co_return;
  }
  if (!reloaded) co_return;
  self->m_env.adoptProject(reloaded->project);
  // The open project now stands on the pulled revision, read-only or taken back with nothing edited since: that
  // revision is where this computer's next push starts. Left on the head this computer pushed last, the first push
  // after taking editing back would name a parent the server has moved past, and fork.
  if (self->m_syncEngine) self->m_syncEngine->setBaseline(reloaded->project, outcome.head);
  qCInfo(logSync).noquote() << QStringLiteral("Pulled %1 into the open read-only project %2.")
                                   .arg(cloudLinkIDText(head), cloudLinkIDText(self->m_editor.fullProject().id));
}

QCoro::Task<void> EditorCloudLink::forkReadOnlyWork() {
  assertMainThread();
  if (m_editor.isClosed() || !m_editor.projectPath() || !m_syncEngine) co_return;
  QPointer<EditorCloudLink> self(this);
  // Held to notice a swap during the copying: an engine installed meanwhile belongs to a new link
  // and must not be told of this fork.
  const std::shared_ptr<ProjectSyncEngine> engine = m_syncEngine;
  m_isForkingReadOnlyWork = true;
  std::optional<ProjectFork> fork;
  // Success and failure both clear the flag; left set, it would keep followRemoteHead() from
  // pulling for as long as this link exists.
  try {
    QCoro::Task<ProjectFork> forking = forkDivergedWork(*m_editor.projectPath());
    fork = co_await forking;
  } catch (...) {
    if (!self) co_return;
    self->m_isForkingReadOnlyWork = false;
    qCWarning(logSync).noquote() << QStringLiteral(
                                        "Could not keep this computer's unpushed work on the read-only project %1 as "
                                        "a separate copy; the open project stays as it is: %2")
                                        .arg(cloudLinkIDText(self->m_editor.fullProject().id),
                                             describeError(std::current_exception()));
    co_return;
  }
  if (!self) co_return;
  self->m_isForkingReadOnlyWork = false;
  if (self->m_editor.isClosed() || self->m_syncEngine != engine) co_return;
  qCInfo(logSync).noquote() << QStringLiteral("Kept this computer's unpushed work on the read-only project %1 as %2.")
                                   .arg(cloudLinkIDText(self->m_editor.fullProject().id),
                                        cloudLinkIDText(fork->projectID));
  // The engine starts again from the bundle, now at the head, and its fork hook adopts it and names the copy.
  QCoro::Task<void> recording = engine->recordForkMadeElsewhere(*fork);
  co_await recording;
  if (!self) co_return;
  // The head may have moved again while the copy was made.
  if (self->m_editor.editingMode().readOnly) self->followLastKnownHead();
}

// An unreadable bundle gives no date, and followRemoteHead() then leaves the open project as it
// is. This reads the project document from disk, so it is run through the background scheduler.
std::optional<QDateTime> EditorCloudLink::bundleModifiedAt(const QString& bundlePath) {
  try {
    return ProjectDocumentIO::readProject(bundlePath).modifiedAt;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace vorn
