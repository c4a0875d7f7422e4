// Captioning a minute of synthetic speech (flite's 16 kHz voice): the caption command's audio
// extraction of the clip range plus the on-device transcription (model load included), against a bare
// recogniser decode of the same 16 kHz samples (model load, one utterance, end). The goal is at most
// 1.2 times the bare figure and under half of real time on one core; the "rtf" counters give the
// share of real time.
#include "editor/GenerateCaptionsCommand.h"
#include "media/CaptionTranscription.h"
#include "platform/media/AudioDecoder.h"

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

void BM_CaptionClipOnDevice(benchmark::State& state) {
  const SpeechClip& clip = speechClip();
  QTemporaryDir dir;
  AppleSpeechTranscriber transcriber;
  std::size_t words = 0;
  for (auto _ : state) {
    const QString audio = dir.filePath(QStringLiteral("range.m4a"));
    if (auto error = GenerateCaptionsCommand::extractAudio(clip.path, 0, clip.seconds, audio))
      state.SkipWithError(qPrintable(*error));
    auto future = transcriber.transcribe(audio, QStringLiteral("en-US"), {});
    future.waitForFinished();
    const CaptionTranscriptionResult result = future.result();
    if (const auto* transcript = std::get_if<CaptionTranscript>(&result)) {
      words = 0;
      for (const CaptionLine& line : transcript->lines) words += std::size_t(line.words.size());
    } else {
      state.SkipWithError("no transcript");
    }
    QFile::remove(audio);
  }
  state.counters["words"] = double(words);
  state.counters["audio_s"] = clip.seconds;
  state.counters["rtf"] =
      benchmark::Counter(clip.seconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CaptionClipOnDevice)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

void BM_BareRecogniserDecode(benchmark::State& state) {
  const SpeechClip& clip = speechClip();
  const QString root = AppleSpeechTranscriber::defaultModelRoot() + QStringLiteral("/en-us");
  const QByteArray hmm = QFile::encodeName(root + QStringLiteral("/en-us"));
  const QByteArray lm = QFile::encodeName(root + QStringLiteral("/en-us.lm.bin"));
  const QByteArray dict = QFile::encodeName(root + QStringLiteral("/cmudict-en-us.dict"));
  err_set_logfp(nullptr);
  for (auto _ : state) {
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
  state.counters["audio_s"] = clip.seconds;
  state.counters["rtf"] =
      benchmark::Counter(clip.seconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BareRecogniserDecode)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace vorn
