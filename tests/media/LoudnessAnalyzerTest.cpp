/*
 * Feeds generated tones and silence through the loudness analyzer, the true-peak detector and the
 * filter sections, and compares the results with values worked out by hand or with a second run
 * fed differently. Both meters keep state between calls to process(), so a signal cut into blocks
 * has to give exactly the result of the whole. Comparisons between two runs are exact, while those
 * against theory carry a tolerance in decibels.
 */
#include "media/Biquad.h"
#include "media/LoudnessAnalyzer.h"
#include "media/TruePeakDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

namespace vorn {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The length is rounded to whole samples and the phase is in radians. The sum is done in double
// and narrowed to float only at the end.
std::vector<float> sine(double amplitude, double frequency, double rate, double seconds, double phase = 0) {
  std::vector<float> out(static_cast<std::size_t>(std::lround(rate * seconds)));
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = float(amplitude * std::sin(2 * std::numbers::pi * frequency * double(i) / rate + phase));
  }
  return out;
}

// Each call builds a new analyzer and feeds it a single block, so results can be compared without
// state from an earlier measurement.
LoudnessMeasurement measured(int channelCount, const std::vector<std::vector<float>>& channels, double rate = 48000) {
  LoudnessAnalyzer analyzer(channelCount, rate);
  analyzer.process(channels);
  return analyzer.measurement();
}

TEST(LoudnessAnalyzer, AStereoSineOfAmplitudeAMeasuresItsLevelInLUFS) {
  for (const double amplitude : {1.0, 0.5, 0.1, 0.01}) {
    SCOPED_TRACE(amplitude);
    const auto tone = sine(amplitude, 1000, 48000, 5);
    const LoudnessMeasurement m = measured(2, {tone, tone});
    // Each side has a mean square of A²/2, and the two add up to A², which is why the loudness
    // equals the peak level: 0.5 gives about -6.02 for both.
    EXPECT_NEAR(m.integratedLUFS, 20 * std::log10(amplitude), 0.1);
    // At 48 samples a cycle one sample falls right on the crest, so the peak needs no
    // interpolation to be found.
    EXPECT_NEAR(m.truePeakDBTP, 20 * std::log10(amplitude), 0.1);
    EXPECT_NEAR(m.loudnessRange, 0, 0.1);
  }
}

TEST(LoudnessAnalyzer, FeedingInBlocksMeasuresLikeOneBlock) {
  const auto tone = sine(0.3, 440, 44100, 4);
  LoudnessAnalyzer pieces(1, 44100);
  // Four seconds are 176400 samples, exactly 40 blocks of 4410. The end of each block is not
  // clamped, so a length that does not divide evenly would read past the tone.
  for (std::size_t start = 0; start < tone.size(); start += 4410) {
    pieces.process({std::vector<float>(tone.begin() + long(start), tone.begin() + long(start + 4410))});
  }
  EXPECT_EQ(pieces.measurement(), measured(1, {tone}, 44100));
}

TEST(LoudnessAnalyzer, EmptyAndSilentAudioMeasureNothing) {
  const LoudnessMeasurement empty;
  EXPECT_EQ(LoudnessAnalyzer(2, 48000).measurement(), empty);
  EXPECT_EQ(empty.integratedLUFS, -kInfinity);
  EXPECT_EQ(empty.truePeakDBTP, -kInfinity);
  EXPECT_EQ(empty.loudnessRange, 0);
  const std::vector<float> silence(48000 * 3, 0.0f);
  const LoudnessMeasurement quiet = measured(2, {silence, silence});
  // Silence lies below the absolute gate of the loudness measure, so no block is left to average
  // and the result stays at minus infinity.
  EXPECT_EQ(quiet.integratedLUFS, -kInfinity);
  EXPECT_EQ(quiet.truePeakDBTP, -kInfinity);
  EXPECT_EQ(quiet.loudnessRange, 0);
  // libebur128 refuses a rate of zero: the analyzer then ignores what it is given.
  EXPECT_EQ(measured(2, {sine(0.5, 1000, 48000, 1), sine(0.5, 1000, 48000, 1)}, 0), empty);
  // No lists at all, or an empty first list, must be accepted and leave the measurement at its
  // defaults.
  EXPECT_EQ(measured(2, {}), empty);
  EXPECT_EQ(measured(2, {{}, silence}), empty);
}

