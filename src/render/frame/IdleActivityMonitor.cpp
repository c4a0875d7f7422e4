/*
 * Runs a restartable countdown: activity drops the pending wait and arms a new one, and m_onIdle
 * is called if nothing is busy when it elapses. Activity during busy work is only remembered in
 * m_activityWhileBusy, from which noteBusyEnded arms a full wait. After m_onIdle runs, nothing is
 * armed until activity is noted again.
 */
#include "render/frame/IdleActivityMonitor.h"

#include "platform/MainThread.h"

#include <QHash>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace vorn {

IdleActivityMonitor::IdleActivityMonitor(std::function<bool()> isBusy, std::function<void()> onIdle, Timer timer,
                                         QObject* parent)
    : QObject(parent), m_isBusy(std::move(isBusy)), m_onIdle(std::move(onIdle)), m_timer(std::move(timer)) {
  if (!m_timer.start || !m_timer.cancel) {
    // QTimer runs on the monotonic clock; timers are children of the monitor, so they die with it.
    auto timers = std::make_shared<QHash<std::uint64_t, QPointer<QTimer>>>();
    m_timer.start = [this, timers](std::chrono::milliseconds delay, std::function<void()> callback) {
      const std::uint64_t id = m_nextQtTimerID++;
      auto* qtTimer = new QTimer(this);
      qtTimer->setSingleShot(true);
      connect(qtTimer, &QTimer::timeout, this, [timers, id, qtTimer, callback = std::move(callback)] {
        timers->remove(id);
        // Deferred because the timer is still emitting the signal that runs this lambda.
        qtTimer->deleteLater();
        callback();
      });
      timers->insert(id, qtTimer);
      qtTimer->start(delay);
      return id;
    };
    m_timer.cancel = [timers](std::uint64_t id) {
      // An id that already fired is gone from the hash, so cancelling it does nothing.
      if (QPointer<QTimer> qtTimer = timers->take(id)) qtTimer->deleteLater();
    };
  }
}

IdleActivityMonitor::~IdleActivityMonitor() { stop(); }

void IdleActivityMonitor::stop() {
  if (m_armed) m_timer.cancel(*m_armed);
  m_armed.reset();
}

void IdleActivityMonitor::cancel() {
  stop();
  m_activityWhileBusy = false;
}

void IdleActivityMonitor::noteActivity() {
  assertMainThread();
  stop();
  if (m_isBusy()) {
    m_activityWhileBusy = true;
    return;
  }
  arm();
}

void IdleActivityMonitor::noteBusyEnded() {
  assertMainThread();
  // A wait already running is left alone, not restarted.
  if (!m_activityWhileBusy || m_armed || m_isBusy()) return;
  arm();
}

void IdleActivityMonitor::arm() {
  m_activityWhileBusy = false;
  // An injected timer may outlive the monitor; the guarded pointer turns a late callback into
  // nothing.
  QPointer<IdleActivityMonitor> self(this);
  m_armed = m_timer.start(kIdleInterval, [self] {
    if (!self) return;
    // Reset before m_onIdle, so that a call from there to noteActivity does not cancel an id that
    // has fired.
    self->m_armed.reset();
    if (self->m_isBusy()) {
      self->m_activityWhileBusy = true;
      return;
    }
    self->m_onIdle();
  });
}

}  // namespace vorn
