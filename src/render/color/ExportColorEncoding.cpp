#include "render/color/ExportColorEncoding.h"

#include "platform/image/TransferCurveTable.h"
#include "platform/media/VideoColorMapper.h"
#include "render/color/ColorGradingPipeline.h"

#include <algorithm>
#include <array>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vorn {

namespace {

using Matrix = std::array<std::array<float, 3>, 3>;

// Linear BT.709 to linear BT.2020 and to linear Display P3 (both D65).
constexpr Matrix kRec709ToRec2020 = {
    {{0.627404f, 0.329283f, 0.043313f}, {0.069097f, 0.919540f, 0.011362f}, {0.016391f, 0.088013f, 0.895595f}}};
constexpr Matrix kRec709ToDisplayP3 = {
    {{0.822462f, 0.177538f, 0.0f}, {0.033194f, 0.966806f, 0.0f}, {0.017083f, 0.072397f, 0.910520f}}};

// Below this luminance (relative to SDR white, some 2e-7 cd/m²) a pixel is black to an HLG display.
constexpr float kDarkestLuminance = 1e-9f;

inline float unitClamp(float v) { return v > 0 ? (v < 1 ? v : 1.0f) : 0.0f; }

// The sRGB curves as tables read with linear interpolation: exports run them over every pixel of every
// frame, and a table keeps that to a few operations.
class CurveTable {
 public:
  template <typename Curve>
  explicit CurveTable(Curve curve) {
    for (int i = 0; i <= kSize; ++i) m_values[i] = float(curve(double(i) / kSize));
  }
  float operator()(float value) const {
    const float x = unitClamp(value) * kSize;
    // 1 itself reads the last interval's end.
    const int i = std::min(int(x), kSize - 1);
    const float f = x - float(i);
    return m_values[std::size_t(i)] + (m_values[std::size_t(i) + 1] - m_values[std::size_t(i)]) * f;
  }
#if defined(__x86_64__)
  // Eight values at once, for the loops built for AVX2 and FMA.
  __attribute__((target("avx2,fma"))) __m256 eight(__m256 value) const {
    const __m256 x = _mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(value, _mm256_setzero_ps()), _mm256_set1_ps(1.0f)),
                                   _mm256_set1_ps(float(kSize)));
    const __m256i i = _mm256_min_epi32(_mm256_cvttps_epi32(x), _mm256_set1_epi32(kSize - 1));
    const __m256 f = _mm256_sub_ps(x, _mm256_cvtepi32_ps(i));
    const __m256 low = _mm256_i32gather_ps(m_values.data(), i, 4);
    const __m256 high = _mm256_i32gather_ps(m_values.data() + 1, i, 4);
    return _mm256_fmadd_ps(_mm256_sub_ps(high, low), f, low);
  }
#endif

 private:
  static constexpr int kSize = 4096;
  std::array<float, kSize + 1> m_values{};
};

const CurveTable& toLinearTable() {
  static const CurveTable table([](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); });
  return table;
}

const CurveTable& toSrgbTable() {
  static const CurveTable table(
      [](double l) { return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055; });
  return table;
}

// The sRGB curve's inverse carried on past 1, where an HDR source's light above SDR white lies, and mirrored below 0,
// where the negative parts of a wide source's colours outside BT.709's gamut lie (an HDR or wide export's decoders keep
// both there).
inline float extendedToLinear(const CurveTable& toLinear, float value) {
  // Most values of most frames lie within 0...1.
  if (value >= 0 && value <= 1) return toLinear(value);
  const float size = std::abs(value);
  return std::copysign(size > 1.0f ? std::pow((size + 0.055f) / 1.055f, 2.4f) : toLinear(size), value);
}

