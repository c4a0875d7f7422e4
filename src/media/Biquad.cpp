/*
 * Turns a frequency, a gain in dB and a Q into the coefficients of one second-order filter
 * section. Each design takes its shared terms from `designTerms` and hands six raw values, a0 in
 * fourth place, to the constructor that divides them by a0. The result carries cleared state, so
 * assigning a new design over a running filter also resets it.
 */
#include "media/Biquad.h"

#include <cmath>
#include <numbers>

namespace vorn {

namespace {

struct DesignTerms {
  double c;      // cos ω
  double alpha;  // sin ω / 2Q
  double a;      // 10^(gain / 40)
};

// `q` and `sampleRate` divide here, so both must be non-zero. A gain of 12 dB gives a = 10^0.3,
// about 2, the square root of the linear gain of about 4.
DesignTerms designTerms(double frequency, double gainDB, double q, double sampleRate) {
  const double omega = 2 * std::numbers::pi * frequency / sampleRate;
  return {std::cos(omega), std::sin(omega) / (2 * q), std::pow(10.0, gainDB / 40)};
}

}  // namespace

Biquad Biquad::lowShelf(double frequency, double gainDB, double q, double sampleRate) {
  const auto [c, alpha, a] = designTerms(frequency, gainDB, q, sampleRate);
  const double root = 2 * std::sqrt(a) * alpha;
  return {a * ((a + 1) - (a - 1) * c + root), 2 * a * ((a - 1) - (a + 1) * c), a * ((a + 1) - (a - 1) * c - root),
          (a + 1) + (a - 1) * c + root,       -2 * ((a - 1) + (a + 1) * c),    (a + 1) + (a - 1) * c - root};
}

Biquad Biquad::highShelf(double frequency, double gainDB, double q, double sampleRate) {
  const auto [c, alpha, a] = designTerms(frequency, gainDB, q, sampleRate);
  const double root = 2 * std::sqrt(a) * alpha;
  return {a * ((a + 1) + (a - 1) * c + root), -2 * a * ((a - 1) + (a + 1) * c), a * ((a + 1) + (a - 1) * c - root),
          (a + 1) - (a - 1) * c + root,       2 * ((a - 1) - (a + 1) * c),      (a + 1) - (a - 1) * c - root};
}

Biquad Biquad::highPass(double frequency, double q, double sampleRate) {
  const auto [c, alpha, a] = designTerms(frequency, 0, q, sampleRate);
  return {(1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha};
}

Biquad Biquad::peaking(double frequency, double gainDB, double q, double sampleRate) {
  const auto [c, alpha, a] = designTerms(frequency, gainDB, q, sampleRate);
  // At 0 dB `a` is 1, numerator and denominator coincide and the signal passes unchanged.
  return {1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a};
}

Biquad Biquad::bandPass(double frequency, double q, double sampleRate) {
  const auto [c, alpha, a] = designTerms(frequency, 0, q, sampleRate);
  return {alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha};
}

}  // namespace vorn
