/*
 * Turns colour settings into per-pixel arithmetic that is attached to an image as an operation.
 * Each filter first checks whether its parameters change nothing and then hands back its input;
 * otherwise it works out its coefficients once, captures them by value in a lambda and passes that
 * to applyingPixelOperation. The lambda receives spans of four floats per pixel and rewrites them
 * in place. Arithmetic that is linear in the colour, without bias, runs on premultiplied values;
 * the rest asks for straight ones. White balance takes a longer path: temperature and tint become
 * a chromaticity, then an RGB white, then three gains used as a diagonal matrix.
 */
#include "render/filters/ColorFilters.h"

#include "platform/image/PixelLoops.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace vorn {

namespace {

// Rec. 709 weights. They add up to 1, so a grey pixel's luma equals its channel value and a change
// of saturation leaves it alone.
constexpr float kLumaR = 0.2126f, kLumaG = 0.7152f, kLumaB = 0.0722f;

// For arithmetic that adds constants, takes powers or mixes alpha into colour, which would give
// other results on premultiplied values. Pass `keepsAlpha` as true only when `apply` leaves the
// fourth float of each pixel as it found it.
PixelOperation straightOperation(const char* name, std::function<void(const PixelSpan&)> apply,
                                 bool keepsAlpha = false) {
  return PixelOperation{QString::fromLatin1(name), PixelOperation::AlphaMode::unpremultiplied, std::move(apply),
                        keepsAlpha};
}

// For arithmetic where scaling the input by alpha scales the output by the same alpha, so that no
// division by alpha is needed first.
PixelOperation premultipliedOperation(const char* name, std::function<void(const PixelSpan&)> apply,
                                      bool keepsAlpha = false) {
  return PixelOperation{QString::fromLatin1(name), PixelOperation::AlphaMode::premultiplied, std::move(apply),
                        keepsAlpha};
}

// A 3 × 3 matrix on the colour channels only; linear, so it runs on premultiplied pixels.
Image colorOnlyMatrix(const Image& image, const char* name, const std::array<float, 9>& m) {
  // `m` is row by row: m[0] to m[2] make the new red. Alpha is never written, hence the true
  // passed for keepsAlpha at the end.
  return image.applyingPixelOperation(premultipliedOperation(
      name,
      [m](const PixelSpan& span) {
        float* p = span.rgba;
        for (int i = 0; i < span.count; ++i, p += 4) {
          // All three are read before the first write, since the pixel is overwritten in place and
          // green and blue still need the old red.
          const float r = p[0], g = p[1], b = p[2];
          p[0] = m[0] * r + m[1] * g + m[2] * b;
          p[1] = m[3] * r + m[4] * g + m[5] * b;
          p[2] = m[6] * r + m[7] * g + m[8] * b;
        }
      },
      true));
}

// CIE 1931 chromaticity of a white point on the Planckian locus, shifted off it by the tint.
void whitePointXY(double temperature, double tint, double& x, double& y) {
  // The fits below hold only inside this range, and the clamp also keeps the divisions by t away
  // from zero. A temperature that is not finite counts as 6500 K.
  const double t = std::clamp(std::isfinite(temperature) ? temperature : 6500.0, 1667.0, 25000.0);
  const double t2 = t * t, t3 = t2 * t;
  // Cubic in 1/t, in two pieces that meet at 4000 K; y then follows from x with three pieces. For
  // 6500 K this gives x ≈ 0.3135 and y ≈ 0.3237.
  x = t <= 4000 ? -0.2661239e9 / t3 - 0.2343589e6 / t2 + 0.8776956e3 / t + 0.179910
                : -3.0258469e9 / t3 + 2.1070379e6 / t2 + 0.2226347e3 / t + 0.240390;
  const double x2 = x * x, x3 = x2 * x;
  if (t <= 2222) {
    y = -1.1063814 * x3 - 1.34811020 * x2 + 2.18555832 * x - 0.20219683;
  } else if (t <= 4000) {
    y = -0.9549476 * x3 - 1.37418593 * x2 + 2.09137015 * x - 0.16748867;
  } else {
    y = 3.0817580 * x3 - 5.87338670 * x2 + 3.75112997 * x - 0.37001483;
  }
  // Off the locus through the CIE 1960 uv plane: +v is the green side.
  const double shift = std::isfinite(tint) ? std::clamp(tint, -1000.0, 1000.0) / 3000.0 : 0.0;
  // The shared denominator of the step from (x, y) to (u, v); `e` below is its counterpart for the
  // way back. Without a shift the two steps cancel and x and y return unchanged.
  const double d = -2 * x + 12 * y + 3;
  const double u = 4 * x / d;
  const double v = 6 * y / d + shift * 0.5;
  const double e = 2 * u - 8 * v + 4;
  x = 3 * u / e;
  y = 2 * v / e;
}

std::array<double, 3> whiteRGB(double temperature, double tint) {
  double x = 0, y = 0;
  whitePointXY(temperature, tint, x, y);
  // The chromaticity as XYZ with Y set to 1, so that two whites differ in colour and not in
  // luminance.
  const double X = x / y, Y = 1, Z = (1 - x - y) / y;
  // XYZ to linear RGB with the sRGB primaries. A channel can fall below zero for very warm whites:
  // at 1667 K and no tint, blue is about -0.04.
  return {3.2406 * X - 1.5372 * Y - 0.4986 * Z, -0.9689 * X + 1.8758 * Y + 0.0415 * Z,
          0.0557 * X - 0.2040 * Y + 1.0570 * Z};
}

#if defined(__x86_64__) && defined(__GNUC__)
// The colour controls of pixels [0, n) with n the even part of `count`, two pixels a register: each lane's
// operations are those of the one-pixel loop in colorControls(), in the same order and without fused multiply-adds,
// so that the pixels are the same bit for bit. Returns n.
__attribute__((target("avx2"))) int colorControlsAvx2(float* p, int count, float saturation, float brightness,
                                                      float contrast) {
  // The zero weight keeps alpha out of the luma sum.
  const __m256 weights = _mm256_setr_ps(kLumaR, kLumaG, kLumaB, 0, kLumaR, kLumaG, kLumaB, 0);
  const __m256 sat = _mm256_set1_ps(saturation), bright = _mm256_set1_ps(brightness);
  const __m256 con = _mm256_set1_ps(contrast), half = _mm256_set1_ps(0.5f);
  int i = 0;
  // An odd last pixel is left to the caller, which goes on from the returned index.
  for (; i + 2 <= count; i += 2) {
    float* at = p + std::size_t(i) * 4;
    const __m256 v = _mm256_loadu_ps(at);
    const __m256 m = _mm256_mul_ps(v, weights);
    // (r·kR + g·kG) + b·kB in every lane of its pixel.
    const __m256 luma = _mm256_add_ps(_mm256_add_ps(_mm256_permute_ps(m, 0x00), _mm256_permute_ps(m, 0x55)),
                                      _mm256_permute_ps(m, 0xAA));
    // Keep the order of operations equal to that of the one-pixel loop; regrouping the sums would
    // round differently, and the result would depend on the processor.
    const __m256 spread = _mm256_add_ps(_mm256_add_ps(luma, _mm256_mul_ps(_mm256_sub_ps(v, luma), sat)), bright);
    const __m256 out = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(spread, half), con), half);
    _mm256_storeu_ps(at, _mm256_blend_ps(out, v, 0x88));  // alpha as it was
  }
  return i;
}
#endif

}  // namespace