TEST(LoudnessAnalyzer, MapsChannelsByCount) {
  const auto tone = sine(0.5, 1000, 48000, 3);
  const std::vector<float> silence(tone.size(), 0.0f);

  LoudnessAnalyzer none(0, 48000);
  // A channel count of zero is raised to one.
  EXPECT_EQ(none.channelCount(), 1);
  none.process({tone});
  // One channel is the centre, weighted 1: a mono sine is 3 dB under the same sine on both sides.
  EXPECT_NEAR(none.measurement().integratedLUFS, 20 * std::log10(0.5) - 3.01, 0.1);

  // Six channels are 5.1: the LFE (channel 3) does not count, the surrounds weigh 1.5 dB more.
  const auto front = measured(6, {tone, silence, silence, silence, silence, silence});
  // The lists run left, right, centre, LFE, left surround, right surround, so index 3 is the LFE
  // and index 4 a surround.
  const auto lfe = measured(6, {silence, silence, silence, tone, silence, silence});
  const auto surround = measured(6, {silence, silence, silence, silence, tone, silence});
  EXPECT_EQ(lfe.integratedLUFS, -kInfinity);
  // Taking the difference cancels the level of the tone and leaves only the channel weight: a
  // factor of 1.41 is about 1.5 dB.
  EXPECT_NEAR(surround.integratedLUFS - front.integratedLUFS, 1.5, 0.05);
}

TEST(LoudnessAnalyzer, MissingOrShortListsAreSilentAndExtraListsIgnored) {
  const auto left = sine(0.5, 1000, 48000, 3);
  const auto right = sine(0.25, 700, 48000, 3);
  const std::vector<float> silence(left.size(), 0.0f);
  // The first 48000 of 144000 samples; the padded copy spells out the silence that the analyzer
  // has to supply by itself.
  std::vector<float> shortRight(right.begin(), right.begin() + long(right.size() / 3));
  std::vector<float> paddedRight = shortRight;
  paddedRight.resize(right.size(), 0.0f);

  EXPECT_EQ(measured(3, {left, right}), measured(3, {left, right, silence}));
  EXPECT_EQ(measured(2, {left, right, left, left}), measured(2, {left, right}));
  EXPECT_EQ(measured(2, {left, shortRight}), measured(2, {left, paddedRight}));
  // What a longer block left in the interleaving space must not leak into a shorter list's tail.
  LoudnessAnalyzer reused(2, 48000);
  reused.process({left, right});
  // The right list ends after a third of the block. If the rest were not cleared, it would still
  // hold the 700 Hz tone of the call before and read louder than the padded run.
  reused.process({left, shortRight});
  LoudnessAnalyzer fresh(2, 48000);
  fresh.process({left, right});
  fresh.process({left, paddedRight});
  EXPECT_EQ(reused.measurement(), fresh.measurement());
}

TEST(LoudnessAnalyzer, MeasuresOnAWorkerWithAFreshAnalyzer) {
  const auto tone = sine(0.5, 1000, 48000, 3);
  // The work runs elsewhere, so the result is read only after the wait; it must equal the direct
  // measurement exactly.
  auto future = LoudnessAnalyzer::measure({tone, tone}, 48000);
  future.waitForFinished();
  EXPECT_EQ(future.result(), measured(2, {tone, tone}));
}

TEST(TruePeakDetector, FindsThePeakBetweenSamples) {
  // A quarter of the sample rate at 45°: every sample is ±A/√2, 3 dB under the peak A between them.
  const double amplitude = 0.5;
  const auto tone = sine(amplitude, 12000, 48000, 0.1, std::numbers::pi / 4);
  float sampleMax = 0;
  for (const float s : tone) sampleMax = std::max(sampleMax, std::abs(s));
  // Checks the premise first: the samples reach only 0.354, about -9.03 dB, so a detector that
  // looked at samples alone would fail the next check by 3 dB.
  ASSERT_NEAR(20 * std::log10(sampleMax), 20 * std::log10(amplitude) - 3.01, 0.01);

  TruePeakDetector detector(1);
  detector.process({tone});
  EXPECT_NEAR(detector.truePeakDBTP(), 20 * std::log10(amplitude), 0.5);
  ASSERT_EQ(detector.perChannelDBTP().size(), 1u);
  EXPECT_EQ(detector.perChannelDBTP()[0], detector.truePeakDBTP());
}

