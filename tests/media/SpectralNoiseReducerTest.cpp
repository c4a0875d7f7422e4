/*
 * Checks SpectralNoiseReducer on made-up signals and on synthesised speech. process takes
 * interleaved samples with their channel count and rate, and gives back one 48 kHz signal per
 * channel, padded to whole frames, with one voice probability per frame. The reducer keeps a state
 * per channel between calls, so tests that compare two runs use separate reducers or call reset()
 * in between. The last test needs the flite program and fails without it.
 */
#include "media/SpectralNoiseReducer.h"
#include "platform/media/AudioDecoder.h"
#include "support/TempDir.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace vorn {
namespace {

// 480 samples, 10 ms at 48 kHz, as the cases below show: 3 frames are 1440 samples.
constexpr std::size_t kFrame = SpectralNoiseReducer::kFrameSize;

std::vector<float> tone(std::size_t count, double amplitude = 0.3, double frequency = 440, double rate = 48000) {
  std::vector<float> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = float(amplitude * std::sin(2 * std::numbers::pi * frequency * double(i) / rate));
  }
  return out;
}

// The seed is fixed by the caller, so a test gets the same noise on every run.
std::vector<float> whiteNoise(std::size_t count, double rms, unsigned seed) {
  std::mt19937 engine(seed);
  std::normal_distribution<float> normal(0.0f, float(rms));
  std::vector<float> out(count);
  for (float& sample : out) sample = normal(engine);
  return out;
}

// Level of the samples from `begin` up to but not including `end`; the range must not be empty. 10
// * log10 of the mean square equals 20 * log10 of the RMS. Pure silence gives minus infinity,
// which the speech test relies on when it compares levels.
double rmsDB(const std::vector<float>& samples, std::size_t begin, std::size_t end) {
  double sum = 0;
  for (std::size_t i = begin; i < end; ++i) sum += double(samples[i]) * samples[i];
  return 10 * std::log10(sum / double(end - begin));
}