#if defined(__x86_64__)
// The passes over eight pixels at a time, for processors with AVX2 and FMA: the same steps as the scalar ones, their
// tables read by gathers. Pixels are taken eight at a time into a register a channel and put back as they were, alpha
// untouched. A pass stops at a group with a channel outside 0...1 (an HDR source's light, a wide one's colours), which
// goes the scalar way, and before the last few pixels of the span: it gives the count of pixels it did.

// Whether each of eight values lies within 0...1.
__attribute__((target("avx2,fma"), always_inline)) inline __m256 inUnitAvx2(__m256 v) {
  return _mm256_and_ps(_mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_GE_OQ),
                       _mm256_cmp_ps(v, _mm256_set1_ps(1.0f), _CMP_LE_OQ));
}

// A PQ export's last steps over eight pixels' light in BT.2020's primaries (a register a channel, turned into the
// signal in place): SDR white at the reference level, the PQ curve, the signal clamped.
struct PqFinishAvx2 {
  const ColorGradingPipeline::PqCurve& curve;
  float referenceWhite;
  __attribute__((target("avx2,fma"))) void operator()(__m256 (&channels)[3]) const {
    for (__m256& light : channels) {
      const __m256 scaled = _mm256_mul_ps(_mm256_max_ps(light, _mm256_setzero_ps()), _mm256_set1_ps(referenceWhite));
      light = _mm256_min_ps(_mm256_max_ps(curve.eight(scaled), _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
    }
  }
};

// An HLG export's, as hdrSpan's: each pixel's light divided by its luminance to the power 1/6 (none for black), SDR
// white at the reference level, the HLG curve, the signal clamped. The pixels of these groups lie within 0...1, and
// so does their luminance, which the table of the sixth root's inverse covers.
struct HlgFinishAvx2 {
  const ColorGradingPipeline::HlgCurve& curve;
  const TransferCurveTable<6>& inverseSixthRoot;
  float referenceWhite;
  __attribute__((target("avx2,fma"))) void operator()(__m256 (&channels)[3]) const {
    for (__m256& light : channels) light = _mm256_max_ps(light, _mm256_setzero_ps());
    const __m256 luminance = _mm256_fmadd_ps(
        _mm256_set1_ps(0.2627f), channels[0],
        _mm256_fmadd_ps(_mm256_set1_ps(0.6780f), channels[1], _mm256_mul_ps(_mm256_set1_ps(0.0593f), channels[2])));
    const __m256 lit = _mm256_cmp_ps(luminance, _mm256_set1_ps(kDarkestLuminance), _CMP_GT_OQ);
    const __m256 scale =
        _mm256_and_ps(lit, _mm256_mul_ps(inverseSixthRoot.eight(luminance), _mm256_set1_ps(referenceWhite)));
    for (__m256& light : channels) {
      light = _mm256_min_ps(_mm256_max_ps(curve.eight(_mm256_mul_ps(light, scale)), _mm256_setzero_ps()),
                            _mm256_set1_ps(1.0f));
    }
  }
};

// A wide SDR output's: the light scaled and taken through the sRGB curve.
struct SrgbFinishAvx2 {
  const CurveTable& toSrgb;
  float scale;
  __attribute__((target("avx2,fma"))) void operator()(__m256 (&channels)[3]) const {
    for (__m256& light : channels) light = toSrgb.eight(_mm256_mul_ps(light, _mm256_set1_ps(scale)));
  }
};

// Linearises eight pixels at a time, changes their primaries with `m`, and finishes them with `finish`.
template <typename Finish>
__attribute__((target("avx2,fma"))) int primariesAvx2(float* p, int count, const CurveTable& toLinear, const Matrix& m,
                                                      const Finish& finish) {
  int i = 0;
  for (; i + 8 <= count; i += 8, p += 32) {
    const __m256 a0 = _mm256_loadu_ps(p), a1 = _mm256_loadu_ps(p + 8), a2 = _mm256_loadu_ps(p + 16),
                 a3 = _mm256_loadu_ps(p + 24);
    // Each channel of pixels 0, 2, 4, 6 | 1, 3, 5, 7.
    const __m256 t0 = _mm256_unpacklo_ps(a0, a1), t1 = _mm256_unpackhi_ps(a0, a1), t2 = _mm256_unpacklo_ps(a2, a3),
                 t3 = _mm256_unpackhi_ps(a2, a3);
    const __m256 r = _mm256_shuffle_ps(t0, t2, 0x44), g = _mm256_shuffle_ps(t0, t2, 0xEE),
                 b = _mm256_shuffle_ps(t1, t3, 0x44), a = _mm256_shuffle_ps(t1, t3, 0xEE);
    if (_mm256_movemask_ps(_mm256_and_ps(_mm256_and_ps(inUnitAvx2(r), inUnitAvx2(g)), inUnitAvx2(b))) != 0xFF) break;
    const __m256 lr = toLinear.eight(r), lg = toLinear.eight(g), lb = toLinear.eight(b);
    __m256 out[3];
    for (int c = 0; c < 3; ++c) {
      const auto& k = m[std::size_t(c)];
      out[c] = _mm256_fmadd_ps(_mm256_set1_ps(k[0]), lr,
                               _mm256_fmadd_ps(_mm256_set1_ps(k[1]), lg, _mm256_mul_ps(_mm256_set1_ps(k[2]), lb)));
    }
    finish(out);
    const __m256 u0 = _mm256_unpacklo_ps(out[0], out[1]), u1 = _mm256_unpackhi_ps(out[0], out[1]),
                 u2 = _mm256_unpacklo_ps(out[2], a), u3 = _mm256_unpackhi_ps(out[2], a);
    _mm256_storeu_ps(p, _mm256_shuffle_ps(u0, u2, 0x44));
    _mm256_storeu_ps(p + 8, _mm256_shuffle_ps(u0, u2, 0xEE));
    _mm256_storeu_ps(p + 16, _mm256_shuffle_ps(u1, u3, 0x44));
    _mm256_storeu_ps(p + 24, _mm256_shuffle_ps(u1, u3, 0xEE));
  }
  return i;
}

bool hasAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return avx2;
}
#endif

// Runs a span eight pixels at a time with `wide` (which gives the count it did) where the processor can, and the rest
// a group at a time with `scalar`.
template <typename Scalar, typename Wide>
void inGroups(float* p, int count, const Scalar& scalar, [[maybe_unused]] const Wide& wide) {
  while (count > 0) {
#if defined(__x86_64__)
    if (hasAvx2()) {
      const int done = wide(p, count);
      p += std::size_t(done) * 4;
      count -= done;
    }
#endif
    const int group = std::min(count, 8);
    scalar(p, group);
    p += std::size_t(group) * 4;
    count -= group;
  }
}

// Linearises, changes primaries and scales; re-encodes with the sRGB curve when asked. Runs over every pixel of every
// frame of a wide export: each pixel's channels are kept in registers, and whether to re-encode is decided once.
template <bool kReencode>
void convertSpan(float* p, int count, const Matrix& m, float scale) {
  const CurveTable& toLinear = toLinearTable();
  const CurveTable& toSrgb = toSrgbTable();
  for (int i = 0; i < count; ++i, p += 4) {
    const float r = extendedToLinear(toLinear, p[0]), g = extendedToLinear(toLinear, p[1]),
                b = extendedToLinear(toLinear, p[2]);
    const float x = (m[0][0] * r + m[0][1] * g + m[0][2] * b) * scale;
    const float y = (m[1][0] * r + m[1][1] * g + m[1][2] * b) * scale;
    const float z = (m[2][0] * r + m[2][1] * g + m[2][2] * b) * scale;
    p[0] = kReencode ? toSrgb(x) : x;
    p[1] = kReencode ? toSrgb(y) : y;
    p[2] = kReencode ? toSrgb(z) : z;
  }
}

Image convertPrimaries(const Image& image, const char* name, const Matrix& matrix, float scale, bool reencode) {
  return image.applyingPixelOperation(PixelOperation{
      QString::fromLatin1(name), PixelOperation::AlphaMode::unpremultiplied,
      [matrix, scale, reencode](const PixelSpan& span) {
        if (!reencode) {
          convertSpan<false>(span.rgba, span.count, matrix, scale);
          return;
        }
        inGroups(
            span.rgba, span.count, [&](float* p, int count) { convertSpan<true>(p, count, matrix, scale); },
            [&](float* p, int count) {
#if defined(__x86_64__)
              return primariesAvx2(p, count, toLinearTable(), matrix, SrgbFinishAvx2{toSrgbTable(), scale});
#else
              (void)p;
              (void)count;
              return 0;
#endif
            });
      }});
}

#if defined(__x86_64__)
// x^(-1/6) over 0...1 (0 at 0, which the caller counts as black), for an HLG export's groups of pixels within 0...1:
// 64 points an octave follow it within some 6e-6 of itself, a few thousandths of a 10-bit code of the signal.
const TransferCurveTable<6>& inverseSixthRootTable() {
  static const TransferCurveTable<6> table([](double x) { return x > 0 ? std::pow(x, -1.0 / 6.0) : 0.0; });
  return table;
}
#endif

// For an HDR export: linear BT.2020 light with SDR white at `referenceWhite`, light above SDR white kept, encoded with
// the export's transfer (`curve`, PQ's or HLG's) in the same pass over the frame. For HLG, every level is taken back
// through the display's OOTF (BT.2100's inverse OOTF for a 1000 cd/m² display, system gamma 1.2, SDR white at the
// reference level), so the display shows each at the cd/m² it had: HLG's signal is scene light, which its display
// raises to the power 1.2, and scene light taken as display light would come out darker the further below SDR white it
// lies (5 cd/m² shown at 2.4). The light is clamped to 0...1 before the curve, and its signal after.
template <bool kHlg, typename Curve>
void hdrSpan(float* p, int count, float referenceWhite, const Curve& curve) {
  const CurveTable& toLinear = toLinearTable();
  constexpr const Matrix& m = kRec709ToRec2020;
  for (int i = 0; i < count; ++i, p += 4) {
    const float r = extendedToLinear(toLinear, p[0]), g = extendedToLinear(toLinear, p[1]),
                b = extendedToLinear(toLinear, p[2]);
    // In registers, not an array: its stores and loads stalled on every pixel.
    const float wide0 = std::max(m[0][0] * r + m[0][1] * g + m[0][2] * b, 0.0f);
    const float wide1 = std::max(m[1][0] * r + m[1][1] * g + m[1][2] * b, 0.0f);
    const float wide2 = std::max(m[2][0] * r + m[2][1] * g + m[2][2] * b, 0.0f);
    float scale = referenceWhite;
    if constexpr (kHlg) {
      // The display shows scene light E as 1000 cd/m² · Ys^0.2 · E (Ys its luminance), so the light it is to show is
      // divided by its own luminance to the power 1/6 (the gain at SDR white is folded into `referenceWhite`). Black
      // stays black, however dark.
      const float luminance = 0.2627f * wide0 + 0.6780f * wide1 + 0.0593f * wide2;
      scale *= luminance > kDarkestLuminance ? std::pow(luminance, -1.0f / 6.0f) : 0.0f;
    }
    p[0] = unitClamp(curve(wide0 * scale));
    p[1] = unitClamp(curve(wide1 * scale));
    p[2] = unitClamp(curve(wide2 * scale));
  }
}

Image toHdrSignal(const Image& image, const char* name, ExportColorSpace colorSpace) {
  const bool hlg = colorSpace == ExportColorSpace::rec2020HLG;
  return image.applyingPixelOperation(PixelOperation{
      QString::fromLatin1(name), PixelOperation::AlphaMode::unpremultiplied, [hlg](const PixelSpan& span) {
        if (hlg) {
          const float white = float(ExportColorEncoding::kHLGReferenceWhite);
          const ColorGradingPipeline::HlgCurve& curve = ColorGradingPipeline::hlgCurve();
          inGroups(
              span.rgba, span.count, [&](float* p, int count) { hdrSpan<true>(p, count, white, curve); },
              [&](float* p, int count) {
#if defined(__x86_64__)
                return primariesAvx2(p, count, toLinearTable(), kRec709ToRec2020,
                                     HlgFinishAvx2{curve, inverseSixthRootTable(), white});
#else
                (void)p;
                (void)count;
                return 0;
#endif
              });
          return;
        }
        const float white = float(ExportColorEncoding::kPQReferenceWhite);
        const ColorGradingPipeline::PqCurve& curve = ColorGradingPipeline::pqCurve();
        inGroups(
            span.rgba, span.count, [&](float* p, int count) { hdrSpan<false>(p, count, white, curve); },
            [&](float* p, int count) {
#if defined(__x86_64__)
              return primariesAvx2(p, count, toLinearTable(), kRec709ToRec2020, PqFinishAvx2{curve, white});
#else
              (void)p;
              (void)count;
              return 0;
#endif
            });
      }});
}

}  // namespace

