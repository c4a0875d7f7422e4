#pragma once

#include <span>

namespace vorn {

// One second-order filter section in transposed direct form II, coefficients normalised so a0 = 1,
// with its running state; the cookbook designs of the audio code and the two K-weighting stages of
// ITU-R BS.1770 at 48 kHz. The preview's audio effects keep their equaliser bands as these.
struct Biquad {
  double b0 = 1;
  double b1 = 0;
  double b2 = 0;
  double a1 = 0;
  double a2 = 0;
  double z1 = 0;
  double z2 = 0;

  // The identity section.
  constexpr Biquad() = default;
  constexpr Biquad(double b0, double b1, double b2, double a1, double a2) : b0(b0), b1(b1), b2(b2), a1(a1), a2(a2) {}
  // Raw coefficients, all divided by a0.
  constexpr Biquad(double b0, double b1, double b2, double a0, double a1, double a2)
      : b0(b0 / a0), b1(b1 / a0), b2(b2 / a0), a1(a1 / a0), a2(a2 / a0) {}

  double process(double x) {
    const double y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
  // Filters in place, computing in double precision.
  void process(std::span<float> buffer) {
    for (float& sample : buffer) sample = static_cast<float>(process(static_cast<double>(sample)));
  }
  void reset() { z1 = z2 = 0; }

  // The Audio EQ Cookbook designs; frequencies and sample rate in Hz, gains in dB.
  static Biquad lowShelf(double frequency, double gainDB, double q, double sampleRate);
  static Biquad highShelf(double frequency, double gainDB, double q, double sampleRate);
  static Biquad highPass(double frequency, double q, double sampleRate);
  static Biquad peaking(double frequency, double gainDB, double q, double sampleRate);
  // Band pass with a peak gain of 0 dB.
  static Biquad bandPass(double frequency, double q, double sampleRate);

  // Stage 1 of the K-weighting (the head's shelf) and stage 2 (the high pass), at 48 kHz.
  static constexpr Biquad kWeightingShelf() {
    return {1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585};
  }
  static constexpr Biquad kWeightingHighPass() { return {1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621}; }

  friend bool operator==(const Biquad&, const Biquad&) = default;
};

}  // namespace vorn