TEST(SpectralNoiseReducer, PadsEveryChannelToWholeFrames) {
  struct Case {
    const char* name;
    std::size_t samples;
    int channels;
    double rate;
    std::size_t outputLength;
    std::size_t probabilities;
  };
  // 1000 samples need 3 frames, 1440 samples. 1001 stereo samples are 500 per channel, which need
  // 2 frames, 960. Two samples for three channels fill no time step, yet three empty channels are
  // still returned.
  const Case cases[] = {
      {"1000 mono samples", 1000, 1, 48000, 1440, 3},
      {"1001 interleaved stereo samples drop the last", 1001, 2, 48000, 960, 2},
      {"a rate within half a hertz of 48 kHz", 1000, 1, 48000.3, 1440, 3},
      {"fewer samples than channels", 2, 3, 48000, 0, 0},
      // 44105 samples at 44.1 kHz are 48005.4 at 48 kHz: the converter's tail must come out too, or the
      // output would end before 48000 and pad to 100 frames instead of 101.
      {"44.1 kHz", 44105, 1, 44100, 48480, 101},
      {"44.1 kHz stereo", 2 * 44105, 2, 44100, 48480, 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpectralNoiseReducer reducer;
    const auto result = reducer.process(tone(c.samples), c.channels, c.rate);
    ASSERT_EQ(result.channels.size(), std::size_t(c.channels));
    for (const auto& channel : result.channels) EXPECT_EQ(channel.size(), c.outputLength);
    // Stereo at 44.1 kHz expects 101 probabilities, not 202: there is one per frame, shared by the
    // channels.
    EXPECT_EQ(result.voiceProbabilities.size(), c.probabilities);
    for (const float p : result.voiceProbabilities) {
      EXPECT_GE(p, 0.0f);
      EXPECT_LE(p, 1.0f);
    }
  }
}

TEST(SpectralNoiseReducer, ConvertsToAFortyEightKilohertzSignalOfTheRightLength) {
  // A 1 kHz tone at 44.1 kHz keeps its pitch: its zero crossings at 48 kHz come every 24 samples.
  SpectralNoiseReducer reducer;
  const std::size_t n = 44100;
  const auto result = reducer.process(tone(n, 0.5, 1000, 44100), 1, 44100);
  const auto& out = result.channels[0];
  int crossings = 0;
  // A tenth of a second is left out at each end to keep clear of edge effects. The 38400 samples
  // between are 0.8 s, and 1 kHz crosses zero twice a cycle, which makes 1600. Samples passed on
  // without conversion would cross every 22.05 samples, about 1741 times.
  for (std::size_t i = 4800; i < 43200; ++i) crossings += (out[i - 1] < 0) != (out[i] < 0);
  EXPECT_NEAR(crossings, 2 * 1000 * 0.8, 4);
}

TEST(SpectralNoiseReducer, EmptyInputTouchesNothing) {
  SpectralNoiseReducer reducer;
  // With no input at all there are no channels in the result, although two were asked for, and no
  // state is created.
  const auto result = reducer.process({}, 2, 48000);
  EXPECT_TRUE(result.channels.empty());
  EXPECT_TRUE(result.voiceProbabilities.empty());
  EXPECT_EQ(reducer.stateCount(), 0);
  reducer.process(tone(960), 2, 48000);
  EXPECT_EQ(reducer.stateCount(), 2);
  reducer.process(tone(480), 1, 48000);
  // A mono call after a stereo one keeps the second channel's state; only reset() drops states.
  EXPECT_EQ(reducer.stateCount(), 2);
  reducer.reset();
  EXPECT_EQ(reducer.stateCount(), 0);
}

TEST(SpectralNoiseReducer, StatesCarryFromCallToCallUntilReset) {
  const auto signal = [] {
    // Two channels of 20 frames, interleaved. Half of that is 10 whole frames per channel, so
    // neither part is padded; a cut inside a frame would put zeros in the middle of the joined
    // signal.
    auto noise = whiteNoise(2 * 20 * kFrame, 0.05, 7);
    const auto t = tone(noise.size(), 0.2, 300);
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] += t[i];
    return noise;
  }();
  const std::vector<float> firstPart(signal.begin(), signal.begin() + long(signal.size() / 2));
  const std::vector<float> secondPart(signal.begin() + long(signal.size() / 2), signal.end());

  SpectralNoiseReducer whole;
  const auto all = whole.process(signal, 2, 48000);

  SpectralNoiseReducer pieces;
  const auto first = pieces.process(firstPart, 2, 48000);
  const auto second = pieces.process(secondPart, 2, 48000);
  for (std::size_t c = 0; c < 2; ++c) {
    std::vector<float> joined = first.channels[c];
    joined.insert(joined.end(), second.channels[c].begin(), second.channels[c].end());
    // The samples must match exactly, not nearly: cutting the input at a frame edge may not change
    // a single one.
    EXPECT_EQ(joined, all.channels[c]);
  }
  std::vector<float> probabilities = first.voiceProbabilities;
  probabilities.insert(probabilities.end(), second.voiceProbabilities.begin(), second.voiceProbabilities.end());
  EXPECT_EQ(probabilities, all.voiceProbabilities);

  const auto again = pieces.process(firstPart, 2, 48000);
  // The same input gives another output when earlier sound is remembered. This shows that the
  // state matters, and that the equality after reset() below means something.
  EXPECT_NE(again.channels, first.channels);
  pieces.reset();
  const auto afterReset = pieces.process(firstPart, 2, 48000);
  EXPECT_EQ(afterReset.channels, first.channels);
  EXPECT_EQ(afterReset.voiceProbabilities, first.voiceProbabilities);
}

TEST(SpectralNoiseReducer, ClampsSamplesBeyondFullScale) {
  // Samples past ±1 must saturate like samples at ±1; wrapped, +1.5 would become a negative value.
  const auto loud = tone(10 * kFrame, 1.6, 200);
  std::vector<float> clamped = loud;
  for (float& s : clamped) s = std::clamp(s, -1.0f, 1.0f);
  // Two fresh reducers, because a shared one would carry the state of the first run into the
  // second.
  SpectralNoiseReducer a;
  SpectralNoiseReducer b;
  const auto fromLoud = a.process(loud, 1, 48000);
  const auto fromClamped = b.process(clamped, 1, 48000);
  EXPECT_EQ(fromLoud.channels, fromClamped.channels);
  EXPECT_EQ(fromLoud.voiceProbabilities, fromClamped.voiceProbabilities);
}

