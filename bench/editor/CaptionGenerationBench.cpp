// Captioning a minute of synthetic speech (flite's 16 kHz voice): the caption command's audio
// extraction of the clip range plus the on-device transcription (model load included), against a bare
// recogniser decode of the same 16 kHz samples (model load, one utterance, end). The goal is at most
// 1.2 times the bare figure and under half of real time on one core; the "rtf" counters give the
// share of real time. The paired benchmark runs the two in turn and takes the ratio pair by pair, so a
// machine whose speed drifts during the run moves both sides of each ratio alike.
#include "../BenchTiming.h"
#include "../ProcessCpuTime.h"
#include "editor/GenerateCaptionsCommand.h"
#include "media/CaptionTranscription.h"
#include "platform/media/AudioDecoder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace vorn {
namespace {

struct SpeechClip {
  QString path;
  std::vector<std::int16_t> samples;  // 16 kHz mono
  double seconds = 0;
};

// About a minute of speech, made once per run.
const SpeechClip& speechClip() {
  static QTemporaryDir dir;
  static const SpeechClip clip = [] {
    SpeechClip made;
    made.path = dir.filePath(QStringLiteral("speech.wav"));
    const QString flite = QStandardPaths::findExecutable(QStringLiteral("flite"));
    if (flite.isEmpty()) qFatal("flite is needed to make the benchmark's speech");
    QStringList sentences;
    for (int i = 0; i < 8; ++i) {
      sentences << QStringLiteral("the quick brown fox jumps over the lazy dog near the river bank")
                << QStringLiteral("we will meet again tomorrow morning at the station before the train leaves");
    }
    QProcess process;
    process.start(flite, {QStringLiteral("-voice"), QStringLiteral("slt"), QStringLiteral("-t"),
                          sentences.join(QStringLiteral(". ")), QStringLiteral("-o"), made.path});
    if (!process.waitForFinished(120000) || process.exitCode() != 0) qFatal("flite failed");
    auto decoder = AudioDecoder::open(made.path, AudioDecoder::Options{16000, 1, -1});
    if (!decoder.ok()) qFatal("cannot read the speech back");
    std::vector<float> buffer(16000);
    for (;;) {
      auto read = decoder.value()->read(buffer.data(), int(buffer.size()));
      if (!read.ok() || read.value() == 0) break;
      for (int i = 0; i < read.value(); ++i)
        made.samples.push_back(std::int16_t(std::lround(std::clamp(buffer[std::size_t(i)], -1.0f, 1.0f) * 32767.0f)));
    }
    made.seconds = double(made.samples.size()) / 16000;
    return made;
  }();
  return clip;
}

// The caption command's work for the whole clip: the audio extraction, then the transcription. Returns the
// number of words, or nothing when either step failed.
std::optional<std::size_t> captionClip(const SpeechClip& clip, const QString& folder, double* extractionSeconds) {
  const QString audio = folder + QStringLiteral("/range.m4a");
  QElapsedTimer timer;
  timer.start();
  if (GenerateCaptionsCommand::extractAudio(clip.path, 0, clip.seconds, audio)) return std::nullopt;
  if (extractionSeconds) *extractionSeconds = bench::elapsedMilliseconds(timer) / 1000;
  AppleSpeechTranscriber transcriber;
  auto future = transcriber.transcribe(audio, QStringLiteral("en-US"), {});
  future.waitForFinished();
  QFile::remove(audio);
  const CaptionTranscriptionResult result = future.result();
  const auto* transcript = std::get_if<CaptionTranscript>(&result);
  if (!transcript) return std::nullopt;
  std::size_t words = 0;
  for (const CaptionLine& line : transcript->lines) words += std::size_t(line.words.size());
  return words;
}

// The recogniser on its own: model load, the 16 kHz samples as one utterance, the hypothesis, end.
void bareRecogniserDecode(const SpeechClip& clip) {
  const QString root = AppleSpeechTranscriber::defaultModelRoot() + QStringLiteral("/en-us");
  const QByteArray hmm = QFile::encodeName(root + QStringLiteral("/en-us"));
  const QByteArray lm = QFile::encodeName(root + QStringLiteral("/en-us.lm.bin"));
  const QByteArray dict = QFile::encodeName(root + QStringLiteral("/cmudict-en-us.dict"));
  err_set_logfp(nullptr);
  cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
                                 dict.constData(), "-logfn", "/dev/null", nullptr);
  ps_decoder_t* decoder = ps_init(config);
  ps_start_utt(decoder);
  ps_process_raw(decoder, clip.samples.data(), clip.samples.size(), FALSE, TRUE);
  ps_end_utt(decoder);
  benchmark::DoNotOptimize(ps_get_hyp(decoder, nullptr));
  ps_free(decoder);
  cmd_ln_free_r(config);
}

