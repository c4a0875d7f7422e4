#pragma once

#include "platform/MainThread.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace vorn {

// Hands the end of work another thread finishes back to a receiver on the main thread. Everything that continues a
// worker's future goes through here instead of QFuture::then: Qt 6.4's continuations are unsound across threads. A
// continuation attached while another thread is finishing the future can run twice (once by the attach, once by
// the finish), and its second run finds the promise the first one moved out; a continuation with a context object
// reads the context's QPointer on the finishing thread and posts to it there, racing the main thread destroying it.
// A QFutureWatcher hears the end through the future's own lock instead: the finishing thread posts to it under
// that lock and it leaves the future under the same lock, so it is told once and never after it is gone.
//
// The watcher is the receiver's child, so nothing runs once the receiver is gone, and what the handler holds goes
// with the receiver: work that needs something alive until it ends holds it itself (or hands it to a handler of the
// application). A future already finished is handled at once, inside the call, as Qt does for a continuation
// attached on its context's thread. Main thread.

// Calls `handler` with the future once it has finished, whatever the end (a result, a failure, a cancellation).
template <typename T, typename Handler>
void whenFinished(const QFuture<T>& future, QObject* receiver, Handler handler) {
  assertMainThread();
  if (!receiver) return;
  if (future.isFinished()) {
    handler(future);
    return;
  }
  auto* watcher = new QFutureWatcher<T>(receiver);
  QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, handler = std::move(handler)]() mutable {
    // The handler may destroy the receiver; the watcher, still telling of the end, must not go with it.
    watcher->setParent(nullptr);
    watcher->deleteLater();
    handler(watcher->future());
  });
  watcher->setFuture(future);
}

// The failure a finished future holds; none for a result or a plain cancellation (Qt marks a failed future
// cancelled too).
template <typename T>
std::exception_ptr failureOf(const QFuture<T>& future) {
  try {
    QFuture<T>(future).waitForFinished();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

namespace future_hand_off {

template <typename T, typename Function>
constexpr bool takesFuture = std::is_invocable_v<Function, QFuture<T>>;

template <typename T, typename Function>
struct Result {
  using type = std::invoke_result_t<Function, T>;
};
template <typename Function>
struct Result<void, Function> {
  using type = std::invoke_result_t<Function>;
};

template <typename T, typename Function>
using ResultOf = typename std::conditional_t<takesFuture<T, Function>, std::invoke_result<Function, QFuture<T>>,
                                             Result<T, Function>>::type;

template <typename R, typename Call>
void fulfil(QPromise<R>& promise, Call call) {
  try {
    if constexpr (std::is_void_v<R>) {
      call();
    } else {
      promise.addResult(call());
    }
  } catch (...) {
    promise.setException(std::current_exception());
  }
}

}  // namespace future_hand_off

// Continues the future with `function` on the main thread by the rules of QFuture::then with a context object: a
// function of the value runs with the result, and a failure or a cancellation passes on to the future returned
// instead; a function of the future runs on a result or a failure, and only a cancellation passes on. What the
// function returns or throws ends the returned future, which is cancelled when the receiver goes first.
template <typename T, typename Function>
QFuture<future_hand_off::ResultOf<T, Function>> thenOnMainThread(const QFuture<T>& future, QObject* receiver,
                                                                 Function function) {
  using R = future_hand_off::ResultOf<T, Function>;
  auto promise = std::make_shared<QPromise<R>>();
  promise->start();
  QFuture<R> continued = promise->future();
  whenFinished(future, receiver, [promise, function = std::move(function)](QFuture<T> done) mutable {
    const std::exception_ptr failure = failureOf(done);
    if constexpr (future_hand_off::takesFuture<T, Function>) {
      if (done.isCanceled() && !failure) {
        promise->future().cancel();
      } else {
        future_hand_off::fulfil(*promise, [&] { return function(done); });
      }
    } else if (failure) {
      promise->setException(failure);
    } else if (done.isCanceled()) {
      promise->future().cancel();
    } else if constexpr (std::is_void_v<T>) {
      future_hand_off::fulfil(*promise, [&] { return function(); });
    } else {
      future_hand_off::fulfil(*promise, [&] { return function(done.result()); });
    }
    promise->finish();
  });
  return continued;
}

}  // namespace vorn
