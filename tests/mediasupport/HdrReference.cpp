/*
 * Computes HDR and SDR transfer curves, the tone curve between them, changes of primaries and the
 * conversion between Y'CbCr codes and light, in plain double arithmetic. shownLight undoes the
 * matrix and then applies one of the transfer curves, while codesOf applies the matrix alone and
 * expects signals already coded by a curve. The tone curve works on the PQ scale and so goes
 * through both PQ functions. Nothing here keeps state.
 */
#include "mediasupport/HdrReference.h"

#include <algorithm>
#include <cmath>

namespace vorn::test {

namespace {
constexpr double kM1 = 2610.0 / 16384.0, kM2 = 2523.0 / 4096.0 * 128.0;
// kC1 equals kC3 - kC2 + 1, so a signal of 1 gives a quotient of exactly 1 and thus 10000 cd/m².
constexpr double kC1 = 3424.0 / 4096.0, kC2 = 2413.0 / 4096.0 * 32.0, kC3 = 2392.0 / 4096.0 * 32.0;
constexpr double kHlgA = 0.17883277, kHlgB = 0.28466892, kHlgC = 0.55991073;
}  // namespace

double pqEotf(double signal) {
  const double p = std::pow(std::clamp(signal, 0.0, 1.0), 1.0 / kM2);
  // Without the max, a signal near 0 would raise a negative number to a fractional power and give
  // NaN.
  return 10000.0 * std::pow(std::max(p - kC1, 0.0) / (kC2 - kC3 * p), 1.0 / kM1);
}

double pqInverseEotf(double nits) {
  const double y = std::pow(std::clamp(nits / 10000.0, 0.0, 1.0), kM1);
  return std::pow((kC1 + kC2 * y) / (1 + kC3 * y), kM2);
}

double hlgInverseOetf(double signal) {
  // The branches meet at a signal of 0.5, where both give 1/12, the light at which hlgOetf changes
  // branch.
  return signal <= 0.5 ? signal * signal / 3.0 : (std::exp((signal - kHlgC) / kHlgA) + kHlgB) / 12.0;
}

double hlgOetf(double light) {
  return light <= 1.0 / 12.0 ? std::sqrt(3.0 * light) : kHlgA * std::log(12.0 * light - kHlgB) + kHlgC;
}

double sdrShoulder(double light, double peakNits) {
  constexpr double kEndSlope = 0.1;
  // Content no brighter than reference white needs no shoulder and is only cut at white.
  if (peakNits <= kReferenceWhiteNits) return std::min(light, 1.0);
  const double scale = pqInverseEotf(peakNits);
  const double e1 = pqInverseEotf(light * kReferenceWhiteNits) / scale;
  const double maxLum = pqInverseEotf(kReferenceWhiteNits) / scale;
  // The mean slope from knee to peak that leaves the spline without curvature at its end. Solving
  // maxLum - ks = secant * (1 - ks) gives the knee: for a peak of 1000, maxLum is about 0.77 and
  // ks about 0.62.
  const double secant = (1 + 2 * kEndSlope) / 3;
  const double ks = (maxLum - secant) / (1 - secant);
  if (e1 <= ks) return light;
  // Light beyond the peak is white; the spline holds only for t from 0 to 1.
  if (e1 >= 1) return 1.0;
  const double t = (e1 - ks) / (1 - ks);
  // The slopes are multiplied by 1 - ks because t runs over that width. At t = 0 this gives ks,
  // joining the untouched part, and at t = 1 maxLum, which is SDR white.
  const double e2 = (2 * t * t * t - 3 * t * t + 1) * ks + (t * t * t - 2 * t * t + t) * (1 - ks) +
                    (-2 * t * t * t + 3 * t * t) * maxLum + (t * t * t - t * t) * (1 - ks) * kEndSlope;
  return pqEotf(e2 * scale) / kReferenceWhiteNits;
}

int sdrLevelOfGrey(double nits, double peakNits) {
  const double light = sdrShoulder(nits / kReferenceWhiteNits, peakNits);
  // For example, 20.3 nits under a peak of 1000 lies below the knee, stays at 0.1 and gives level
  // 98.
  return int(std::lround(255.0 * std::pow(std::clamp(light, 0.0, 1.0), 1 / 2.4)));
}

double srgbToLinear(double signal) {
  const double size = std::abs(signal);
  return std::copysign(size <= 0.04045 ? size / 12.92 : std::pow((size + 0.055) / 1.055, 2.4), signal);
}

double srgbFromLinear(double light) {
  const double size = std::abs(light);
  return std::copysign(size <= 0.0031308 ? 12.92 * size : 1.055 * std::pow(size, 1 / 2.4) - 0.055, light);
}

namespace {

// The adjugate divided by the determinant, which must not be zero: the three primaries may not lie
// on one line.
Matrix3 inverse3(const Matrix3& m) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[2][1] * m[1][2]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  Matrix3 r{};
  r[0][0] = (m[1][1] * m[2][2] - m[2][1] * m[1][2]) / det;
  r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
  r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
  r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
  r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
  r[1][2] = (m[1][0] * m[0][2] - m[0][0] * m[1][2]) / det;
  r[2][0] = (m[1][0] * m[2][1] - m[2][0] * m[1][1]) / det;
  r[2][1] = (m[2][0] * m[0][1] - m[0][0] * m[2][1]) / det;
  r[2][2] = (m[0][0] * m[1][1] - m[1][0] * m[0][1]) / det;
  return r;
}

// Linear RGB in these primaries to XYZ, the white D65 at Y = 1.
Matrix3 toXyz(const Primaries& p) {
  const auto column = [](double x, double y) { return std::array<double, 3>{x / y, 1, (1 - x - y) / y}; };
  const auto r = column(p.redX, p.redY), g = column(p.greenX, p.greenY), b = column(p.blueX, p.blueY);
  const auto w = column(0.3127, 0.3290);
  const Matrix3 m{{{r[0], g[0], b[0]}, {r[1], g[1], b[1]}, {r[2], g[2], b[2]}}};
  const Matrix3 inv = inverse3(m);
  Matrix3 scaled{};
  for (int j = 0; j < 3; ++j) {
    // Scales each primary so that RGB (1, 1, 1) adds up to the white point.
    const double s = inv[j][0] * w[0] + inv[j][1] * w[1] + inv[j][2] * w[2];
    for (int i = 0; i < 3; ++i) scaled[i][j] = m[i][j] * s;
  }
  return scaled;
}

}  // namespace

