#pragma once

#include <array>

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

// The sRGB curve, signal to light and back, mirrored for negative values.
double srgbToLinear(double signal);
double srgbFromLinear(double light);

// The chromaticities of three RGB primaries, their white D65.
struct Primaries {
  double redX, redY, greenX, greenY, blueX, blueY;
};
inline constexpr Primaries kBt709Primaries{0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
inline constexpr Primaries kDisplayP3Primaries{0.680, 0.320, 0.265, 0.690, 0.150, 0.060};
inline constexpr Primaries kBt2020Primaries{0.708, 0.292, 0.170, 0.797, 0.131, 0.046};

// Linear RGB, one value a channel.
using Light = std::array<double, 3>;
using Matrix3 = std::array<std::array<double, 3>, 3>;
// Linear light in `from`'s primaries to linear light in `to`'s, computed from the chromaticities (through XYZ, the
// white the same), nothing cut.
Matrix3 primariesMatrix(const Primaries& from, const Primaries& to);
Light inPrimaries(const Light& light, const Primaries& from, const Primaries& to);

// How a movie codes its colours, as its tags say: its Y'CbCr matrix's luma weights of red and blue (BT.709's 0.2126
// and 0.0722, BT.2020's 0.2627 and 0.0593), its transfer, and its depth, its codes in the narrow range.
struct VideoCoding {
  enum class Transfer { pq, hlg, srgb };
  double kr = 0.2126;
  double kb = 0.0722;
  Transfer transfer = Transfer::srgb;
  int bits = 10;
};
inline constexpr VideoCoding kBt2020PqCoding{0.2627, 0.0593, VideoCoding::Transfer::pq, 10};
inline constexpr VideoCoding kBt2020HlgCoding{0.2627, 0.0593, VideoCoding::Transfer::hlg, 10};
// The light a pixel's Y, Cb and Cr codes show, in cd/m², in the movie's primaries: PQ's EOTF; HLG's inverse OETF and
// its OOTF on the 1000 cd/m² reference display (1000 · Ys^0.2 · E, Ys of BT.2020's weights); the sRGB curve with SDR
// white at HDR reference white.
Light shownLight(const std::array<int, 3>& codes, const VideoCoding& coding);
// The Y, Cb and Cr codes of `rgb`, signals (R', G', B' on 0 … 1) so.
std::array<int, 3> codesOf(const Light& rgb, const VideoCoding& coding);

}  // namespace vorn::test
