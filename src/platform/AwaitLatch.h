#pragma once

#include <coroutine>
#include <memory>

namespace vorn {

// How a waiter goes on once its wait is over: inside the call that ended it, or from the event loop once that call
// (and the signal handling or frame it runs in) is off the stack.
enum class Resumption { now, queued };

// Resumes `waiter` now, or posts its resumption to the application object. Main thread.
void resumeAwaiter(std::coroutine_handle<> waiter, Resumption resumption);

// A gate one coroutine waits at until someone opens it. The first open() lets the waiter go (the wait does not
// suspend at all when it opened before); later calls do nothing, so racing callbacks (a timer and a cancellation, a
// flush and a deadline) may each open it and the waiter goes on once. Copies share the gate, so a callback can hold
// one that outlives the waiter's frame. The latch is its own awaiter: `co_await latch` on a named one makes no
// temporary, which GCC 12 can destroy twice when the expression suspends. Main thread.
class AwaitLatch {
 public:
  AwaitLatch() : m_state(std::make_shared<State>()) {}

  void open(Resumption resumption = Resumption::now) const;
  bool isOpen() const { return m_state->open; }

  bool await_ready() const noexcept { return m_state->open; }
  void await_suspend(std::coroutine_handle<> waiter) const noexcept { m_state->waiter = waiter; }
  void await_resume() const noexcept {}

 private:
  struct State {
    bool open = false;
    std::coroutine_handle<> waiter;
  };
  std::shared_ptr<State> m_state;
};

}  // namespace vorn
