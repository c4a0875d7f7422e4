#pragma once

#include "platform/AwaitLatch.h"

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vorn {

// One run of asynchronous work that later callers join instead of starting their own: the starter keeps it in a
// field while the work runs, a joiner awaits it, and the starter calls finish() (or fail()) when the work has ended;
// the first ending stands. Shared by the callers' frames (hold it in a shared_ptr), so a joiner outlives an owner
// destroyed mid-run. Main thread.
struct SharedFlight {
  bool finished = false;
  // What the run failed with, rethrown to every joiner.
  std::exception_ptr error;
  std::vector<std::coroutine_handle<>> waiters;

  void finish(Resumption resumption = Resumption::now) {
    if (finished) return;
    finished = true;
    // Resuming a waiter can start another run; this flight's list is no longer reachable from its owner.
    const std::vector<std::coroutine_handle<>> resumed = std::move(waiters);
    waiters.clear();
    for (std::coroutine_handle<> waiter : resumed) resumeAwaiter(waiter, resumption);
  }
  void fail(std::exception_ptr failure, Resumption resumption = Resumption::now) {
    if (finished) return;
    error = std::move(failure);
    finish(resumption);
  }
};

// A flight whose run ends with a value that every joiner receives.
template <typename T>
struct SharedValueFlight : SharedFlight {
  std::optional<T> value;

  void succeed(T result, Resumption resumption = Resumption::now) {
    if (finished) return;
    value = std::move(result);
    finish(resumption);
  }
};

// Awaits a flight's end and rethrows its error. Keep it in a named variable: GCC 12 can destroy a temporary of a
// suspending co_await expression twice, which would drop a reference to the flight that the starter still holds.
struct SharedFlightAwaiter {
  std::shared_ptr<SharedFlight> flight;
  bool await_ready() const noexcept { return flight->finished; }
  void await_suspend(std::coroutine_handle<> waiter) { flight->waiters.push_back(waiter); }
  void await_resume() const {
    if (flight->error) std::rethrow_exception(flight->error);
  }
};

// The same for a flight with a value, which it answers; named too.
template <typename T>
struct SharedValueFlightAwaiter {
  std::shared_ptr<SharedValueFlight<T>> flight;
  bool await_ready() const noexcept { return flight->finished; }
  void await_suspend(std::coroutine_handle<> waiter) { flight->waiters.push_back(waiter); }
  T await_resume() const {
    if (flight->error) std::rethrow_exception(flight->error);
    return *flight->value;
  }
};

}  // namespace vorn