// The other rows keep their identity defaults, which is what lets colorMatrix() take its cheaper
// premultiplied path.
ColorMatrix ColorMatrix::alphaScale(float factor) {
  ColorMatrix m;
  m.alpha = {0, 0, 0, factor};
  return m;
}

// Exact comparison of all twenty coefficients: a value that is merely close to the identity still
// counts as a change.
bool ColorMatrix::isIdentity() const { return *this == ColorMatrix{}; }

Image ColorFilters::colorMatrix(const Image& image, const ColorMatrix& m) {
  if (m.isIdentity()) return image;
  const ColorMatrix identity;
  // The bias must be zero in its alpha entry too, and alpha must not depend on colour; otherwise a
  // plain scale would not be the same operation.
  if (m.red == identity.red && m.green == identity.green && m.blue == identity.blue && m.bias == identity.bias &&
      m.alpha[0] == 0 && m.alpha[1] == 0 && m.alpha[2] == 0) {
    // Only alpha scales: the premultiplied colour scales with it.
    const float s = m.alpha[3];
    // Scaling all four floats leaves the straight colour as it was. Straight red 0.8 at alpha 0.5
    // is stored as 0.4; with s = 0.5 it becomes 0.2 at alpha 0.25, still 0.8 once divided.
    return image.applyingPixelOperation(premultipliedOperation("colorMatrix.alpha", [s](const PixelSpan& span) {
      pixelloops::scale(span.rgba, std::size_t(span.count) * 4, s);
    }));
  }
  return image.applyingPixelOperation(straightOperation("colorMatrix", [m](const PixelSpan& span) {
    float* p = span.rgba;
    for (int i = 0; i < span.count; ++i, p += 4) {
      // Copies of the old values, because every output row may read all four while the pixel is
      // being overwritten.
      const float r = p[0], g = p[1], b = p[2], a = p[3];
      p[0] = m.red[0] * r + m.red[1] * g + m.red[2] * b + m.red[3] * a + m.bias[0];
      p[1] = m.green[0] * r + m.green[1] * g + m.green[2] * b + m.green[3] * a + m.bias[1];
      p[2] = m.blue[0] * r + m.blue[1] * g + m.blue[2] * b + m.blue[3] * a + m.bias[2];
      p[3] = m.alpha[0] * r + m.alpha[1] * g + m.alpha[2] * b + m.alpha[3] * a + m.bias[3];
    }
  }));
}