// Speech synthesised by flite, decoded to 48 kHz mono.
std::vector<float> speech(const test::TempDir& dir) {
  const QString flite = QStandardPaths::findExecutable(QStringLiteral("flite"));
  if (flite.isEmpty()) {
    // A missing program is a failure, not a skip. The empty result then stops the calling test at
    // its length check.
    ADD_FAILURE() << "flite is not installed (scripts/install-deps installs it)";
    return {};
  }
  const QString path = dir.path(QStringLiteral("speech.wav"));
  QProcess process;
  process.start(flite,
                {QStringLiteral("-t"),
                 QStringLiteral("The quick brown fox jumps over the lazy dog. She sells sea shells by the shore."),
                 QStringLiteral("-o"), path});
  // waitForFinished also returns false when the program could not be started or takes over a
  // minute.
  if (!process.waitForFinished(60000) || process.exitCode() != 0) {
    ADD_FAILURE() << "flite failed: " << process.readAllStandardError().toStdString();
    return {};
  }
  auto decoder = AudioDecoder::open(path, {48000, 1, -1});
  if (!decoder) {
    ADD_FAILURE() << decoder.error().description.toStdString();
    return {};
  }
  std::vector<float> samples;
  std::vector<float> block(4800);
  while (true) {
    auto read = decoder.value()->read(block.data(), int(block.size()));
    // A failed read ends the loop just as the end of the file does, and the samples read so far
    // are kept.
    if (!read || read.value() == 0) break;
    samples.insert(samples.end(), block.begin(), block.begin() + read.value());
  }
  return samples;
}

TEST(SpectralNoiseReducer, QuietsNoiseAndTellsSpeechFromIt) {
  test::TempDir dir;
  const std::vector<float> voice = speech(dir);
  ASSERT_GT(voice.size(), 48000u);

  // Two seconds of noise alone, the speech over the noise, two more seconds of noise alone.
  const std::size_t lead = 2 * 48000;
  const std::size_t tail = 2 * 48000;
  std::vector<float> clean(lead, 0.0f);
  clean.insert(clean.end(), voice.begin(), voice.end());
  clean.resize(clean.size() + tail, 0.0f);
  // -30 dB below full scale is an RMS of about 0.0316.
  const double noiseRms = std::pow(10.0, -30.0 / 20);
  std::vector<float> mixed = whiteNoise(clean.size(), noiseRms, 1234);
  for (std::size_t i = 0; i < mixed.size(); ++i) mixed[i] += clean[i];

  SpectralNoiseReducer reducer;
  const auto result = reducer.process(mixed, 1, 48000);
  const auto& out = result.channels[0];
  // Padding can only lengthen the signal, so every index into `mixed` used below is valid in `out`
  // too.
  ASSERT_GE(out.size(), mixed.size());

  // After the first second the reducer has learnt the noise: the stretches of noise alone drop 6 dB.
  const std::size_t tailStart = lead + voice.size();
  // Measuring starts at sample 48000, one second in. A drop of 6 dB is about half the amplitude.
  EXPECT_LE(rmsDB(out, 48000, lead), rmsDB(mixed, 48000, lead) - 6);
  EXPECT_LE(rmsDB(out, tailStart, tailStart + tail), rmsDB(mixed, tailStart, tailStart + tail) - 6);

  // Frames where the speech is well above the noise against frames of noise alone, after the first second.
  double speechSum = 0, noiseSum = 0;
  int speechFrames = 0, noiseFrames = 0;
  // Frame 100 begins at 100 * 480 = 48000 samples, so the first second is left out here as well.
  for (std::size_t k = 100; k < result.voiceProbabilities.size(); ++k) {
    const std::size_t begin = k * kFrame;
    // The last frame may be padded beyond the input, so its end is cut to fit. The check that
    // follows keeps an empty range away from rmsDB.
    const std::size_t end = std::min(begin + kFrame, clean.size());
    if (end <= begin) break;
    const double level = rmsDB(clean, begin, end);
    // Speech counts from 10 dB above the noise. Frames across the edge of the speech, and the
    // quiet ones within it, go into neither sum.
    if (begin >= lead && end <= tailStart && level > -20) {
      speechSum += result.voiceProbabilities[k];
      ++speechFrames;
    } else if (end <= lead || begin >= tailStart) {
      noiseSum += result.voiceProbabilities[k];
      ++noiseFrames;
    }
  }
  ASSERT_GT(speechFrames, 20);
  // The lead gives exactly 100 frames after its first second, so more than 100 also requires
  // frames from the tail. Both checks keep the divisions below from dividing by zero.
  ASSERT_GT(noiseFrames, 100);
  EXPECT_GT(speechSum / speechFrames, noiseSum / noiseFrames);
}

}  // namespace
}  // namespace vorn
