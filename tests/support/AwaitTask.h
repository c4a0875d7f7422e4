#pragma once

// Header-only: for test executables that link a library using QCoro.

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace vorn::test {

// The outcome of a coroutine task run to its end by awaitTask().
template <typename T>
struct Awaited {
  using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
  std::optional<Value> value;
  std::exception_ptr error;
  bool finished = false;

  bool succeeded() const { return finished && !error; }
  // The exception of type E the task threw, if it threw one.
  template <typename E>
  std::optional<E> errorAs() const {
    if (!error) return std::nullopt;
    try {
      std::rethrow_exception(error);
    } catch (const E& caught) {
      return caught;
    } catch (...) {
    }
    return std::nullopt;
  }
};

namespace await_detail {
template <typename T>
QCoro::Task<> collect(QCoro::Task<T> task, std::shared_ptr<Awaited<T>> into) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await task;
      into->value = std::monostate{};
    } else {
      into->value = co_await task;
    }
  } catch (...) {
    into->error = std::current_exception();
  }
  into->finished = true;
}
}  // namespace await_detail

// Runs the event loop until `task` ends (or `timeoutMilliseconds` pass: `finished` stays false) and returns its value
// or the exception it threw. Unlike QCoro::waitFor, a throwing task does not leave the loop running forever.
template <typename T>
Awaited<T> awaitTask(QCoro::Task<T> task, int timeoutMilliseconds = 10000) {
  auto outcome = std::make_shared<Awaited<T>>();
  await_detail::collect<T>(std::move(task), outcome);
  const QDeadlineTimer deadline(timeoutMilliseconds);
  while (!outcome->finished && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  return std::move(*outcome);
}

}  // namespace vorn::test
