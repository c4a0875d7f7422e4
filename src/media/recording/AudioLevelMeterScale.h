#pragma once

#include <array>

namespace vorn {

// The decibel scale of the level meters: the preferences meter places bars and ticks with it, the recorder
// deck uses the same -48 to 0 dBFS range.
namespace AudioLevelMeterScale {

inline constexpr float kFloorDBFS = -48.0f;
inline constexpr float kCeilingDBFS = 0.0f;
inline constexpr float kWarningDBFS = -12.0f;
inline constexpr float kHotDBFS = -6.0f;
inline constexpr std::array<float, 5> kTickDBFS = {-48.0f, -36.0f, -24.0f, -12.0f, 0.0f};
inline constexpr double kWarningFraction = 0.75;
inline constexpr double kHotFraction = 0.875;

// Where a dBFS value sits on the meter, 0 (floor) to 1 (ceiling); 0 for an infinite or NaN value.
double normalized(float dbfs);

// One step of a falling peak hold: a higher or equal peak is taken at once; otherwise the hold falls by
// `rate` dB per second of `elapsed` (a negative time counts as none) but not below the peak.
float decayedPeakHold(float current, float newPeak, double elapsed, float rate);

}  // namespace AudioLevelMeterScale

}  // namespace vorn
