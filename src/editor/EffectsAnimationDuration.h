#pragma once

#include <algorithm>

namespace vorn {

// Duration in seconds of an interface animation with per-use factor `factor`, scaled by the hardware
// profile's effects intensity: never shorter than 0.05 s, and practically instant when effects are off.
inline double effectsAnimationDuration(double factor, double effectsIntensity) {
  if (effectsIntensity <= 0.001) return 0.0001;
  return std::max(factor * effectsIntensity, 0.05);
}

}  // namespace vorn