Matrix3 primariesMatrix(const Primaries& from, const Primaries& to) {
  const Matrix3 in = toXyz(from);
  // Both spaces map (1, 1, 1) to the same white, so greys keep their values and each row of the
  // product sums to 1.
  const Matrix3 out = inverse3(toXyz(to));
  Matrix3 m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) m[i][j] += out[i][k] * in[k][j];
  return m;
}

Light inPrimaries(const Light& light, const Primaries& from, const Primaries& to) {
  const Matrix3 m = primariesMatrix(from, to);
  Light out{};
  for (int i = 0; i < 3; ++i) out[i] = m[i][0] * light[0] + m[i][1] * light[1] + m[i][2] * light[2];
  return out;
}

Light shownLight(const std::array<int, 3>& codes, const VideoCoding& coding) {
  // Scales the 8-bit code levels to the depth, which must be at least 8. At 10 bits it is 4, so
  // black is 64, white 940 and neutral chroma 512.
  const double step = double(1 << (coding.bits - 8));
  const double luma = (codes[0] - 16 * step) / (219 * step);
  const double cb = (codes[1] - 128 * step) / (224 * step), cr = (codes[2] - 128 * step) / (224 * step);
  const double kg = 1 - coding.kr - coding.kb;
  const double red = luma + 2 * (1 - coding.kr) * cr, blue = luma + 2 * (1 - coding.kb) * cb;
  // Green has no code of its own; it is what remains of luma once red and blue are taken out.
  const Light rgb{red, (luma - coding.kr * red - coding.kb * blue) / kg, blue};
  Light light{};
  for (int c = 0; c < 3; ++c) {
    const double signal = std::clamp(rgb[std::size_t(c)], 0.0, 1.0);
    switch (coding.transfer) {
      case VideoCoding::Transfer::pq:
        light[std::size_t(c)] = pqEotf(signal);
        break;
      case VideoCoding::Transfer::hlg:
        light[std::size_t(c)] = hlgInverseOetf(signal);
        break;
      case VideoCoding::Transfer::srgb:
        light[std::size_t(c)] = srgbToLinear(signal) * kReferenceWhiteNits;
        break;
    }
  }
  // A second pass, because the gain depends on all three channels. The power is 0.2 since the
  // channel itself supplies the remaining factor: full white comes to about 1000 cd/m².
  if (coding.transfer == VideoCoding::Transfer::hlg) {
    const double ys = 0.2627 * light[0] + 0.6780 * light[1] + 0.0593 * light[2];
    const double gain = ys > 0 ? 1000.0 * std::pow(ys, 0.2) : 0.0;
    for (double& channel : light) channel *= gain;
  }
  return light;
}

std::array<int, 3> codesOf(const Light& rgb, const VideoCoding& coding) {
  const double step = double(1 << (coding.bits - 8));
  const double luma = coding.kr * rgb[0] + (1 - coding.kr - coding.kb) * rgb[1] + coding.kb * rgb[2];
  const double cb = (rgb[2] - luma) / (2 * (1 - coding.kb)), cr = (rgb[0] - luma) / (2 * (1 - coding.kr));
  // Nothing is clamped, so signals outside 0 to 1 give codes outside the narrow range. Pure red at
  // 10 bits has a Cr of (128 + 112) * 4 = 960.
  return {int(std::lround((16 + 219 * luma) * step)), int(std::lround((128 + 224 * cb) * step)),
          int(std::lround((128 + 224 * cr) * step))};
}

}  // namespace vorn::test
