/*
 * Dims highlights the output cannot show: light up to a knee passes unchanged, and above it a
 * curve eases to the output's peak. The constructor samples that curve, shaped in PQ, into a table
 * evenly spaced in light, which the call operator interpolates.
 */
#include "platform/media/LightShoulder.h"

#include "platform/media/VideoColorMapper.h"

#include <algorithm>
#include <cstddef>

namespace vorn {

namespace {

constexpr double kWhiteNits = 203.0;
// The slope the shoulder ends with at the content's peak, on BT.2390's normalised PQ scale.
constexpr double kShoulderEndSlope = 0.1;

}  // namespace

LightShoulder::LightShoulder(double peakNits, double outputPeakNits) {
  m_outputPeak = static_cast<float>(outputPeakNits / kWhiteNits);
  if (!(peakNits > outputPeakNits)) {
    // Content no brighter than the output needs no shoulder.
    m_knee = m_outputPeak;
    // Equal knee and peak make the call operator a plain cut at the output's peak, returning
    // before its division and the unfilled table.
    m_peak = m_outputPeak;
    return;
  }
  const auto toPq = [](double nits) { return VideoColorMapper::nitsToPq(nits); };
  const auto toNits = [](double signal) { return VideoColorMapper::pqToNits(signal); };
  const double scale = toPq(peakNits);
  const double top = toPq(outputPeakNits) / scale;
  // With slope 1 at the knee, this average slope (0.4) brings the cubic's curvature to zero at the
  // peak, so it never bends back. A top of 0.7 gives a knee of 0.5.
  const double secant = (1 + 2 * kShoulderEndSlope) / 3;
  const double knee = (top - secant) / (1 - secant);
  m_knee = static_cast<float>(toNits(knee * scale) / kWhiteNits);
  m_peak = static_cast<float>(peakNits / kWhiteNits);
  for (int i = 0; i <= kSteps; ++i) {
    const double light = m_knee + (m_peak - m_knee) * double(i) / kSteps;
    const double t = std::clamp((toPq(light * kWhiteNits) / scale - knee) / (1 - knee), 0.0, 1.0);
    const double t2 = t * t, t3 = t2 * t;
    const double shaped = (2 * t3 - 3 * t2 + 1) * knee + (t3 - 2 * t2 + t) * (1 - knee) + (-2 * t3 + 3 * t2) * top +
                          (t3 - t2) * (1 - knee) * kShoulderEndSlope;
    m_values[static_cast<std::size_t>(i)] = static_cast<float>(toNits(shaped * scale) / kWhiteNits);
  }
}

float LightShoulder::operator()(float light) const {
  if (light <= m_knee) return light;
  if (light >= m_peak) return m_outputPeak;
  const float at = (light - m_knee) / (m_peak - m_knee) * kSteps;
  // Rounding just below the peak can give kSteps itself; the cap keeps i + 1 on the last entry.
  const int step = std::min(static_cast<int>(at), kSteps - 1);
  const float share = at - float(step);
  const auto i = static_cast<std::size_t>(step);
  return m_values[i] + (m_values[i + 1] - m_values[i]) * share;
}

}  // namespace vorn
