/*
 * Decides which thread counts as the main one, and ends the process when an assertion is reached
 * on another.
 */
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace vorn {

bool isMainThread() {
  if (auto* app = QCoreApplication::instance()) return QThread::currentThread() == app->thread();
  // Set once, by the first call made without an application object.
  static QThread* const firstAsker = QThread::currentThread();
  return QThread::currentThread() == firstAsker;
}

void assertMainThread(const std::source_location& where) {
  if (isMainThread()) return;
  std::fprintf(stderr, "main-thread confinement violated in %s (%s:%u)\n", where.function_name(), where.file_name(),
               static_cast<unsigned>(where.line()));
  std::abort();
}

}  // namespace vorn
