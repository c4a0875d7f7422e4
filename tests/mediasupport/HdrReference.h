#pragma once

namespace vorn::test {

// The published HDR curves, computed here as the standards write them: the independent reference of the HDR
// tests. Light in cd/m² unless said otherwise.

// SMPTE ST 2084 (BT.2100 PQ): signal to cd/m², and back (both clamped to the curve's range).
double pqEotf(double signal);
double pqInverseEotf(double nits);
// ARIB STD-B67 (BT.2100 HLG): signal to scene light (0 … 1), and back.
double hlgInverseOetf(double signal);
double hlgOetf(double light);

// HDR reference white (BT.2408), the level SDR white stands for.
inline constexpr double kReferenceWhiteNits = 203.0;

// BT.2390's shoulder for an SDR display, light relative to HDR reference white in and SDR light (1 = white) out: on
// the PQ scale normalised to the content's peak, light below the knee KS is kept and light above it follows a
// Hermite spline from the knee (slope 1) to SDR white at the peak. The published spline ends flat there; the
// editor's ends with a slope of a tenth so that light keeps rising to the peak in 8 bits, its knee placed by
// BT.2390's own rule (no curvature at the peak), which for slope 0 is the published KS = 1.5 · maxLum − 0.5.
double sdrShoulder(double light, double peakNits);

// The 8-bit SDR level a grey of `nits` shows at: the shoulder for `peakNits`, then BT.1886's gamma 2.4.
int sdrLevelOfGrey(double nits, double peakNits);

}  // namespace vorn::test
