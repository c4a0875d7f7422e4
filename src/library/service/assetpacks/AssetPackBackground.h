#pragma once

#include "platform/WorkPools.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

namespace vorn::asset_pack_detail {

// Runs blocking work on the pool of long runs; the future carries the work's own exception (QtConcurrent would wrap
// it). The starter pack's digest, extraction and file copies go through here and are awaited on the main thread.
template <typename T>
QFuture<T> inBackground(std::function<T()> work) {
  auto promise = std::make_shared<QPromise<T>>();
  promise->start();
  QFuture<T> future = promise->future();
  workpools::longRuns().start([promise, work = std::move(work)] {
    try {
      if constexpr (std::is_void_v<T>) {
        work();
      } else {
        promise->addResult(work());
      }
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
  });
  return future;
}

}  // namespace vorn::asset_pack_detail
