/*
 * Checks an effect processor by its output instead of its internals. Test signals are built as
 * interleaved stereo floats, run through the processor in place, and measured from the same
 * buffer: sine peaks for the equaliser, channel sum and difference for width, and windowed energy
 * for the reverb. Each measurement builds its own processor, so no filter or reverb state carries
 * over from one case to the next.
 */
#include "render/preview/AudioEffectProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace vorn {
namespace {

using Stage = AudioEffectTapConfiguration::EQStage;

constexpr int kRate = 16000;

// Steady-state amplitude of a stereo sine of `frequency` after the processor, left channel.
double processedAmplitude(const AudioEffectTapConfiguration& configuration, double frequency) {
  AudioEffectProcessor processor(configuration, 2, kRate);
  std::vector<float> samples(2 * kRate / 2);
  for (std::size_t frame = 0; frame < samples.size() / 2; ++frame) {
    samples[2 * frame] = samples[2 * frame + 1] =
        static_cast<float>(std::sin(2 * std::numbers::pi * frequency * static_cast<double>(frame) / kRate));
  }
  processor.process(samples.data(), static_cast<int>(samples.size() / 2));
  double peak = 0;
  // The first half of the buffer is skipped so that the filter's start-up transient does not count
  // as peak. With 8000 frames (half a second), the peak is taken over frames 4000 to 7999.
  for (std::size_t frame = samples.size() / 4; frame < samples.size() / 2; ++frame) {
    peak = std::max(peak, std::abs(static_cast<double>(samples[2 * frame])));
  }
  return peak;
}

TEST(AudioEffectProcessorTest, EqualiserStagesShapeTheSpectrum) {
  const struct {
    Stage stage;
    double frequency;
    double expectedDB;
  } cases[] = {
      {{Stage::Kind::peak, 1000, 6, 1}, 1000, 6},
      {{Stage::Kind::peak, 1000, -12, 1}, 1000, -12},
      {{Stage::Kind::peak, 1000, 6, 1}, 60, 0},
      {{Stage::Kind::lowShelf, 120, -12, 0.707}, 30, -12},
      {{Stage::Kind::lowShelf, 120, -12, 0.707}, 3000, 0},
      {{Stage::Kind::highShelf, 2000, 6, 0.707}, 6000, 6},
      {{Stage::Kind::peak, 12000, 12, 1}, 1000, 0},  // above Nyquist at 16 kHz: left alone
  };
  for (const auto& testCase : cases) {
    AudioEffectTapConfiguration configuration;
    configuration.eqStages = {testCase.stage};
    // The input sine has amplitude 1, so the measured peak is the gain itself: a peak near 2.0
    // reads as about +6 dB.
    EXPECT_NEAR(20 * std::log10(processedAmplitude(configuration, testCase.frequency)), testCase.expectedDB, 0.5)
        << testCase.stage.frequency << " Hz stage at " << testCase.frequency << " Hz";
  }
  // At 0 dB the numerator and denominator coefficients match, so they cancel and the stage passes
  // its input unchanged.
  const Biquad identity = AudioEffectProcessor::makeBiquad({Stage::Kind::peak, 1000, 0, 1}, kRate);
  EXPECT_DOUBLE_EQ(identity.b0, 1);
  EXPECT_DOUBLE_EQ(identity.b1, identity.a1);
  EXPECT_DOUBLE_EQ(identity.b2, identity.a2);
}

TEST(AudioEffectProcessorTest, WidthNarrowsTheStereoImage) {
  // Width is a percentage held to 0 to 100: -5 acts as 0 and 150 acts as 100.
  for (const auto& [width, expectedSide] : {std::pair{0.0, 0.0}, {-5.0, 0.0}, {50.0, 0.5}, {150.0, 1.0}}) {
    AudioEffectTapConfiguration configuration;
    configuration.stereoWidth = width;
    AudioEffectProcessor processor(configuration, 2, kRate);
    float pair[2] = {1.0f, 0.0f};  // mid 0.5, side 0.5
    processor.process(pair, 1);
    // The difference is twice the side signal and the sum is twice the mid. At width 50 the pair
    // becomes 0.75 and 0.25: difference 0.5, sum still 1.
    EXPECT_FLOAT_EQ(pair[0] - pair[1], static_cast<float>(expectedSide)) << width;
    EXPECT_FLOAT_EQ(pair[0] + pair[1], 1.0f) << width;
  }
}

TEST(AudioEffectProcessorTest, ReverbTailFollowsTheDecayTime) {
  // An impulse through a fully wet room: energy after the decay time is about 60 dB down.
  const auto tailLevel = [](double decay, double after) {
    AudioEffectTapConfiguration configuration;
    configuration.reverb = AudioEffectTapConfiguration::Reverb{0, decay, 50, 100};
    AudioEffectProcessor processor(configuration, 2, kRate);
    std::vector<float> samples(2 * kRate * 2, 0.0f);
    samples[0] = samples[1] = 1.0f;
    processor.process(samples.data(), 2 * kRate);
    double energy = 0;
    const auto from = static_cast<std::size_t>(after * kRate);
    for (std::size_t frame = from; frame < from + kRate / 20; ++frame)
      energy += samples[2 * frame] * samples[2 * frame];
    // The tiny term keeps the logarithm finite when the window is silent.
    return 10 * std::log10(energy + 1e-30);
  };
  const double early = tailLevel(1.0, 0.15);
  EXPECT_NEAR(tailLevel(1.0, 0.65) - early, -30, 8);  // half the decay time: half the 60 dB
  // The reference stays the one from the 1 s room. An ideal 0.3 s decay has fallen 130 dB by 0.65
  // s, so -60 is a loose bound.
  EXPECT_LT(tailLevel(0.3, 0.65) - early, -60);
}

}  // namespace
}  // namespace vorn
