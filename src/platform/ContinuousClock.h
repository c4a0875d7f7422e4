#pragma once

#include <chrono>

namespace vorn {

// The boot clock as a std::chrono clock: monotonic, and unlike steady_clock it keeps counting while
// the machine sleeps, so an age measured on it is time the user lived through.
struct ContinuousClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<ContinuousClock>;
  static constexpr bool is_steady = true;

  static time_point now() noexcept;
};

}  // namespace vorn
