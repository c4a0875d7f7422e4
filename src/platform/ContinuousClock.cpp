/*
 * Reads the boot clock, or the monotonic clock if that fails, and joins seconds and nanoseconds
 * into one time_point.
 */
#include "platform/ContinuousClock.h"

#include <time.h>

namespace vorn {

ContinuousClock::time_point ContinuousClock::now() noexcept {
  timespec reading = {};
  if (::clock_gettime(CLOCK_BOOTTIME, &reading) != 0) ::clock_gettime(CLOCK_MONOTONIC, &reading);
  return time_point(std::chrono::seconds(reading.tv_sec) + std::chrono::nanoseconds(reading.tv_nsec));
}

}  // namespace vorn
