/*
 * Builds the real clocks and the timer-based scheduler for canvas motion; the two clocks may count
 * from different origins, so their readings must not be compared with each other.
 */
#include "editor/CanvasMotionClock.h"

#include <QTimer>

#include <chrono>
#include <cmath>

namespace vorn {

CanvasMotionClock CanvasMotionClock::system() {
  CanvasMotionClock clock;
  clock.wallSeconds = [] {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  };
  clock.monotonicSeconds = [] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  };
  // A delay of 0.0101 s becomes 11 ms, and zero or less waits only for the event loop.
  clock.schedule = [](double delaySeconds, QObject* context, std::function<void()> task) {
    // Rounded up: a wake before the deadline would only sleep again.
    const int ms = delaySeconds > 0 ? static_cast<int>(std::ceil(delaySeconds * 1000.0)) : 0;
    QTimer::singleShot(ms, Qt::PreciseTimer, context, std::move(task));
  };
  return clock;
}

}  // namespace vorn
