#pragma once

#include <functional>
#include <memory>

namespace vorn {

// A pending countdown; destroying it cancels the countdown, after which its callback never runs.
class DismissalCountdown {
 public:
  virtual ~DismissalCountdown() = default;
};

// Starts the application's countdowns (notification dismissal, the connectivity debounce, the quit
// flow's polls and deadline). The application's scheduler counts on the boot
// clock so time spent asleep counts; tests drive a fake one by hand.
class DismissalScheduler {
 public:
  virtual ~DismissalScheduler() = default;
  // `fire` runs once on the main thread after `seconds` unless the returned countdown is destroyed.
  virtual std::unique_ptr<DismissalCountdown> schedule(double seconds, std::function<void()> fire) = 0;
};

// The scheduler of the running application, on the platform's boot-clock timer.
std::unique_ptr<DismissalScheduler> makeBootClockDismissalScheduler();

}  // namespace vorn