TEST(TruePeakDetector, BlocksContinueOneSignal) {
  const auto left = sine(0.5, 9000, 48000, 0.05, 0.3);
  const auto right = sine(0.7, 11000, 48000, 0.05, 1.1);
  TruePeakDetector whole(2);
  whole.process({left, right});
  // Five samples are fewer than the filter has taps, so those blocks only work if earlier samples
  // are carried over from call to call.
  for (const std::size_t block : {std::size_t(5), std::size_t(12), std::size_t(100)}) {
    SCOPED_TRACE(block);
    TruePeakDetector pieces(2);
    for (std::size_t start = 0; start < left.size(); start += block) {
      const std::size_t end = std::min(left.size(), start + block);
      pieces.process({std::vector<float>(left.begin() + long(start), left.begin() + long(end)),
                      std::vector<float>(right.begin() + long(start), right.begin() + long(end))});
    }
    EXPECT_EQ(pieces.peakAbs(), whole.peakAbs());
  }
}

TEST(TruePeakDetector, EdgeCases) {
  TruePeakDetector none(0);
  EXPECT_EQ(none.channelCount(), 1);
  EXPECT_EQ(none.truePeakDBTP(), -kInfinity);

  TruePeakDetector zeros(2);
  zeros.process({std::vector<float>(256, 0.0f), std::vector<float>(256, 0.0f)});
  EXPECT_EQ(zeros.peakAbs(), (std::vector<float>{0, 0}));
  EXPECT_EQ(zeros.truePeakDBTP(), -kInfinity);

  TruePeakDetector half(1);
  std::vector<float> block(64, 0.0f);
  // Negative on purpose, since the peak is taken from absolute values.
  block[20] = -0.5f;
  half.process({block});
  // The largest tap is about 0.9989, so the filter alone would give 0.4994 and fall just short.
  // The bound holds only if the sample itself counts towards the peak too.
  EXPECT_GE(half.truePeakDBTP(), 20 * std::log10(0.5));

  // A second list shorter than the first is silent past its end; channels without a list keep their peaks.
  TruePeakDetector ragged(3);
  ragged.process({std::vector<float>(64, 0.1f), {0.2f, -0.2f}});
  TruePeakDetector padded(3);
  std::vector<float> second(64, 0.0f);
  second[0] = 0.2f;
  second[1] = -0.2f;
  padded.process({std::vector<float>(64, 0.1f), second});
  EXPECT_EQ(ragged.peakAbs(), padded.peakAbs());
  EXPECT_EQ(ragged.peakAbs()[2], 0.0f);
}

TEST(TruePeakDetector, TapsAreTheWindowedSincOfTheirPhase) {
  const auto& taps = TruePeakDetector::phaseTaps();
  // The sinc is 1 at its centre, which leaves the window alone: position 24 of 0 to 47 gives about
  // 0.9989.
  EXPECT_FLOAT_EQ(taps[0][6], 0.5f - 0.5f * float(std::cos(2 * std::numbers::pi * 24 / 47)));  // x = 0
  EXPECT_NEAR(taps[0][5], 0.0f, 1e-7);         // x = -1: a zero of the sinc
  // Works out to 0.5 - 6 + 7 = 1.5 samples from the centre; the window position is 2 + 4 × 7 = 30.
  const double x = 2.0 / 4 - 6 + 4 * 7.0 / 4;  // phase 2, tap 7: n = 30
  EXPECT_FLOAT_EQ(taps[2][7], float((0.5 - 0.5 * std::cos(2 * std::numbers::pi * 30 / 47)) *
                                    std::sin(std::numbers::pi * x) / (std::numbers::pi * x)));
}

