/*
 * Moves an editor between editable and read-only according to who holds the project lease. Both
 * coroutines ask the lease client to acquire it and apply the outcome once the wait is over. A
 * pending collision is settled by taking over or by opening read-only under the stored holder.
 */
#include "editor/EditorState.h"

#include "platform/MainThread.h"

#include <QPointer>

namespace vorn {

QCoro::Task<EditorState::LeaseOutcome> EditorState::takeBackEditing() {
  assertMainThread();
  const std::shared_ptr<ProjectLeaseClient> client = m_leaseClient;
  if (!client) co_return LeaseOutcome::unavailable();
  // The editor can be destroyed or closed during the wait, so this pointer and m_isClosed are
  // checked before state is touched again.
  QPointer<EditorState> self(this);
  const LeaseOutcome outcome = co_await client->acquire(true);
  if (!self || self->m_isClosed) co_return outcome;
  switch (outcome.kind) {
    case LeaseOutcome::Kind::granted:
      self->setEditingMode(EditingMode::editable());
      if (self->m_syncEngine) self->m_syncEngine->resume();
      break;
    case LeaseOutcome::Kind::heldElsewhere:
      if (outcome.holder) self->setEditingMode(EditingMode::readOnlyHeldBy(*outcome.holder));
      break;
    // The editing mode stays as it was, whereas takeOverAfterCollision goes on to editable on the
    // same outcome.
    case LeaseOutcome::Kind::unavailable:
      break;
  }
  co_return outcome;
}

QCoro::Task<EditorState::LeaseOutcome> EditorState::takeOverAfterCollision() {
  assertMainThread();
  const std::shared_ptr<ProjectLeaseClient> client = m_leaseClient;
  if (!client) {
    setPendingLeaseCollision(std::nullopt);
    co_return LeaseOutcome::unavailable();
  }
  QPointer<EditorState> self(this);
  const LeaseOutcome outcome = co_await client->acquire(true);
  if (!self || self->m_isClosed) co_return outcome;
  if (outcome.kind == LeaseOutcome::Kind::heldElsewhere) {
    // The dialog stays up, naming whoever holds it now.
    self->setPendingLeaseCollision(outcome.holder);
  } else {
    // Unreachable counts as taken: the person asked to edit, and the next renewal settles it.
    self->setPendingLeaseCollision(std::nullopt);
    self->setEditingMode(EditingMode::editable());
  }
  co_return outcome;
}

void EditorState::openReadOnlyAfterCollision() {
  assertMainThread();
  if (!m_pendingLeaseCollision) return;
  // Copied first, because the next call empties the optional that holds it.
  const LeaseHolder holder = *m_pendingLeaseCollision;
  setPendingLeaseCollision(std::nullopt);
  setEditingMode(EditingMode::readOnlyHeldBy(holder));
}

void EditorState::setPendingLeaseCollision(const std::optional<LeaseHolder>& holder) {
  // An equal value returns early, so the signal marks a real change.
  if (m_pendingLeaseCollision == holder) return;
  m_pendingLeaseCollision = holder;
  Q_EMIT pendingLeaseCollisionChanged();
}

}  // namespace vorn
