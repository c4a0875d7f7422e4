#pragma once

#include "storage/SaveScheduler.h"
#include "storage/StorageError.h"

#include <QPromise>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// Helpers the library service's source files share; not for other users.
namespace vorn::library_detail {

inline QString errorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const StorageError& e) {
    return e.description();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

// Runs `work` through `run` (one of the scheduler's ways off the main thread) and hands its exception, if any, to
// `done` on the main thread.
inline void offMainThreadThrough(void (SaveScheduler::*run)(std::function<void()>, std::function<void()>),
                                 SaveScheduler& scheduler, std::function<void()> work,
                                 std::function<void(std::exception_ptr)> done) {
  auto error = std::make_shared<std::exception_ptr>();
  (scheduler.*run)(
      [work = std::move(work), error] {
        try {
          work();
        } catch (...) {
          *error = std::current_exception();
        }
      },
      [done = std::move(done), error] { done(*error); });
}

// Runs `work` off the main thread and hands its exception, if any, to `done` on the main thread.
inline void offMainThread(SaveScheduler& scheduler, std::function<void()> work,
                          std::function<void(std::exception_ptr)> done) {
  offMainThreadThrough(&SaveScheduler::runInBackground, scheduler, std::move(work), std::move(done));
}

// The same for a write of library.json, which its caller and the end of the process wait for: beside a project's
// saves, where no decode, develop or drawing queued on the other pools can take its place.
inline void saveOffMainThread(SaveScheduler& scheduler, std::function<void()> work,
                              std::function<void(std::exception_ptr)> done) {
  offMainThreadThrough(&SaveScheduler::runSaveInBackground, scheduler, std::move(work), std::move(done));
}

// The same for work with a value: `done` gets the value or the exception.
template <typename R>
void offMainThread(SaveScheduler& scheduler, std::function<R()> work,
                   std::function<void(std::optional<R>, std::exception_ptr)> done) {
  auto value = std::make_shared<std::optional<R>>();
  offMainThread(
      scheduler, [work = std::move(work), value] { value->emplace(work()); },
      [done = std::move(done), value](std::exception_ptr error) { done(std::move(*value), error); });
}

template <typename T>
std::shared_ptr<QPromise<T>> startedPromise() {
  auto promise = std::make_shared<QPromise<T>>();
  promise->start();
  return promise;
}

template <typename T>
void failPromise(const std::shared_ptr<QPromise<T>>& promise, const std::exception_ptr& error) {
  promise->setException(error);
  promise->finish();
}

template <typename T>
void fulfilPromise(const std::shared_ptr<QPromise<T>>& promise, T value) {
  promise->addResult(std::move(value));
  promise->finish();
}

}  // namespace vorn::library_detail
