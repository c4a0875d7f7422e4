#pragma once

#include <QElapsedTimer>

#include <algorithm>
#include <vector>

namespace vorn::bench {

// Milliseconds since `timer` started, to the nanosecond the timer gives.
inline double elapsedMilliseconds(const QElapsedTimer& timer) {
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// The middle of `samples` (of an even count, the upper of the two middle ones); 0 when there are none. A run's
// median, reported beside Google Benchmark's mean, is not moved by the few runs a busy machine slows down.
inline double medianOf(std::vector<double> samples) {
  if (samples.empty()) return 0;
  std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
  return samples[samples.size() / 2];
}

}  // namespace vorn::bench
