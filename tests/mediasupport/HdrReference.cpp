#include "mediasupport/HdrReference.h"

#include <algorithm>
#include <cmath>

namespace vorn::test {

namespace {
constexpr double kM1 = 2610.0 / 16384.0, kM2 = 2523.0 / 4096.0 * 128.0;
constexpr double kC1 = 3424.0 / 4096.0, kC2 = 2413.0 / 4096.0 * 32.0, kC3 = 2392.0 / 4096.0 * 32.0;
constexpr double kHlgA = 0.17883277, kHlgB = 0.28466892, kHlgC = 0.55991073;
}  // namespace

double pqEotf(double signal) {
  const double p = std::pow(std::clamp(signal, 0.0, 1.0), 1.0 / kM2);
  return 10000.0 * std::pow(std::max(p - kC1, 0.0) / (kC2 - kC3 * p), 1.0 / kM1);
}

double pqInverseEotf(double nits) {
  const double y = std::pow(std::clamp(nits / 10000.0, 0.0, 1.0), kM1);
  return std::pow((kC1 + kC2 * y) / (1 + kC3 * y), kM2);
}

double hlgInverseOetf(double signal) {
  return signal <= 0.5 ? signal * signal / 3.0 : (std::exp((signal - kHlgC) / kHlgA) + kHlgB) / 12.0;
}

double hlgOetf(double light) {
  return light <= 1.0 / 12.0 ? std::sqrt(3.0 * light) : kHlgA * std::log(12.0 * light - kHlgB) + kHlgC;
}

double sdrShoulder(double light, double peakNits) {
  constexpr double kEndSlope = 0.1;
  if (peakNits <= kReferenceWhiteNits) return std::min(light, 1.0);
  const double scale = pqInverseEotf(peakNits);
  const double e1 = pqInverseEotf(light * kReferenceWhiteNits) / scale;
  const double maxLum = pqInverseEotf(kReferenceWhiteNits) / scale;
  const double secant = (1 + 2 * kEndSlope) / 3;
  const double ks = (maxLum - secant) / (1 - secant);
  if (e1 <= ks) return light;
  if (e1 >= 1) return 1.0;
  const double t = (e1 - ks) / (1 - ks);
  const double e2 = (2 * t * t * t - 3 * t * t + 1) * ks + (t * t * t - 2 * t * t + t) * (1 - ks) +
                    (-2 * t * t * t + 3 * t * t) * maxLum + (t * t * t - t * t) * (1 - ks) * kEndSlope;
  return pqEotf(e2 * scale) / kReferenceWhiteNits;
}

int sdrLevelOfGrey(double nits, double peakNits) {
  const double light = sdrShoulder(nits / kReferenceWhiteNits, peakNits);
  return int(std::lround(255.0 * std::pow(std::clamp(light, 0.0, 1.0), 1 / 2.4)));
}

}  // namespace vorn::test
