#pragma once

#include "platform/WorkPools.h"

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <utility>

namespace vorn {

// Runs blocking file work on the pool of long runs while the main thread awaits it; its error comes back as it was
// thrown (QFuture would wrap a type it does not know). The cloud code's strips and move sizing use it, and the API
// client encodes long request bodies with it.
template <typename T, typename Work>
QCoro::Task<T> runOnPool(Work work) {
  struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
  };
  QFuture<Outcome> running = QtConcurrent::run(&workpools::longRuns(), [work = std::move(work)] {
    Outcome outcome;
    try {
      outcome.value = work();
    } catch (...) {
      outcome.error = std::current_exception();
    }
    return outcome;
  });
  Outcome outcome = co_await running;
  if (outcome.error) std::rethrow_exception(outcome.error);
  co_return std::move(*outcome.value);
}

}  // namespace vorn
