#include "platform/ContinuousClock.h"

#include <time.h>

namespace vorn {

ContinuousClock::time_point ContinuousClock::now() noexcept {
  timespec spec = {};
  if (::clock_gettime(CLOCK_BOOTTIME, &spec) != 0) ::clock_gettime(CLOCK_MONOTONIC, &spec);
  return time_point(std::chrono::seconds(spec.tv_sec) + std::chrono::nanoseconds(spec.tv_nsec));
}

}  // namespace vorn