double ExportColorEncoding::outputPeakNits(ExportColorSpace colorSpace) {
  return colorSpace == ExportColorSpace::rec2020HLG ? VideoColorMapper::kHlgDisplayPeakNits : 0;
}

bool ExportColorEncoding::isWideGamut(ExportColorSpace colorSpace) {
  return colorSpace == ExportColorSpace::displayP3 || isHDR(colorSpace);
}

float ExportColorEncoding::srgbToLinear(float value) { return toLinearTable()(value); }
float ExportColorEncoding::linearToSrgb(float value) { return toSrgbTable()(value); }

Image ExportColorEncoding::render(const Image& stacked, ExportColorSpace colorSpace) {
  switch (colorSpace) {
    case ExportColorSpace::sRGB:
    case ExportColorSpace::rec709:
      return stacked;
    case ExportColorSpace::displayP3:
      return convertPrimaries(stacked, "exportColor.displayP3", kRec709ToDisplayP3, 1.0f, true);
    case ExportColorSpace::rec2020HLG:
      return toHdrSignal(stacked, "exportColor.rec2020HLG", colorSpace);
    case ExportColorSpace::rec2020PQ:
      return toHdrSignal(stacked, "exportColor.rec2020PQ", colorSpace);
  }
  return stacked;
}

Image ExportColorEncoding::inStillProfile(const Image& stacked, ExportImageColorProfile profile) {
  switch (profile) {
    case ExportImageColorProfile::sRGB:
      return stacked;
    case ExportImageColorProfile::displayP3:
      return convertPrimaries(stacked, "exportColor.stillDisplayP3", kRec709ToDisplayP3, 1.0f, true);
    case ExportImageColorProfile::rec2020:
      return convertPrimaries(stacked, "exportColor.stillRec2020", kRec709ToRec2020, 1.0f, true);
  }
  return stacked;
}

Image ExportColorEncoding::encodeHDR(const Image& image, ExportColorSpace colorSpace) {
  switch (colorSpace) {
    case ExportColorSpace::rec2020HLG:
      return ColorGradingPipeline::applyTransfer(image, ColorGradingPipeline::TransferFunction::hlg);
    case ExportColorSpace::rec2020PQ:
      return ColorGradingPipeline::applyTransfer(image, ColorGradingPipeline::TransferFunction::pq);
    case ExportColorSpace::sRGB:
    case ExportColorSpace::rec709:
    case ExportColorSpace::displayP3:
      return image;
  }
  return image;
}

}  // namespace vorn
