#pragma once

#include <array>
#include <bit>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vorn {

// A transfer curve on 0...1 (the PQ and HLG curves, sRGB's) as a table read with linear interpolation, for the loops
// that run one over every channel of every pixel of a frame: two double-precision powers a channel cost an HDR
// export a third of its time. The table's points lie 2^kStepBits to an octave of the input, from 2^-kOctaves up to 1,
// and are found from the float's own bits (its exponent and the top of its mantissa), so that the curves that rise
// steeply out of 0 (PQ's power of 0.159, HLG's square root, sRGB's 1/2.4) are followed as closely near black as near
// white; below 2^-48 it reads the line from the curve's value at 0. 256 points an octave (48 KiB) follow the curves
// within a millionth, a thousandth of a 10-bit code; 64 (12 KiB, which stays in the core's nearest cache beside a
// frame's rows) within a few millionths, a hundredth of a code. Built once from the curve in double precision; any
// thread reads it.
template <int kStepBits = 8>
class TransferCurveTable {
 public:
  static constexpr int kOctaves = 48;
  static constexpr int kStepsPerOctave = 1 << kStepBits;

  template <typename Curve>
  explicit TransferCurveTable(Curve curve) : m_atZero(float(curve(0.0))) {
    for (int i = 0; i < kPoints; ++i) {
      const std::uint32_t bits = kFirstBits + (std::uint32_t(i) << kFractionBits);
      m_values[std::size_t(i)] = float(curve(double(std::bit_cast<float>(bits))));
    }
  }

  // The curve at `value`, clamped to 0...1 first (NaN reads as 0).
  float operator()(float value) const {
    if (!(value > kFirst)) {
      if (!(value > 0)) return m_atZero;
      return m_atZero + (m_values[0] - m_atZero) * (value * kBelowFirstScale);
    }
    if (!(value < 1.0f)) return m_values[kPoints - 1];
    const std::uint32_t offset = std::bit_cast<std::uint32_t>(value) - kFirstBits;
    const std::uint32_t i = offset >> kFractionBits;
    const float t = float(int(offset & kFractionMask)) * kFractionScale;
    const float low = m_values[i];
    return low + (m_values[i + 1] - low) * t;
  }

#if defined(__x86_64__)
  // The same for eight values at once, for the loops built for AVX2 and FMA (their caller has checked that the
  // processor has both): the same interpolation, each fused into one rounding.
  __attribute__((target("avx2,fma"))) __m256 eight(__m256 value) const {
    const __m256 clamped = _mm256_min_ps(_mm256_max_ps(value, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
    // The point below, found from the value held within the table's span.
    const __m256 within = _mm256_min_ps(_mm256_max_ps(clamped, _mm256_set1_ps(kFirst)), _mm256_set1_ps(kBelowOne));
    const __m256i offset = _mm256_sub_epi32(_mm256_castps_si256(within), _mm256_set1_epi32(int(kFirstBits)));
    const __m256i i = _mm256_srli_epi32(offset, kFractionBits);
    const __m256 t = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(offset, _mm256_set1_epi32(int(kFractionMask)))),
                                   _mm256_set1_ps(kFractionScale));
    const __m256 low = _mm256_i32gather_ps(m_values.data(), i, 4);
    const __m256 high = _mm256_i32gather_ps(m_values.data() + 1, i, 4);
    __m256 result = _mm256_fmadd_ps(_mm256_sub_ps(high, low), t, low);
    const __m256 atZero = _mm256_set1_ps(m_atZero);
    const __m256 nearZero = _mm256_fmadd_ps(_mm256_set1_ps(m_values[0] - m_atZero),
                                            _mm256_mul_ps(clamped, _mm256_set1_ps(kBelowFirstScale)), atZero);
    result = _mm256_blendv_ps(result, nearZero, _mm256_cmp_ps(clamped, _mm256_set1_ps(kFirst), _CMP_LE_OQ));
    return _mm256_blendv_ps(result, _mm256_set1_ps(m_values[kPoints - 1]),
                            _mm256_cmp_ps(clamped, _mm256_set1_ps(1.0f), _CMP_GE_OQ));
  }
#endif

 private:
  static constexpr int kFractionBits = 23 - kStepBits;
  static constexpr std::uint32_t kFractionMask = (1u << kFractionBits) - 1;
  static constexpr float kFractionScale = 1.0f / float(1u << kFractionBits);
  // 2^-kOctaves, and its bits: a float's bits grow with it, its exponent above its mantissa.
  static constexpr std::uint32_t kFirstBits = std::uint32_t(127 - kOctaves) << 23;
  static constexpr float kFirst = std::bit_cast<float>(kFirstBits);
  static constexpr float kBelowFirstScale = 1.0f / kFirst;
  // The float just below 1, the last whose point is not the table's end.
  static constexpr float kBelowOne = std::bit_cast<float>(std::bit_cast<std::uint32_t>(1.0f) - 1);
  static constexpr int kPoints = kOctaves * kStepsPerOctave + 1;

  float m_atZero;
  std::array<float, kPoints> m_values{};
};

}  // namespace vorn
