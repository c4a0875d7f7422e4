#pragma once

#include <sys/resource.h>

namespace vorn::bench {

// CPU seconds every thread of the process has used so far. On a busy machine the wall time of work done
// side by side tells more about the neighbours than about the work; this counter does not.
inline double processCpuSeconds(int who = RUSAGE_SELF) {
  rusage usage{};
  getrusage(who, &usage);
  const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The same with the child processes that have ended and been waited for: a benchmark whose floor is another program
// counts that program's CPU time beside its own.
inline double processAndChildrenCpuSeconds() { return processCpuSeconds() + processCpuSeconds(RUSAGE_CHILDREN); }

}  // namespace vorn::bench
