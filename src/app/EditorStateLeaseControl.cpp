/*
 * Offers one cloud link's lease collision and lease actions to the editor view. Queries go
 * straight to the link, while the two acquiring actions start a coroutine and report its end
 * through a QFuture that carries no result.
 */
#include "app/EditorStateLeaseControl.h"

#include "editor/EditorCloudLink.h"

#include <QPromise>

#include <memory>

namespace vorn {

namespace {

// Finishes `done` once the acquisition has answered; the editor has followed the outcome by then.
QCoro::Task<void> finishAfter(QCoro::Task<EditorCloudLink::LeaseOutcome> acquiring,
                              std::shared_ptr<QPromise<void>> done) {
  co_await acquiring;
  done->finish();
}

// Takes the link's method as a pointer so that both acquiring actions share this path. Without a
// link the future is already finished, so a waiting caller still goes on.
QFuture<void> futureOf(EditorCloudLink* link,
                       QCoro::Task<EditorCloudLink::LeaseOutcome> (EditorCloudLink::*acquire)()) {
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  QFuture<void> future = done->future();
  if (!link) {
    done->finish();
    return future;
  }
  // The returned task is dropped, but the coroutine runs on and its copy of `done` keeps the
  // promise alive until it finishes.
  finishAfter((link->*acquire)(), done);
  return future;
}

}  // namespace

EditorStateLeaseControl::EditorStateLeaseControl(EditorCloudLink& link, QObject* parent)
    : EditorLeaseControl(parent), m_link(&link) {
  connect(&link, &EditorCloudLink::pendingLeaseCollisionChanged, this, &EditorLeaseControl::pendingCollisionChanged);
}

std::optional<LeaseHolder> EditorStateLeaseControl::pendingCollision() const {
  return m_link ? m_link->pendingLeaseCollision() : std::nullopt;
}

void EditorStateLeaseControl::openReadOnlyFromCollision() {
  if (m_link) m_link->openReadOnlyAfterCollision();
}

QFuture<void> EditorStateLeaseControl::takeBackEditLease() {
  return futureOf(m_link.data(), &EditorCloudLink::takeBackEditing);
}

QFuture<void> EditorStateLeaseControl::takeOverEditLease() {
  return futureOf(m_link.data(), &EditorCloudLink::takeOverAfterCollision);
}

}  // namespace vorn
