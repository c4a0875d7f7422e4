#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <cstring>

namespace vorn::bench {

// The benchmark program's one application object, made on first use and never destroyed (Google Benchmark's main
// owns the process); `App` is QGuiApplication where images are decoded.
template <typename App = QCoreApplication>
App& benchApplication(const char* programName) {
  static char name[64] = {};
  static int argc = 1;
  static char* argv[] = {name, nullptr};
  static App* app = [programName] {
    std::strncpy(name, programName, sizeof name - 1);
    return new App(argc, argv);
  }();
  return *app;
}

// Runs the event loop until `done`, sleeping in it between events as the application's loop does: a loop that polls
// without waiting keeps a core busy and slows the decoding and network threads it is waiting for.
template <typename Done>
void spinUntil(Done done, int timeoutMs = 600'000) {
  const QDeadlineTimer deadline(timeoutMs);
  // Wakes the wait now and then so that the deadline is seen even when no event comes.
  QTimer tick;
  tick.start(100);
  while (!done() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Turns the event loop for `ms` milliseconds, sleeping in it between events as the application's loop does: a loop
// that wakes every half millisecond to look for events costs CPU of its own, which a probe would count as the
// editor's.
inline void turnFor(int ms) {
  bool over = false;
  QTimer end;
  end.setSingleShot(true);
  end.setTimerType(Qt::PreciseTimer);
  QObject::connect(&end, &QTimer::timeout, [&over] { over = true; });
  end.start(ms);
  while (!over) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

}  // namespace vorn::bench
