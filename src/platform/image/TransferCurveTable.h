#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace vorn {

// A transfer curve on 0...1 (the PQ and HLG curves, sRGB's) as a table read with linear interpolation, for the loops
// that run one over every channel of every pixel of a frame: two double-precision powers a channel cost an HDR
// export a third of its time. The table's points lie kStepsPerOctave to an octave of the input, from 2^-kOctaves up to
// 1, and are found from the float's own bits (its exponent and the top of its mantissa), so that the curves that rise
// steeply out of 0 (PQ's power of 0.159, HLG's square root, sRGB's 1/2.4) are followed as closely near black as near
// white: the values it gives are within a millionth of the curve's (a thousandth of a 10-bit code), below 2^-48
// on the line from the curve's value at 0. Built once from the curve in double precision; any thread reads it.
class TransferCurveTable {
 public:
  static constexpr int kOctaves = 48;
  static constexpr int kStepsPerOctave = 256;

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
    const float t = float(offset & kFractionMask) * kFractionScale;
    const float low = m_values[i];
    return low + (m_values[i + 1] - low) * t;
  }

 private:
  static constexpr int kStepBits = 8;
  static_assert(1 << kStepBits == kStepsPerOctave);
  static constexpr int kFractionBits = 23 - kStepBits;
  static constexpr std::uint32_t kFractionMask = (1u << kFractionBits) - 1;
  static constexpr float kFractionScale = 1.0f / float(1u << kFractionBits);
  // 2^-kOctaves, and its bits: a float's bits grow with it, its exponent above its mantissa.
  static constexpr std::uint32_t kFirstBits = std::uint32_t(127 - kOctaves) << 23;
  static constexpr float kFirst = std::bit_cast<float>(kFirstBits);
  static constexpr float kBelowFirstScale = 1.0f / kFirst;
  static constexpr int kPoints = kOctaves * kStepsPerOctave + 1;

  float m_atZero;
  std::array<float, kPoints> m_values{};
};

}  // namespace vorn