void BM_CaptionClipOnDevice(benchmark::State& state) {
  const SpeechClip& clip = speechClip();
  QTemporaryDir dir;
  std::size_t words = 0;
  for (auto _ : state) {
    const std::optional<std::size_t> counted = captionClip(clip, dir.path(), nullptr);
    if (!counted) state.SkipWithError("no transcript");
    words = counted.value_or(0);
  }
  state.counters["words"] = double(words);
  state.counters["audio_s"] = clip.seconds;
  state.counters["rtf"] =
      benchmark::Counter(clip.seconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CaptionClipOnDevice)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

void BM_BareRecogniserDecode(benchmark::State& state) {
  const SpeechClip& clip = speechClip();
  for (auto _ : state) bareRecogniserDecode(clip);
  state.counters["audio_s"] = clip.seconds;
  state.counters["rtf"] =
      benchmark::Counter(clip.seconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BareRecogniserDecode)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

// Each iteration is one pair: the caption command's work, then the bare decode, the first of the two taking
// turns from pair to pair. "wall_x" and "cpu_x" are the median ratios of the pairs (caption over bare),
// "_min" and "_max" their spread; "extract_s" is the median of the extraction's own wall time.
void BM_CaptionAgainstBareRecogniser(benchmark::State& state) {
  const SpeechClip& clip = speechClip();
  QTemporaryDir dir;
  std::vector<double> wallRatios;
  std::vector<double> cpuRatios;
  std::vector<double> extraction;
  std::vector<double> captionWall;
  std::vector<double> bareWall;
  for (auto _ : state) {
    double wall[2] = {0, 0};
    double cpu[2] = {0, 0};
    const bool bareFirst = wallRatios.size() % 2 == 1;
    for (int turn = 0; turn < 2; ++turn) {
      const bool bare = (turn == 0) == bareFirst;
      QElapsedTimer timer;
      timer.start();
      const double cpuBefore = bench::processCpuSeconds();
      if (bare) {
        bareRecogniserDecode(clip);
      } else {
        double extracted = 0;
        if (!captionClip(clip, dir.path(), &extracted)) state.SkipWithError("no transcript");
        extraction.push_back(extracted);
      }
      wall[bare ? 1 : 0] = bench::elapsedMilliseconds(timer) / 1000;
      cpu[bare ? 1 : 0] = bench::processCpuSeconds() - cpuBefore;
    }
    captionWall.push_back(wall[0]);
    bareWall.push_back(wall[1]);
    wallRatios.push_back(wall[0] / wall[1]);
    cpuRatios.push_back(cpu[0] / cpu[1]);
  }
  state.counters["wall_x"] = bench::medianOf(wallRatios);
  state.counters["wall_x_min"] = *std::min_element(wallRatios.begin(), wallRatios.end());
  state.counters["wall_x_max"] = *std::max_element(wallRatios.begin(), wallRatios.end());
  state.counters["cpu_x"] = bench::medianOf(cpuRatios);
  state.counters["cpu_x_min"] = *std::min_element(cpuRatios.begin(), cpuRatios.end());
  state.counters["cpu_x_max"] = *std::max_element(cpuRatios.begin(), cpuRatios.end());
  state.counters["caption_s"] = bench::medianOf(captionWall);
  state.counters["bare_s"] = bench::medianOf(bareWall);
  state.counters["extract_s"] = bench::medianOf(extraction);
  state.counters["audio_s"] = clip.seconds;
}
BENCHMARK(BM_CaptionAgainstBareRecogniser)->Unit(benchmark::kSecond)->Iterations(5)->UseRealTime();

}  // namespace
}  // namespace vorn
