#include "media/SpeechDenoiser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace vorn {
namespace {

constexpr int kRate = 16000;

std::vector<double> hiss(double seconds, double rms, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> normal(0, rms);
  std::vector<double> samples(std::size_t(kRate * seconds));
  for (double& sample : samples) sample = normal(random);
  return samples;
}

// A voiced sound: 200 Hz with its overtones falling 6 dB an octave, on over [from, to) seconds, at `rms`; with
// `swell`, its loudness falls and rises twice a second, by 20 dB at first and 40 dB at the end, as a voice's does
// from sound to sound.
std::vector<double> vowel(double seconds, double from, double to, double rms, bool swell = false) {
  std::vector<double> samples(std::size_t(kRate * seconds), 0.0);
  double energy = 0;
  std::size_t count = 0;
  for (std::size_t i = std::size_t(from * kRate); i < std::size_t(to * kRate) && i < samples.size(); ++i) {
    const double t = double(i) / kRate;
    for (int harmonic = 1; harmonic <= 12; ++harmonic) samples[i] += std::sin(2 * M_PI * 200 * harmonic * t) / harmonic;
    if (swell) samples[i] *= std::pow(10.0, -(1 + t / seconds) * (1 - std::cos(2 * M_PI * 2 * t)) / 2);
    energy += samples[i] * samples[i];
    ++count;
  }
  const double gain = count ? rms / std::sqrt(energy / double(count)) : 0;
  for (double& sample : samples) sample *= gain;
  return samples;
}

std::vector<double> plus(std::vector<double> a, const std::vector<double>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) a[i] += b[i];
  return a;
}

std::vector<std::int16_t> pcm(const std::vector<double>& samples) {
  std::vector<std::int16_t> out(samples.size());
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = std::int16_t(std::lround(std::clamp(samples[i], -1.0, 1.0) * 32767));
  return out;
}

double decibelsOf(const std::vector<std::int16_t>& samples, double from, double to) {
  double sum = 0;
  const auto first = std::size_t(from * kRate);
  const auto last = std::min(samples.size(), std::size_t(to * kRate));
  for (std::size_t i = first; i < last; ++i) sum += double(samples[i]) * samples[i];
  return 10 * std::log10(std::max(sum / double(last - first), 1e-9) / (32768.0 * 32768.0));
}

// The estimate of how far a clip stands over its noise floor follows the ratio of the sound's power to the noise's
// over the clip, and says clean for a recording whose pauses are silent; a voice that never pauses still lies over
// a steady floor when there is noise under it.
TEST(SpeechDenoiser, EstimatesTheClipsPowerOverItsNoiseFloor) {
  const struct {
    const char* what;
    std::vector<double> samples;
    double low;
    double high;
    bool noisy;
  } cases[] = {
      {"hiss alone", hiss(3, 0.1, 1), -3, 3, true},
      {"quiet hiss alone", hiss(3, 0.001, 2), -3, 3, true},
      // The vowel sounds over half the clip at 20 dB over the hiss: 17 dB over the clip.
      {"a vowel 20 dB over hiss", plus(vowel(4, 1, 3, 0.1), hiss(4, 0.01, 3)), 14, 20, true},
      {"a vowel 10 dB over hiss", plus(vowel(4, 1, 3, 0.1), hiss(4, 0.0316, 4)), 4, 10, true},
      {"a vowel between silences", vowel(4, 1, 3, 0.1), 60, 1e9, false},
      {"a swelling vowel 20 dB over hiss", plus(vowel(4, 0, 4, 0.1, true), hiss(4, 0.01, 5)), -1e9, 1e9, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::int16_t> samples = pcm(c.samples);
    const SpeechDenoiser denoiser(samples);
    EXPECT_GE(denoiser.signalToNoiseDecibels(), c.low);
    EXPECT_LE(denoiser.signalToNoiseDecibels(), c.high);
    EXPECT_EQ(denoiser.isNoisy(), c.noisy) << denoiser.signalToNoiseDecibels() << " dB over a floor spread over "
                                           << denoiser.floorSpreadDecibels() << " dB";
  }
}

// The noise goes down well below where it was, the voice keeps its level, and a clip without a noise floor comes
// back as it went in.
TEST(SpeechDenoiser, TakesTheNoiseDownAndKeepsTheVoice) {
  const struct {
    const char* what;
    double noiseRMS;
    std::uint32_t seed;
  } cases[] = {{"10 dB under the vowel", 0.0316, 5}, {"20 dB under the vowel", 0.01, 6}, {"loud", 0.1, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<double> voice = vowel(4, 1, 3, 0.1);
    const std::vector<std::int16_t> noisy = pcm(plus(voice, hiss(4, c.noiseRMS, c.seed)));
    const std::vector<std::int16_t> cleaned = SpeechDenoiser(noisy).denoised();
    ASSERT_EQ(cleaned.size(), noisy.size());
    // The noise alone, away from the vowel's edges.
    EXPECT_LT(decibelsOf(cleaned, 0.1, 0.9), decibelsOf(noisy, 0.1, 0.9) - 15);
    EXPECT_LT(decibelsOf(cleaned, 3.1, 3.9), decibelsOf(noisy, 3.1, 3.9) - 15);
    // The vowel within a decibel and a half of itself without the noise.
    EXPECT_NEAR(decibelsOf(cleaned, 1.1, 2.9), decibelsOf(pcm(voice), 1.1, 2.9), 1.5);
  }

  const std::vector<std::int16_t> clean = pcm(vowel(2, 0.5, 1.5, 0.2));
  const std::vector<std::int16_t> through = SpeechDenoiser(clean).denoised();
  ASSERT_EQ(through.size(), clean.size());
  int worst = 0;
  for (std::size_t i = 0; i < clean.size(); ++i) worst = std::max(worst, std::abs(int(through[i]) - int(clean[i])));
  EXPECT_LE(worst, 1);
  EXPECT_TRUE(SpeechDenoiser({}).denoised().empty());
}

}  // namespace
}  // namespace vorn
