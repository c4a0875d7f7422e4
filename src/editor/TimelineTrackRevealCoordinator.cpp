/*
 * Keeps a set of registered ids and a set of ready ids, and raises a one-way flag once the first
 * is non-empty and contained in the second, or when the timer fires. After that both calls return
 * at once.
 */
#include "editor/TimelineTrackRevealCoordinator.h"

#include "platform/MainThread.h"

namespace vorn {

TimelineTrackRevealCoordinator::TimelineTrackRevealCoordinator(std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent), m_timeout(timeout) {
  assertMainThread();
}

TimelineTrackRevealCoordinator::~TimelineTrackRevealCoordinator() { assertMainThread(); }

void TimelineTrackRevealCoordinator::registerTrack(const QUuid& trackID) {
  assertMainThread();
  if (m_shouldReveal) return;
  if (m_registered.contains(trackID)) return;
  m_registered.insert(trackID);
  Q_EMIT registeredChanged();
  // Only the first registration starts the clock; later ones do not extend it.
  if (m_timeoutTask) return;
  // The timer is a child: dropping the coordinator drops its pending timeout with it.
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  timer->setInterval(m_timeout);
  connect(timer, &QTimer::timeout, this, [this] { setShouldReveal(); });
  m_timeoutTask = timer;
  Q_EMIT timeoutTaskChanged();
  timer->start();
}

void TimelineTrackRevealCoordinator::markReady(const QUuid& trackID) {
  assertMainThread();
  if (m_shouldReveal) return;
  if (!m_ready.contains(trackID)) {
    m_ready.insert(trackID);
    Q_EMIT readyChanged();
  }
  // An empty set would pass the loop below, so it must not count as ready.
  if (m_registered.isEmpty()) return;
  for (const QUuid& id : m_registered) {
    if (!m_ready.contains(id)) return;
  }
  if (m_timeoutTask) {
    m_timeoutTask->stop();
    m_timeoutTask->deleteLater();
    // deleteLater leaves the timer alive until the event loop runs, so the pointer is cleared by
    // hand.
    m_timeoutTask = nullptr;
    Q_EMIT timeoutTaskChanged();
  }
  setShouldReveal();
}

void TimelineTrackRevealCoordinator::setShouldReveal() {
  if (m_shouldReveal) return;
  m_shouldReveal = true;
  Q_EMIT shouldRevealChanged();
}

}  // namespace vorn
