// The waveform summary of a 10-minute stereo AAC file against the ffmpeg command line decoding the same
// file to the same canonical float PCM (the summary should take at most 1.25 times as long), reading the
// summary's sidecar against making it (at least 100 times faster), and 60 s of 48 kHz stereo through the
// noise reducer against a bare speexdsp loop over the same 16-bit frames (at most 1.3 times as long).
// The reducer returns 23 MB of fresh lists a call; on a virtual machine the first touches of those pages can
// cost as much as the conversions, and glibc hands large freed blocks back to the system, so every iteration
// pays them again. GLIBC_TUNABLES=glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=1073741824
// keeps them in the heap, to measure the processing alone.
#include "media/AudioWaveformGenerator.h"
#include "media/SpectralNoiseReducer.h"
#include "media/WaveformStore.h"

#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace vorn {
namespace {

struct LongAudio {
  QTemporaryDir dir;
  QString path;
  QString error;
};

// Ten minutes of two tones and a little noise, encoded once by the ffmpeg command line.
LongAudio& longAudio() {
  static LongAudio audio = [] {
    LongAudio made;
    made.path = made.dir.filePath(QStringLiteral("ten-minutes.m4a"));
    QProcess ffmpeg;
    ffmpeg.start(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
         QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("aevalsrc=0.4*sin(2*PI*440*t)+0.05*random(0)|0.3*sin(2*PI*554*t)+0.05*random(1):"
                        "s=48000:d=600"),
         QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("192k"), made.path});
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0) {
      made.error = QString::fromUtf8(ffmpeg.readAllStandardError());
    }
    return made;
  }();
  return audio;
}

void waveformSummary(benchmark::State& state) {
  LongAudio& audio = longAudio();
  if (!audio.error.isEmpty()) {
    state.SkipWithError(audio.error.toStdString().c_str());
    return;
  }
  for (auto _ : state) {
    AudioWaveformGenerator generator;
    auto future = generator.generate(audio.path, {});
    future.waitForFinished();
    benchmark::DoNotOptimize(future.result());
  }
}
BENCHMARK(waveformSummary)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void ffmpegDecode(benchmark::State& state) {
  LongAudio& audio = longAudio();
  if (!audio.error.isEmpty()) {
    state.SkipWithError(audio.error.toStdString().c_str());
    return;
  }
  for (auto _ : state) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), audio.path, QStringLiteral("-f"),
                  QStringLiteral("f32le"), QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-ar"),
                  QStringLiteral("48000"), QStringLiteral("-y"), QStringLiteral("/dev/null")});
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0) {
      state.SkipWithError("ffmpeg did not run");
      return;
    }
  }
}
BENCHMARK(ffmpegDecode)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void sidecarLoad(benchmark::State& state) {
  LongAudio& audio = longAudio();
  if (!audio.error.isEmpty()) {
    state.SkipWithError(audio.error.toStdString().c_str());
    return;
  }
  const auto key = WaveformStore::sidecarKey(audio.path);
  if (!key) {
    state.SkipWithError("no sidecar key");
    return;
  }
  if (!WaveformStore::readSidecar(*key)) {
    AudioWaveformGenerator generator;
    auto future = generator.generate(audio.path, {});
    future.waitForFinished();
    WaveformStore::writeSidecar(std::get<WaveformSummary>(future.result()), *key);
  }
  if (!WaveformStore::readSidecar(*key)) {
    state.SkipWithError("the sidecar was not written");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(WaveformStore::readSidecar(*key));
}
BENCHMARK(sidecarLoad)->UseRealTime()->Unit(benchmark::kMillisecond);

constexpr int kRate = 48000;
constexpr std::size_t kNoiseSeconds = 60;

// Speech-like tones in noise, interleaved stereo, at 48 kHz.
const std::vector<float>& noisyStereo() {
  static const std::vector<float> samples = [] {
    std::mt19937 engine(5);
    std::normal_distribution<float> noise(0.0f, 0.03f);
    std::vector<float> out(kNoiseSeconds * kRate * 2);
    for (std::size_t f = 0; f < out.size() / 2; ++f) {
      const double t = double(f) / kRate;
      const float voice = float(0.2 * std::sin(2 * std::numbers::pi * 180 * t) * (std::sin(t * 3) > 0 ? 1 : 0));
      out[2 * f] = voice + noise(engine);
      out[2 * f + 1] = 0.8f * voice + noise(engine);
    }
    return out;
  }();
  return samples;
}

void noiseReducer(benchmark::State& state) {
  const std::vector<float>& samples = noisyStereo();
  for (auto _ : state) {
    SpectralNoiseReducer reducer;
    benchmark::DoNotOptimize(reducer.process(samples, 2, kRate));
  }
}
BENCHMARK(noiseReducer)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

void bareSpeexLoop(benchmark::State& state) {
  const std::vector<float>& samples = noisyStereo();
  const std::size_t frames = samples.size() / 2;
  std::vector<std::vector<std::int16_t>> source(2, std::vector<std::int16_t>(frames));
  for (std::size_t f = 0; f < frames; ++f) {
    for (std::size_t c = 0; c < 2; ++c) {
      source[c][f] = std::int16_t(std::lrint(std::clamp(samples[2 * f + c] * 32768.0f, -32768.0f, 32767.0f)));
    }
  }
  std::vector<std::int16_t> work(frames);
  for (auto _ : state) {
    for (std::size_t c = 0; c < 2; ++c) {
      SpeexPreprocessState* speex = speex_preprocess_state_init(SpectralNoiseReducer::kFrameSize, kRate);
      spx_int32_t on = 1;
      speex_preprocess_ctl(speex, SPEEX_PREPROCESS_SET_DENOISE, &on);
      std::copy(source[c].begin(), source[c].end(), work.begin());
      for (std::size_t at = 0; at + SpectralNoiseReducer::kFrameSize <= frames;
           at += SpectralNoiseReducer::kFrameSize) {
        speex_preprocess_run(speex, work.data() + at);
      }
      speex_preprocess_state_destroy(speex);
    }
    benchmark::DoNotOptimize(work.data());
  }
}
BENCHMARK(bareSpeexLoop)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn
