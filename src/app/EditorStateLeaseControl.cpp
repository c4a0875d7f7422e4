#include "app/EditorStateLeaseControl.h"

#include "editor/EditorCloudLink.h"
#include "editor/EditorState.h"

#include <QPromise>

#include <memory>

namespace vorn {

namespace {

// Finishes `done` once the acquisition has answered; the editor state has followed the outcome by then.
QCoro::Task<void> finishAfter(QCoro::Task<EditorCloudLink::LeaseOutcome> acquiring,
                              std::shared_ptr<QPromise<void>> done) {
  co_await acquiring;
  done->finish();
}

QFuture<void> futureOf(EditorState* state, QCoro::Task<EditorCloudLink::LeaseOutcome> (EditorCloudLink::*acquire)()) {
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  QFuture<void> future = done->future();
  if (!state) {
    done->finish();
    return future;
  }
  finishAfter((state->cloudLink().*acquire)(), done);
  return future;
}

}  // namespace

EditorStateLeaseControl::EditorStateLeaseControl(EditorState& state, QObject* parent)
    : EditorLeaseControl(parent), m_state(&state) {
  connect(&state.cloudLink(), &EditorCloudLink::pendingLeaseCollisionChanged, this,
          &EditorLeaseControl::pendingCollisionChanged);
}

std::optional<LeaseHolder> EditorStateLeaseControl::pendingCollision() const {
  return m_state ? m_state->cloudLink().pendingLeaseCollision() : std::nullopt;
}

void EditorStateLeaseControl::openReadOnlyFromCollision() {
  if (m_state) m_state->cloudLink().openReadOnlyAfterCollision();
}

QFuture<void> EditorStateLeaseControl::takeBackEditLease() {
  return futureOf(m_state.data(), &EditorCloudLink::takeBackEditing);
}

QFuture<void> EditorStateLeaseControl::takeOverEditLease() {
  return futureOf(m_state.data(), &EditorCloudLink::takeOverAfterCollision);
}

}  // namespace vorn
