/*
 * Keeps a table of playing sessions, keyed by address, beside a table of callbacks, keyed by
 * owner. A report changes the first and then runs the second, while a query prunes the first
 * before answering.
 */
#include "editor/CardPlaybackActivityRegistry.h"

#include "platform/MainThread.h"

namespace vorn {

CardPlaybackActivityRegistry& CardPlaybackActivityRegistry::shared() {
  // Created on first use and never deleted, so late callers can still reach it during shutdown.
  static CardPlaybackActivityRegistry* const registry = new CardPlaybackActivityRegistry();
  return *registry;
}

void CardPlaybackActivityRegistry::setPlaying(bool playing, QObject* session) {
  assertMainThread();
  if (session) {
    if (playing) {
      m_playing.insert(session, WeakSession{QPointer<QObject>(session)});
    } else {
      m_playing.remove(session);
    }
  }
  // A copy: an observer may register or remove observers while it runs.
  const QHash<const void*, EdgeObserver> observers = m_edgeObservers;
  for (const EdgeObserver& observer : observers) {
    if (observer) observer();
  }
}

void CardPlaybackActivityRegistry::addEdgeObserver(const void* owner, EdgeObserver callback) {
  assertMainThread();
  m_edgeObservers.insert(owner, std::move(callback));
}

void CardPlaybackActivityRegistry::removeEdgeObserver(const void* owner) {
  assertMainThread();
  m_edgeObservers.remove(owner);
}

bool CardPlaybackActivityRegistry::hasActivePlayback() {
  assertMainThread();
  // A QPointer turns null when its object is destroyed. Until this prunes such entries,
  // playingCount() still counts them.
  m_playing.removeIf([](const auto& entry) { return entry.value().object.isNull(); });
  return !m_playing.isEmpty();
}

}  // namespace vorn
