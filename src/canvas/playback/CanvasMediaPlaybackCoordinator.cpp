/*
 * Keeps one optional owner id that is read and written on the main thread; releasing goes through
 * the setter, so it signals like any assignment.
 */
#include "canvas/playback/CanvasMediaPlaybackCoordinator.h"

#include "platform/MainThread.h"

namespace vorn {

CanvasMediaPlaybackCoordinator::CanvasMediaPlaybackCoordinator(QObject* parent) : QObject(parent) {
  assertMainThread();
}

std::optional<QUuid> CanvasMediaPlaybackCoordinator::activeOwnerID() const {
  assertMainThread();
  return m_activeOwnerID;
}

void CanvasMediaPlaybackCoordinator::setActiveOwnerID(std::optional<QUuid> owner) {
  assertMainThread();
  // Stored before the signal goes out, so a directly connected slot already reads the new owner.
  m_activeOwnerID = owner;
  Q_EMIT activeOwnerIDChanged();
}

void CanvasMediaPlaybackCoordinator::releaseActiveOwner(const QUuid& owner) {
  assertMainThread();
  if (m_activeOwnerID == owner) setActiveOwnerID(std::nullopt);
}

}  // namespace vorn
