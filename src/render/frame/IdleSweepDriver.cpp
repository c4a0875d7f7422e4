/*
 * Ties the idle monitor to the sweep coordinator: the monitor's idle action starts the sweep, and
 * reported activity or plan changes act on the coordinator first and then restart the wait. After
 * stop() the note methods do nothing, and the destructor's own stop() is harmless when one came
 * before.
 */
#include "render/frame/IdleSweepDriver.h"

#include "platform/MainThread.h"

namespace vorn {

IdleSweepDriver::IdleSweepDriver(IdleSweepCoordinator::Closures closures,
                                 std::shared_ptr<SweepProgressReporter> reporter, std::function<bool()> isBusy,
                                 IdleActivityMonitor::Timer timer)
    : m_coordinator(std::make_unique<IdleSweepCoordinator>(std::move(closures), std::move(reporter))) {
  // The raw pointer stays valid for the monitor's callback because m_monitor is declared after
  // m_coordinator and so is destroyed first.
  IdleSweepCoordinator* coordinator = m_coordinator.get();
  m_monitor = std::make_unique<IdleActivityMonitor>(
      std::move(isBusy), [coordinator] { coordinator->start(); }, std::move(timer));
}

IdleSweepDriver::~IdleSweepDriver() { stop(); }

void IdleSweepDriver::noteActivity() {
  assertMainThread();
  if (m_isStopped) return;
  m_coordinator->pause();
  m_monitor->noteActivity();
}

void IdleSweepDriver::notePlanMayHaveChanged() {
  assertMainThread();
  if (m_isStopped) return;
  m_coordinator->planDidChange();
  m_monitor->noteActivity();
}

void IdleSweepDriver::noteBusyEnded() {
  assertMainThread();
  if (!m_isStopped) m_monitor->noteBusyEnded();
}

void IdleSweepDriver::stop() {
  if (m_isStopped) return;
  m_isStopped = true;
  // The idle wait is cancelled first, so that it cannot start the coordinator again once that has
  // stopped.
  m_monitor->cancel();
  m_coordinator->stop();
}

}  // namespace vorn
