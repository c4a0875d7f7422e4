#include "editor/EditorCloudLink.h"

#include "cloud/ProjectSyncEngineRegistry.h"
#include "cloud/SchedulerAwait.h"
#include "editor/EditorState.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QPointer>

#include <qcoro/qcorofuture.h>

#include <utility>

namespace vorn {

namespace {

QCoro::Task<void> releaseLeaseInBackground(std::shared_ptr<ProjectLeaseClient> client) {
  QCoro::Task<void> releasing = client->release();
  co_await releasing;
}

}  // namespace

QString EditorCloudLink::takeBackUnavailableText() {
  return QStringLiteral(
      "The cloud can't be reached, so editing can't be taken back yet. Try again once this computer is online.");
}

QString EditorCloudLink::takeOverUnavailableText() {
  return QStringLiteral(
      "The cloud can't be reached, so this computer hasn't taken over editing yet. It takes over as soon as the cloud "
      "answers; until then your changes are saved on this computer only.");
}

QCoro::Task<EditorCloudLink::LeaseOutcome> EditorCloudLink::takeBackEditing() {
  assertMainThread();
  const std::shared_ptr<ProjectLeaseClient> client = m_leaseClient;
  if (!client) co_return LeaseOutcome::unavailable();
  QPointer<EditorCloudLink> self(this);
  QCoro::Task<LeaseOutcome> acquiring = client->acquire(true);
  const LeaseOutcome outcome = co_await acquiring;
  if (!self || self->m_editor.isClosed()) co_return outcome;
  switch (outcome.kind) {
    case LeaseOutcome::Kind::granted:
      self->m_editsWithoutLease = false;
      self->m_editor.setEditingMode(EditorState::EditingMode::editable());
      self->holdPushes(false);
      if (self->m_syncEngine) self->m_syncEngine->resume();
      break;
    case LeaseOutcome::Kind::heldElsewhere:
      if (outcome.holder) self->m_editor.setEditingMode(EditorState::EditingMode::readOnlyHeldBy(*outcome.holder));
      break;
    case LeaseOutcome::Kind::unavailable:
      // The editor stays read-only; the person hears why nothing changed.
      self->m_editor.showTransientMessage(takeBackUnavailableText(), EditorState::TransientMessage::Kind::warning,
                                          kTakeBackUnavailableToastTime);
      break;
  }
  co_return outcome;
}

QCoro::Task<EditorCloudLink::LeaseOutcome> EditorCloudLink::takeOverAfterCollision() {
  assertMainThread();
  const std::shared_ptr<ProjectLeaseClient> client = m_leaseClient;
  if (!client) {
    setPendingLeaseCollision(std::nullopt);
    co_return LeaseOutcome::unavailable();
  }
  QPointer<EditorCloudLink> self(this);
  const auto current = [&] { return self && !self->m_editor.isClosed() && self->m_leaseClient == client; };
  LeaseOutcome outcome = LeaseOutcome::unavailable();
  for (int attempt = 1;; ++attempt) {
    QCoro::Task<LeaseOutcome> acquiring = client->acquire(true);
    outcome = co_await acquiring;
    if (!current()) co_return outcome;
    if (outcome.kind != LeaseOutcome::Kind::unavailable || attempt >= kTakeOverAttempts) break;
    const AwaitLatch paused;
    m_env.scheduler->startTimer(kTakeOverRetryPause, [paused] { paused.open(); });
    co_await paused;
    if (!current()) co_return outcome;
  }
  if (outcome.kind == LeaseOutcome::Kind::heldElsewhere) {
    // The dialog stays up, naming whoever holds it now.
    setPendingLeaseCollision(outcome.holder);
    co_return outcome;
  }
  // Unreachable counts as taken, the person asked to edit; but the take-over is still theirs to make: the lease is
  // taken over, not merely asked for, once the back end answers, so that the other computer's lease never turns
  // this one read-only and forks what is edited meanwhile.
  const bool unreachable = outcome.kind == LeaseOutcome::Kind::unavailable;
  m_editsWithoutLease = unreachable;
  m_takesOverWhenReachable = unreachable;
  setPendingLeaseCollision(std::nullopt);
  m_editor.setEditingMode(EditorState::EditingMode::editable());
  holdPushes(false);
  // Said as the dialog goes, before the first edit.
  if (unreachable) {
    m_editor.showTransientMessage(takeOverUnavailableText(), EditorState::TransientMessage::Kind::warning,
                                  kTakeBackUnavailableToastTime);
  }
  co_return outcome;
}

void EditorCloudLink::openReadOnlyAfterCollision() {
  assertMainThread();
  if (!m_pendingLeaseCollision) return;
  const LeaseHolder holder = *m_pendingLeaseCollision;
  setPendingLeaseCollision(std::nullopt);
  m_editor.setEditingMode(EditorState::EditingMode::readOnlyHeldBy(holder));
  followLastKnownHead();
}

void EditorCloudLink::startLease(const std::optional<CloudLinkage>& linkage) {
  assertMainThread();
  if (m_leaseClient || m_editor.isClosed() || !linkage || !m_env.cloud.makeLeaseClient) return;
  std::shared_ptr<ProjectLeaseClient> client(m_env.cloud.makeLeaseClient(linkage->projectID));
  if (!client) return;
  m_leaseClient = client;
  Q_EMIT leaseClientChanged();
  // Sign-out and quit give the lease back through the registry.
  client->registerIn(m_env.cloud.syncRegistry ? *m_env.cloud.syncRegistry : ProjectSyncEngineRegistry::shared());
  QPointer<EditorCloudLink> self(this);
  QPointer<ProjectLeaseClient> reporting(client.get());
  client->setOnLostLease([self, reporting](const LeaseHolder& holder) {
    if (!self || self->m_editor.isClosed() || !reporting || self->m_leaseClient.get() != reporting.data()) return;
    self->handleLeaseLost(holder);
  });
  // Nothing goes out before the lease is known to be this computer's.
  holdPushes(true);
  acquireLeaseAtOpen(client);
}

QCoro::Task<void> EditorCloudLink::acquireLeaseAtOpen(std::shared_ptr<ProjectLeaseClient> client) {
  QCoro::Task<void> asking = askForLease(std::move(client), true);
  co_await asking;
}

void EditorCloudLink::noteBackEndReachable() {
  if (m_editsWithoutLease || m_isAskingForLease) askForLeaseAgain();
}

void EditorCloudLink::askForLeaseAgain() {
  assertMainThread();
  if (!m_leaseClient || m_editor.isClosed() || m_editor.editingMode().readOnly || m_pendingLeaseCollision ||
      m_isTurningReadOnly)
    return;
  if (m_isAskingForLease) {
    m_asksAgainAfterAnswer = true;
    return;
  }
  askForLease(m_leaseClient, false);
}

QCoro::Task<void> EditorCloudLink::askForLease(std::shared_ptr<ProjectLeaseClient> client, bool atOpen) {
  QPointer<EditorCloudLink> self(this);
  m_isAskingForLease = true;
  m_asksAgainAfterAnswer = false;
  const bool held = client->holdsLease();
  const bool takingOver = !atOpen && m_takesOverWhenReachable;
  QCoro::Task<LeaseOutcome> acquiring = client->acquire(takingOver);
  const LeaseOutcome outcome = co_await acquiring;
  if (!self || self->m_leaseClient != client) co_return;
  self->m_isAskingForLease = false;
  const bool askAgain = std::exchange(self->m_asksAgainAfterAnswer, false);
  if (self->m_editor.isClosed()) co_return;
  if (outcome.kind == LeaseOutcome::Kind::heldElsewhere && outcome.holder) {
    self->m_editsWithoutLease = false;
    if (atOpen) {
      // The editor stays editable until the person answers the collision dialog, and pushes nothing meanwhile.
      self->setPendingLeaseCollision(outcome.holder);
    } else if (!held) {
      self->turnReadOnly(*outcome.holder, false);
    }
    // A lease this computer held is lost through the client, which reports it once.
    co_return;
  }
  if (outcome.kind == LeaseOutcome::Kind::granted) {
    self->m_editsWithoutLease = false;
    if (takingOver) self->m_takesOverWhenReachable = false;
    if (self->m_editor.editingMode().readOnly) co_return;
    if (!atOpen) {
      qCInfo(logSync).noquote() << (takingOver ? QStringLiteral("Edit lease for %1 taken over on asking again")
                                               : QStringLiteral("Edit lease for %1 granted on asking again"))
                                       .arg(self->m_editor.fullProject().id.toString(QUuid::WithoutBraces));
    }
    self->holdPushes(false);
    // A push the back end refused for want of the lease goes again.
    if (self->m_syncEngine) self->m_syncEngine->resume();
    co_return;
  }
  // Unreachable: editing goes on without the lease, which is asked for again once the back end answers; a push
  // meanwhile finds out whether another computer holds it.
  if (atOpen) self->holdPushes(false);
  if (!client->holdsLease()) self->m_editsWithoutLease = true;
  // The back end answered something else while this ask was failing.
  if (askAgain) self->askForLeaseAgain();
}

void EditorCloudLink::observeEngineRefusals() {
  disconnect(m_engineRefusals);
  disconnect(m_engineRefusalNotices);
  if (!m_syncEngine) return;
  ProjectSyncEngine* engine = m_syncEngine.get();
  m_engineRefusals = connect(engine, &ProjectSyncEngine::stateChanged, this, [this, engine] {
    const SyncState state = engine->state();
    if (engine != m_syncEngine.get() || state.kind() != SyncState::Kind::failed || !state.failure()) return;
    const SyncFailure& failure = *state.failure();
    if (failure.kind() == SyncFailure::Kind::server && failure.code() == QLatin1String("PROJECT_LEASE_HELD"))
      askForLeaseAgain();
  });
  // Told as it happens, not only in the sync details: the upload goes again on its own meanwhile.
  m_engineRefusalNotices =
      connect(engine, &ProjectSyncEngine::pushRefused, this, [this, engine](const SyncFailure& refusal) {
        if (engine != m_syncEngine.get() || m_editor.isClosed()) return;
        m_editor.showTransientMessage(refusedUploadText(refusal), EditorState::TransientMessage::Kind::warning,
                                      kRefusedUploadToastTime);
      });
}

QString EditorCloudLink::refusedUploadText(const SyncFailure& refusal) { return refusal.userMessageWhileRetrying(); }

QCoro::Task<void> EditorCloudLink::handleLeaseLost(LeaseHolder holder) {
  assertMainThread();
  if (m_editor.isClosed() || m_editor.editingMode().readOnly) co_return;
  QCoro::Task<void> turning = turnReadOnly(std::move(holder), true);
  co_await turning;
}

QCoro::Task<void> EditorCloudLink::turnReadOnly(LeaseHolder holder, bool pushFirst) {
  assertMainThread();
  if (m_editor.isClosed() || m_editor.editingMode().readOnly || m_isTurningReadOnly) co_return;
  QPointer<EditorCloudLink> self(this);
  m_isTurningReadOnly = true;
  // Without the lease every push is refused: nothing more goes out.
  if (!pushFirst) holdPushes(true);
  if (!m_editor.isLoadingProject() && !m_editor.projectLoadErrorMessage() && m_editor.projectPath()) {
    m_editor.commitLiveStatesToProject();
    if (std::optional<QFuture<void>> saving = m_editor.writeProjectNow()) {
      co_await *saving;
      if (!self) co_return;
    }
    // Every edit since the last push is pending, so the push below carries it, or the engine keeps it.
    self->handSnapshotToSyncEngine();
  }
  if (const std::shared_ptr<ProjectSyncEngine> engine = self->m_syncEngine; engine && pushFirst) {
    QCoro::Task<void> pushing = self->pushBeforeReadOnly(engine);
    co_await pushing;
    if (!self) co_return;
  }
  self->m_isTurningReadOnly = false;
  self->m_takesOverWhenReachable = false;
  if (self->m_editor.isClosed()) co_return;
  // The lease may have changed hands again meanwhile: the editor names whoever holds it now.
  if (self->m_leaseClient && self->m_leaseClient->status().kind == ProjectLeaseClient::Status::Kind::heldElsewhere &&
      self->m_leaseClient->status().holder)
    holder = *self->m_leaseClient->status().holder;
  self->m_editsWithoutLease = false;
  self->m_editor.setEditingMode(EditorState::EditingMode::readOnlyHeldBy(holder));
  self->setPendingLeaseCollision(std::nullopt);
  self->holdPushes(true);
  const QString projectID = self->m_editor.fullProject().id.toString(QUuid::WithoutBraces);
  if (pushFirst) {
    qCInfo(logSync).noquote()
        << QStringLiteral("Editor for %1 is read-only: the edit lease moved to another device").arg(projectID);
  } else {
    qCInfo(logSync).noquote() << QStringLiteral(
                                     "Editor for %1 is read-only: another device holds the edit lease it never got")
                                     .arg(projectID);
  }
  // A head the other computer pushed meanwhile is followed now.
  self->followLastKnownHead();
}

QCoro::Task<void> EditorCloudLink::pushBeforeReadOnly(std::shared_ptr<ProjectSyncEngine> engine) {
  assertMainThread();
  // Whichever comes first lets the editor go; a push still running at the deadline goes on by itself.
  const AwaitLatch latch;
  m_env.scheduler->startTimer(std::chrono::duration_cast<std::chrono::milliseconds>(kReadOnlyPushDeadline),
                              [latch] { latch.open(); });
  engine->flush([latch] { latch.open(); });
  co_await latch;
}

void EditorCloudLink::tearDownLease() {
  assertMainThread();
  if (!m_leaseClient) return;
  const std::shared_ptr<ProjectLeaseClient> client = std::move(m_leaseClient);
  m_leaseClient.reset();
  client->unregister();
  client->setOnLostLease(nullptr);
  m_editsWithoutLease = false;
  m_takesOverWhenReachable = false;
  m_isAskingForLease = false;
  m_asksAgainAfterAnswer = false;
  Q_EMIT leaseClientChanged();
  setPendingLeaseCollision(std::nullopt);
  m_editor.setEditingMode(EditorState::EditingMode::editable());
  holdPushes(false);
  releaseLeaseInBackground(client);
}

void EditorCloudLink::holdPushes(bool held) {
  if (m_syncEngine) m_syncEngine->setPushesHeld(held);
}

void EditorCloudLink::setPendingLeaseCollision(const std::optional<LeaseHolder>& holder) {
  if (m_pendingLeaseCollision == holder) return;
  m_pendingLeaseCollision = holder;
  Q_EMIT pendingLeaseCollisionChanged();
}

}  // namespace vorn
