#pragma once

#include <functional>
#include <memory>

namespace vorn {

// Runs one asynchronous action at a time and says when it is busy: a press while the action runs is ignored. The
// editor view runs the lease take-over and take-back through one each and hands the busy flag to the lease dialog
// and the read-only banner. Main thread.
class SingleFlightAction {
 public:
  // `run` starts the work and calls `done` once when it ends, whatever the outcome.
  using Work = std::function<void(std::function<void()> done)>;

  SingleFlightAction(Work work, std::function<void(bool busy)> busyChanged);

  bool isBusy() const { return *m_busy; }
  // Starts the work unless it is already running; returns whether it started.
  bool trigger();

 private:
  Work m_work;
  std::function<void(bool)> m_busyChanged;
  // Shared with the running work's completion, which may come after this object has gone.
  std::shared_ptr<bool> m_busy = std::make_shared<bool>(false);
};

}  // namespace vorn