Image ColorFilters::colorControls(const Image& image, float saturation, float brightness, float contrast) {
  if (saturation == 1 && brightness == 0 && contrast == 1) return image;
  return image.applyingPixelOperation(straightOperation(
      "colorControls",
      [saturation, brightness, contrast](const PixelSpan& span) {
        // A pixel's four channels in one register, each worked out as the single channel would be; alpha is put
        // back as it was. Two pixels at a time in AVX2 registers where there are, with the same operations.
        typedef float Channels __attribute__((vector_size(16)));
        int done = 0;
#if defined(__x86_64__) && defined(__GNUC__)
        // The processor is asked once, on the first span, and the answer is kept for later ones.
        static const bool avx2 = __builtin_cpu_supports("avx2");
        if (avx2) done = colorControlsAvx2(span.rgba, span.count, saturation, brightness, contrast);
#endif
        float* p = span.rgba + std::size_t(done) * 4;
        // Takes the pixels the AVX2 loop left over, at most one, or the whole span where that loop
        // did not run.
        for (int i = done; i < span.count; ++i, p += 4) {
          const float luma = kLumaR * p[0] + kLumaG * p[1] + kLumaB * p[2];
          const float alpha = p[3];
          Channels v;
          std::memcpy(&v, p, sizeof v);
          // Nothing is clamped here. Pixel (0.8, 0.4, 0.2) has luma 0.4706; with saturation 0,
          // brightness 0.1 and contrast 2 each colour channel becomes (0.5706 - 0.5) · 2 + 0.5 =
          // 0.6412. The fourth lane goes through the same sum, which is why alpha is saved before
          // and restored after.
          v = ((luma + (v - luma) * saturation + brightness) - 0.5f) * contrast + 0.5f;
          std::memcpy(p, &v, sizeof v);
          p[3] = alpha;
        }
      },
      true));
}

