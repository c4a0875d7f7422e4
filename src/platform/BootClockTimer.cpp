/*
 * Turns a Linux timerfd into a Qt signal: start() arms the descriptor, the notifier sees it become
 * readable, and onReadable() emits timeout() if the timer is still active.
 */
#include "platform/BootClockTimer.h"

#include "platform/MainThread.h"

#include <QSocketNotifier>

#include <cmath>
#include <cstdint>
#include <sys/timerfd.h>
#include <unistd.h>

namespace vorn {

BootClockTimer::BootClockTimer(QObject* parent) : QObject(parent) {
  m_fd = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
  if (m_fd < 0) m_fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (m_fd < 0) qFatal("timerfd_create failed");
  m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, &BootClockTimer::onReadable);
}

BootClockTimer::~BootClockTimer() {
  // The notifier goes first so that it never watches a closed descriptor.
  delete m_notifier;
  if (m_fd >= 0) ::close(m_fd);
}

void BootClockTimer::start(double seconds) {
  assertMainThread();
  // Positive infinity becomes a billion seconds; NaN, zero and negative delays become 0.
  if (!(seconds > 0) || !std::isfinite(seconds)) seconds = std::isinf(seconds) && seconds > 0 ? 1e9 : 0;
  itimerspec desc = {};
  const double whole = std::floor(seconds);
  desc.it_value.tv_sec = static_cast<time_t>(whole);
  desc.it_value.tv_nsec = static_cast<long>((seconds - whole) * 1e9);
  // A zero it_value disarms the timer, so "now" is one nanosecond away.
  if (desc.it_value.tv_sec == 0 && desc.it_value.tv_nsec == 0) desc.it_value.tv_nsec = 1;
  ::timerfd_settime(m_fd, 0, &desc, nullptr);
  m_active = true;
}

void BootClockTimer::stop() {
  assertMainThread();
  itimerspec desc = {};
  ::timerfd_settime(m_fd, 0, &desc, nullptr);
  m_active = false;
}

void BootClockTimer::onReadable() {
  std::uint64_t expirations = 0;
  // Reading clears the expiry, without which the notifier would keep firing.
  if (::read(m_fd, &expirations, sizeof expirations) != sizeof expirations) return;
  if (!m_active) return;
  // Cleared before the signal, so a slot that calls start() leaves the timer active.
  m_active = false;
  Q_EMIT timeout();
}

}  // namespace vorn
