#pragma once

#include "storage/SaveScheduler.h"

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vorn {

// A gate one coroutine waits at until someone opens it. The first open() lets the waiter go (at once when it opened
// before the wait); later calls do nothing, so racing callbacks (a flush and a deadline) may each open it. Copies
// share the gate. Main thread.
class AwaitLatch {
  struct State {
    bool open = false;
    std::coroutine_handle<> waiter;
  };

 public:
  AwaitLatch() : m_state(std::make_shared<State>()) {}

  void open() const {
    if (m_state->open) return;
    m_state->open = true;
    if (m_state->waiter) std::exchange(m_state->waiter, {}).resume();
  }
  bool isOpen() const { return m_state->open; }

  struct Awaiter {
    std::shared_ptr<State> state;
    bool await_ready() const noexcept { return state->open; }
    void await_suspend(std::coroutine_handle<> handle) const noexcept { state->waiter = handle; }
    void await_resume() const noexcept {}
  };
  Awaiter operator co_await() const { return Awaiter{m_state}; }

 private:
  std::shared_ptr<State> m_state;
};

// Runs `work` through the scheduler off the main thread and resumes on the main thread; rethrows what it threw.
QCoro::Task<> inBackground(SaveScheduler& scheduler, std::function<void()> work);

// `work`'s answer, computed the same way. The scheduler is held until the answer is back.
template <typename T>
QCoro::Task<T> inBackgroundResult(std::shared_ptr<SaveScheduler> scheduler, std::function<T()> work) {
  auto result = std::make_shared<std::optional<T>>();
  // Named, not awaited as a temporary: the captures of a temporary in an awaited expression are not safe here.
  QCoro::Task<> running = inBackground(*scheduler, [result, work = std::move(work)] { *result = work(); });
  co_await running;
  co_return std::move(**result);
}

}  // namespace vorn
