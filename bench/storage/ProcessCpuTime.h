#pragma once

#include <sys/resource.h>

namespace vorn::bench {

// CPU seconds every thread of the process has used so far. On a busy machine the wall time of work done
// side by side tells more about the neighbours than about the work; this counter does not.
inline double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace vorn::bench
