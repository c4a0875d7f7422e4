#include "render/frame/BoundedConcurrencyGate.h"

#include "platform/WorkStop.h"

#include <algorithm>
#include <chrono>

namespace vorn {

namespace {

// A waiter's cancellation is an atomic flag nobody signals, and so is the end of the process's work, so waiters look
// at them this often.
constexpr std::chrono::milliseconds kCancellationPoll{5};

// Its caller's cancel, or the end of the work: a wait for a slot stops at either.
bool isSet(const std::atomic<bool>* flag) { return WorkStop::joining(flag).stopRequested(); }

}  // namespace

BoundedConcurrencyGate::BoundedConcurrencyGate(std::int64_t limit) : m_limit(std::max<std::int64_t>(limit, 1)) {}

bool BoundedConcurrencyGate::acquire(const std::atomic<bool>* cancelled) {
  std::unique_lock lock(m_mutex);
  if (isSet(cancelled)) return false;
  if (m_active < m_limit) {
    ++m_active;
    return true;
  }
  auto waiter = std::make_shared<Waiter>();
  m_waitOrder.push_back(waiter);
  while (!waiter->granted && !isSet(cancelled)) m_changed.wait_for(lock, kCancellationPoll);
  if (waiter->granted) return true;
  m_waitOrder.erase(std::find(m_waitOrder.begin(), m_waitOrder.end(), waiter));
  return false;
}

void BoundedConcurrencyGate::release() {
  std::lock_guard lock(m_mutex);
  if (!m_waitOrder.empty()) {
    // The slot passes on without ever being free, so `m_active` stays as it is.
    m_waitOrder.front()->granted = true;
    m_waitOrder.pop_front();
    m_changed.notify_all();
    return;
  }
  if (m_active > 0) --m_active;
}

std::int64_t BoundedConcurrencyGate::active() const {
  std::lock_guard lock(m_mutex);
  return m_active;
}

std::int64_t BoundedConcurrencyGate::waiting() const {
  std::lock_guard lock(m_mutex);
  return static_cast<std::int64_t>(m_waitOrder.size());
}

}  // namespace vorn
