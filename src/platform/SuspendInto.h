#pragma once

#include <coroutine>

namespace vorn {

// Suspends the awaiting coroutine and leaves its handle in `slot`, for whoever resumes it later from the event loop
// (the next line of a streamed answer, the end of a download's writes). Await a named one: GCC 12 can destroy a
// temporary of a suspending co_await expression twice.
struct SuspendInto {
  std::coroutine_handle<>& slot;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) const noexcept { slot = handle; }
  void await_resume() const noexcept {}
};

}  // namespace vorn