Image ColorFilters::hueAdjust(const Image& image, float radians) {
  if (radians == 0 || !std::isfinite(radians)) return image;
  // Rodrigues' rotation about the unit grey axis.
  const float c = std::cos(radians), s = std::sin(radians);
  // Each row of the matrix adds up to c + 3k = 1, which keeps greys in place. At 120° c = -0.5 and
  // k = q = 0.5, so the entries become 0 or 1 and the channels change places: red takes blue,
  // green takes red, blue takes green.
  const float k = (1 - c) / 3, q = s / std::sqrt(3.0f);
  return colorOnlyMatrix(image, "hueAdjust", {c + k, k - q, k + q, k + q, c + k, k - q, k - q, k + q, c + k});
}

std::array<double, 3> ColorFilters::whiteBalanceGains(double neutralTemperature, double neutralTint,
                                                      double targetTemperature, double targetTint) {
  const std::array<double, 3> from = whiteRGB(neutralTemperature, neutralTint);
  const std::array<double, 3> to = whiteRGB(targetTemperature, targetTint);
  std::array<double, 3> gains{1, 1, 1};
  for (int c = 0; c < 3; ++c) {
    gains[c] = from[c] / to[c];
    // One unusable ratio drops all three gains, since balancing only some channels would add a
    // cast. It also catches a negative or zero channel from whiteRGB().
    if (!std::isfinite(gains[c]) || !(gains[c] > 0)) return {1, 1, 1};
  }
  // Dividing by the luma of the gains keeps a grey's luma. Raw gains (1.2, 1, 0.8) have luma 1.028
  // and become about (1.167, 0.973, 0.778).
  const double luma = 0.2126 * gains[0] + 0.7152 * gains[1] + 0.0722 * gains[2];
  for (double& g : gains) g /= luma;
  return gains;
}

Image ColorFilters::temperatureAndTint(const Image& image, double neutralTemperature, double neutralTint,
                                       double targetTemperature, double targetTint) {
  if (neutralTemperature == targetTemperature && neutralTint == targetTint) return image;
  const std::array<double, 3> g = whiteBalanceGains(neutralTemperature, neutralTint, targetTemperature, targetTint);
  // The fallback of whiteBalanceGains() is exactly 1 in each channel, so it ends here without
  // adding an operation.
  if (g[0] == 1 && g[1] == 1 && g[2] == 1) return image;
  return colorOnlyMatrix(image, "temperatureAndTint", {float(g[0]), 0, 0, 0, float(g[1]), 0, 0, 0, float(g[2])});
}

Image ColorFilters::colorPolynomial(const Image& image, const std::array<float, 4>& red,
                                    const std::array<float, 4>& green, const std::array<float, 4>& blue,
                                    const std::array<float, 4>& alpha) {
  if (red == kIdentityPolynomial && green == kIdentityPolynomial && blue == kIdentityPolynomial &&
      alpha == kIdentityPolynomial) {
    return image;
  }
  const std::array<std::array<float, 4>, 4> k{red, green, blue, alpha};
  return image.applyingPixelOperation(straightOperation("colorPolynomial", [k](const PixelSpan& span) {
    float* p = span.rgba;
    for (int i = 0; i < span.count; ++i, p += 4) {
      for (int c = 0; c < 4; ++c) {
        const float v = p[c];
        // Horner's form of the cubic. With k = (0.1, 0.5, 0, 1) and v = 0.5: 0 + 0.5 · 1 = 0.5,
        // then 0.5 + 0.5 · 0.5 = 0.75, then 0.1 + 0.5 · 0.75 = 0.475. Channels do not mix, so each
        // can be overwritten at once.
        p[c] = k[c][0] + v * (k[c][1] + v * (k[c][2] + v * k[c][3]));
      }
    }
  }));
}

}  // namespace vorn
