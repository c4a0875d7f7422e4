#pragma once

#include <coroutine>
#include <memory>
#include <utility>
#include <vector>

namespace vorn {

// One run of asynchronous work that later callers join instead of starting their own: the starter keeps it in a
// field while the work runs, a joiner awaits it, and the starter calls finish() when the work has ended. Shared by
// the callers' frames (hold it in a shared_ptr), so a joiner outlives an owner destroyed mid-run. Main thread.
struct SharedFlight {
  bool finished = false;
  std::vector<std::coroutine_handle<>> waiters;

  void finish() {
    finished = true;
    // Resuming a waiter can start another run; this flight's list is no longer reachable from its owner.
    const std::vector<std::coroutine_handle<>> resumed = std::move(waiters);
    waiters.clear();
    for (std::coroutine_handle<> waiter : resumed) waiter.resume();
  }
};

// Awaits a flight's end. Keep it in a named variable: GCC 12 can destroy a temporary of a suspending co_await
// expression twice, which would drop a reference to the flight that the starter still holds.
struct SharedFlightAwaiter {
  std::shared_ptr<SharedFlight> flight;
  bool await_ready() const noexcept { return flight->finished; }
  void await_suspend(std::coroutine_handle<> waiter) { flight->waiters.push_back(waiter); }
  void await_resume() const noexcept {}
};

}  // namespace vorn
