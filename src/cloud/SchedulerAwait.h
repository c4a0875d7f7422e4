#pragma once

#include "platform/AwaitLatch.h"
#include "storage/SaveScheduler.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vorn {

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
