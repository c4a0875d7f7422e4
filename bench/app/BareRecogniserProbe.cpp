// The recogniser on its own over a recording, as a floor for the application's captions of the same sound
// (captions_vs_bare_recogniser.py): the 16 kHz samples read, the model loaded, one utterance decoded, the words read
// out. Prints the process's CPU and wall seconds, and the words heard, as one JSON line.
//
//   vorn_bare_recogniser_probe <recording>

#include "../BenchTiming.h"
#include "../ProcessCpuTime.h"
#include "media/CaptionTranscription.h"
#include "platform/media/AudioDecoder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

// Exits with 2 on a wrong argument count and 1 when the recording can't be opened or the model
// doesn't load. Stdout gets nothing but the final JSON line, since errors go to stderr.
int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() != 2) {
    std::fprintf(stderr, "usage: vorn_bare_recogniser_probe <recording>\n");
    return 2;
  }
  using namespace vorn;
  // Both clocks start before the decoder opens and are read after the recogniser is freed, so
  // decoding, model loading and teardown all count, but application start-up does not.
  const double cpuBefore = bench::processCpuSeconds();
  QElapsedTimer wall;
  wall.start();
  auto decoder = AudioDecoder::open(arguments.at(1), AudioDecoder::Options{16000, 1, -1});
  if (!decoder.ok()) {
    std::fprintf(stderr, "cannot read %s\n", qPrintable(arguments.at(1)));
    return 1;
  }
  std::vector<std::int16_t> samples;
  // One second of sound per read at most.
  std::vector<float> buffer(16000);
  for (;;) {
    auto read = decoder.value()->read(buffer.data(), int(buffer.size()));
    if (!read.ok() || read.value() == 0) break;
    // Clamping comes before scaling because a decoded peak may pass full scale: 1.2 would become
    // 39320, beyond what 16 bits hold, but is stored as 32767.
    for (int i = 0; i < read.value(); ++i)
      samples.push_back(std::int16_t(std::lround(std::clamp(buffer[std::size_t(i)], -1.0f, 1.0f) * 32767.0f)));
  }
  const QString root = AppleSpeechTranscriber::defaultModelRoot() + QStringLiteral("/en-us");
  const QByteArray hmm = QFile::encodeName(root + QStringLiteral("/en-us"));
  const QByteArray lm = QFile::encodeName(root + QStringLiteral("/en-us.lm.bin"));
  const QByteArray dict = QFile::encodeName(root + QStringLiteral("/cmudict-en-us.dict"));
  // Silenced before the configuration is built, as parsing the arguments can already log.
  err_set_logfp(nullptr);
  cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
                                 dict.constData(), "-logfn", "/dev/null", nullptr);
  ps_decoder_t* recogniser = ps_init(config);
  if (!recogniser) {
    std::fprintf(stderr, "the model did not load\n");
    return 1;
  }
  ps_start_utt(recogniser);
  // The last argument marks the block as the whole utterance, so the features can be normalised
  // over all of it at once.
  ps_process_raw(recogniser, samples.data(), samples.size(), FALSE, TRUE);
  ps_end_utt(recogniser);
  int words = 0;
  // Markers such as <s>, <sil> or [NOISE] are segments too and are skipped: "<s> good [NOISE]
  // morning </s>" counts 2. The iterator frees itself on passing the last segment, so leaving this
  // loop early would need ps_seg_free.
  for (ps_seg_t* seg = ps_seg_iter(recogniser); seg; seg = ps_seg_next(seg)) {
    const char* word = ps_seg_word(seg);
    if (word && word[0] != '<' && word[0] != '[') ++words;
  }
  ps_free(recogniser);
  cmd_ln_free_r(config);
  std::printf("{\"cpu_s\": %.3f, \"wall_s\": %.3f, \"audio_s\": %.3f, \"words\": %d}\n",
              bench::processCpuSeconds() - cpuBefore, bench::elapsedMilliseconds(wall) / 1000,
              double(samples.size()) / 16000, words);
  return 0;
}
