#pragma once

#include <array>

namespace vorn {

// BT.2390's shoulder, which brings a picture's light from its content's peak down within the most an output shows:
// on the PQ scale normalised to the peak, light below a knee is kept and light above it follows a Hermite spline
// from the knee (slope 1) to the output's peak at the content's. BT.2390's own spline ends flat there, its curvature
// nought too, so in 8 bits everything from some 750 of a 1000 cd/m² picture's cd/m² up would be white; this one ends
// with a slope of a tenth, which keeps the light rising up to the peak (a 203 … 1000 cd/m² ramp taken to SDR has one
// twentieth of it at white) and lowers that knee from 88 to 66 cd/m². Its knee is placed as BT.2390's is (the
// published curve being the one of slope nought): where the shoulder's curvature comes to nought at the peak.
// VideoColorMapper takes HDR pictures to SDR with it (the output's peak HDR reference white), and PQ light past an
// HLG display's peak within it.
class LightShoulder {
 public:
  // Light is kept whole where it is: nothing to bring down.
  LightShoulder() = default;
  // For content whose light reaches `peakNits` on an output that shows up to `outputPeakNits` (both in cd/m²); light
  // is kept, and cut at the output's peak, where the content's is no brighter.
  LightShoulder(double peakNits, double outputPeakNits);

  // Light relative to HDR reference white (1 = 203 cd/m²), of the brightest of a pixel's channels, on the same scale.
  float operator()(float light) const;
  // Light up to here is kept as it is.
  float knee() const { return m_knee; }

 private:
  static constexpr int kSteps = 4096;
  float m_knee = 1e30f;
  float m_peak = 1e30f;
  float m_outputPeak = 1e30f;
  // Light from the knee to the content's peak, in kSteps even steps.
  std::array<float, kSteps + 1> m_values{};
};

}  // namespace vorn
