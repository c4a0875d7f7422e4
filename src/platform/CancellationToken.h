#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace vorn {

// What a wait throws when its task was cancelled before or while it waited.
class OperationCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "The operation was cancelled"; }
};

// Whether `error` holds an OperationCancelled.
bool isOperationCancelled(const std::exception_ptr& error);

// One cancellation shared by a piece of asynchronous work and everyone who may stop it: copies share one state, so
// the caller keeps a copy and cancels it, and every wait the work makes (a network exchange, a retry pause, a
// token renewal) observes the same token and ends early. A default-constructed token is a fresh one that nobody
// else holds. Main thread only: the work it stops runs there.
class CancellationToken {
 public:
  // Keeps a callback registered; destroying it removes the callback.
  class Registration {
   public:
    Registration() = default;
    Registration(Registration&& other) noexcept { *this = std::move(other); }
    Registration& operator=(Registration&& other) noexcept;
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    ~Registration();

   private:
    friend class CancellationToken;
    struct State;
    Registration(std::weak_ptr<State> state, int id) : m_state(std::move(state)), m_id(id) {}
    std::weak_ptr<State> m_state;
    int m_id = -1;
  };

  CancellationToken();

  // Idempotent; the registered callbacks run once, in registration order, before this returns.
  void cancel() const;
  bool isCancelled() const;
  // Throws OperationCancelled when the token was cancelled.
  void throwIfCancelled() const;
  // Calls `callback` once when the token is cancelled (at once when it already is), unless the returned
  // registration was destroyed first.
  [[nodiscard]] Registration onCancel(std::function<void()> callback) const;

  friend bool operator==(const CancellationToken& a, const CancellationToken& b) { return a.m_state == b.m_state; }

 private:
  std::shared_ptr<Registration::State> m_state;
};

namespace cancellation_detail {

// What a task of no value leaves.
struct Finished {};

template <typename T>
using Stored = std::conditional_t<std::is_void_v<T>, Finished, T>;

// Whichever comes first of a task's outcome and the token's cancellation.
template <typename T>
struct Race {
  std::variant<std::monostate, Stored<T>, std::exception_ptr> outcome;
  bool settled = false;
  std::coroutine_handle<> waiter;

  void settle(std::variant<std::monostate, Stored<T>, std::exception_ptr> result, bool resumeLater) {
    if (settled) return;
    settled = true;
    outcome = std::move(result);
    if (!waiter) return;
    const std::coroutine_handle<> handle = std::exchange(waiter, {});
    if (resumeLater) {
      // Not inside cancel(): the resumed work may go on to cancel or register again.
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    } else {
      handle.resume();
    }
  }
};

template <typename T>
struct RaceAwaiter {
  std::shared_ptr<Race<T>> race;
  bool await_ready() const noexcept { return race->settled; }
  void await_suspend(std::coroutine_handle<> handle) noexcept { race->waiter = handle; }
  void await_resume() const noexcept {}
};

template <typename T>
QCoro::Task<> runIntoRace(QCoro::Task<T> task, std::shared_ptr<Race<T>> race) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await task;
      race->settle(Finished{}, false);
    } else {
      Stored<T> value = co_await task;
      race->settle(std::move(value), false);
    }
  } catch (...) {
    race->settle(std::current_exception(), false);
  }
}

}  // namespace cancellation_detail

// Awaits `task` unless `cancel` is cancelled first, which throws OperationCancelled at once; the task then runs on
// and its outcome is dropped. For waits on work that cannot be stopped from here (a renewal others may share).
template <typename T>
QCoro::Task<T> awaitUnlessCancelled(QCoro::Task<T> task, CancellationToken cancel) {
  using Race = cancellation_detail::Race<T>;
  auto race = std::make_shared<Race>();
  cancel.throwIfCancelled();
  cancellation_detail::runIntoRace<T>(std::move(task), race);
  {
    const CancellationToken::Registration registration =
        cancel.onCancel([race] { race->settle(std::make_exception_ptr(OperationCancelled()), true); });
    cancellation_detail::RaceAwaiter<T> awaiter{race};
    co_await awaiter;
  }
  if (auto* error = std::get_if<std::exception_ptr>(&race->outcome)) std::rethrow_exception(*error);
  if constexpr (!std::is_void_v<T>) co_return std::move(std::get<cancellation_detail::Stored<T>>(race->outcome));
}

}  // namespace vorn