// The gain of a section at `frequency`, in dB.
double gainDB(const Biquad& f, double frequency, double rate) {
  // This is the delay of one sample, z to the power of -1, so the polynomials below use rising
  // powers. The leading 1.0 stands for a0, which the section has already divided out.
  const std::complex<double> z = std::polar(1.0, -2 * std::numbers::pi * frequency / rate);
  const auto h = (f.b0 + f.b1 * z + f.b2 * z * z) / (1.0 + f.a1 * z + f.a2 * z * z);
  return 20 * std::log10(std::abs(h));
}

TEST(Biquad, DesignsHaveTheirCookbookGains) {
  constexpr double kRate = 48000;
  struct Case {
    const char* name;
    Biquad filter;
    double frequency;
    double expectedDB;
    double tolerance = 0.05;
  };
  // Shelves are probed far from the corner, where they have settled at their full gain or at 0 dB.
  // A high pass has a gain equal to Q at its corner, so 1/√2 gives -3.0103 dB. For the band pass a
  // decade away, 4 × 9.9² is Q² times the squared detuning, about -25.9 dB.
  const Case cases[] = {
      {"low shelf below its corner", Biquad::lowShelf(200, 6, 0.707, kRate), 5, 6},
      {"low shelf above its corner", Biquad::lowShelf(200, 6, 0.707, kRate), 20000, 0},
      {"high shelf near Nyquist", Biquad::highShelf(3000, -4, 0.707, kRate), 23900, -4},
      {"high shelf below its corner", Biquad::highShelf(3000, -4, 0.707, kRate), 20, 0},
      {"peaking at its centre", Biquad::peaking(1000, 9, 1.4, kRate), 1000, 9},
      {"peaking far away", Biquad::peaking(1000, 9, 1.4, kRate), 20000, 0},
      {"high pass at its corner, Q 1/√2", Biquad::highPass(100, std::sqrt(0.5), kRate), 100, -3.0103},
      {"high pass in its pass band", Biquad::highPass(100, std::sqrt(0.5), kRate), 10000, 0},
      {"band pass at its centre", Biquad::bandPass(2000, 2, kRate), 2000, 0},
      // The analogue prototype's value; the bilinear transform bends it a little.
      {"band pass a decade away", Biquad::bandPass(2000, 2, kRate), 200, -10 * std::log10(1 + 4 * 9.9 * 9.9), 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(gainDB(c.filter, c.frequency, kRate), c.expectedDB, c.tolerance);
  }
  // BS.1770's -0.691 dB offset cancels the K-weighting's gain at 1 kHz.
  const double kWeighting =
      gainDB(Biquad::kWeightingShelf(), 1000, kRate) + gainDB(Biquad::kWeightingHighPass(), 1000, kRate);
  // The two filters run one after the other, so their gains in decibels add.
  EXPECT_NEAR(kWeighting, 0.691, 0.01);
}

TEST(Biquad, NormalisesRawCoefficientsAndFiltersInPlace) {
  const Biquad raw(2, 4, 6, 2, 1, 0.5);
  // The fourth argument is a0 and divides the others: 2, 4, 6 become 1, 2, 3, and 1, 0.5 become
  // 0.5, 0.25.
  EXPECT_EQ(raw, Biquad(1, 2, 3, 0.5, 0.25));

  Biquad filter = Biquad::peaking(1000, 6, 1, 48000);
  std::vector<float> buffer = sine(0.5, 800, 48000, 0.01);
  // Copied before any sample runs, so both filters start from the same state and the block form
  // can be held against the form for single samples.
  Biquad reference = filter;
  std::vector<float> expected;
  for (const float x : buffer) expected.push_back(float(reference.process(double(x))));
  filter.process(buffer);
  EXPECT_EQ(buffer, expected);
  EXPECT_EQ(filter, reference);

  filter.reset();
  EXPECT_EQ(filter.z1, 0);
  EXPECT_EQ(filter.z2, 0);
  // With the state cleared the first output depends on b0 alone; a leftover z1 would be added to
  // it.
  EXPECT_DOUBLE_EQ(filter.process(0.25), filter.b0 * 0.25);
}

}  // namespace
}  // namespace vorn
