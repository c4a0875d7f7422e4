#pragma once

#include <ctime>

namespace vorn::test {

// The processor time the calling thread has used, in milliseconds. For comparing two spans of one thread's work:
// unlike the wall clock, time the thread spent waiting for a core on a busy machine is not counted, so a ratio of
// two such spans holds however loaded the machine is.
class ThreadCpuClock {
 public:
  ThreadCpuClock() { restart(); }

  void restart() { m_start = now(); }
  [[nodiscard]] double elapsed() const { return now() - m_start; }

 private:
  static double now() {
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) * 1000.0 + static_cast<double>(time.tv_nsec) / 1'000'000.0;
  }

  double m_start = 0;
};

}  // namespace vorn::test
