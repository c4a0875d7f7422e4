#pragma once

#include <QObject>

#include <functional>

namespace vorn {

// The clocks behind canvas camera motion: wall-clock seconds for frame timing and pan velocity, the
// monotonic clock for the pan-settle deadline, and a way to run a task on the main thread after a delay.
// The system clock uses a precise single-shot timer; tests install a fake that they advance by hand.
struct CanvasMotionClock {
  std::function<double()> wallSeconds;
  std::function<double()> monotonicSeconds;
  // Runs `task` on the main thread after `delaySeconds`, unless `context` is destroyed first.
  std::function<void(double delaySeconds, QObject* context, std::function<void()> task)> schedule;

  static CanvasMotionClock system();
};

}  // namespace vorn
