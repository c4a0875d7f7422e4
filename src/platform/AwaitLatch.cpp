/*
 * Lets the coroutine waiting at a latch go on, either directly or through the application's event
 * loop.
 */
#include "platform/AwaitLatch.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

namespace vorn {

void resumeAwaiter(std::coroutine_handle<> waiter, Resumption resumption) {
  if (resumption == Resumption::now) {
    waiter.resume();
    return;
  }
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}

void AwaitLatch::open(Resumption resumption) const {
  if (m_state->open) return;
  // Set before the waiter resumes, because it may run at once and open or await the same latch
  // again.
  m_state->open = true;
  if (const std::coroutine_handle<> waiter = std::exchange(m_state->waiter, {})) resumeAwaiter(waiter, resumption);
}

}  // namespace vorn
