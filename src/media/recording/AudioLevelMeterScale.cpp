/*
 * Maps decibels to meter positions and lets a peak hold fall over time.
 */
#include "media/recording/AudioLevelMeterScale.h"

#include <algorithm>
#include <cmath>

namespace vorn::AudioLevelMeterScale {

double normalized(float dbfs) {
  if (!std::isfinite(dbfs)) return 0.0;
  const double floor = kFloorDBFS;
  // For example, -12 dBFS gives (-12 + 48) / 48 = 0.75, which is kWarningFraction.
  return std::clamp((static_cast<double>(dbfs) - floor) / (kCeilingDBFS - floor), 0.0, 1.0);
}

float decayedPeakHold(float current, float newPeak, double elapsed, float rate) {
  if (!std::isfinite(newPeak)) return current;
  if (!std::isfinite(current) || newPeak >= current) return newPeak;
  const double fallen = static_cast<double>(current) - static_cast<double>(rate) * std::max(elapsed, 0.0);
  // From -10 at 20 dB/s, half a second reaches -20; a new peak of -15 stops the fall there.
  return std::max(newPeak, static_cast<float>(fallen));
}

}  // namespace vorn::AudioLevelMeterScale
