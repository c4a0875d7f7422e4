#pragma once

#include <qcoro/qcorotask.h>

#include <exception>

namespace vorn {

// How an awaited task ended: its failure, or none. The root state's flows await a task through `endOf` and then
// decide on the failure outside a catch handler, where co_await cannot stand.
struct TaskEnd {
  std::exception_ptr failure;
};

template <typename T>
QCoro::Task<TaskEnd> endOf(QCoro::Task<T> task) {
  try {
    co_await task;
  } catch (...) {
    co_return TaskEnd{std::current_exception()};
  }
  co_return TaskEnd{};
}

}  // namespace vorn
