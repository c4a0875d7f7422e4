/*
 * Guards the work with one flag: trigger sets it before the work starts, and the completion clears
 * it, both reported through busyChanged.
 */
#include "editor/support/SingleFlightAction.h"

#include "platform/MainThread.h"

namespace vorn {

SingleFlightAction::SingleFlightAction(Work work, std::function<void(bool busy)> busyChanged)
    : m_work(std::move(work)), m_busyChanged(std::move(busyChanged)) {}

bool SingleFlightAction::trigger() {
  assertMainThread();
  if (*m_busy || !m_work) return false;
  *m_busy = true;
  if (m_busyChanged) m_busyChanged(true);
  std::weak_ptr<bool> busy = m_busy;
  // The completion holds no pointer to this object, and `ended` stops a repeated call from
  // clearing the flag of a later run.
  m_work([busy, changed = m_busyChanged, ended = std::make_shared<bool>(false)] {
    if (*ended) return;
    *ended = true;
    const std::shared_ptr<bool> flag = busy.lock();
    if (!flag) return;
    *flag = false;
    if (changed) changed(false);
  });
  return true;
}

}  // namespace vorn
