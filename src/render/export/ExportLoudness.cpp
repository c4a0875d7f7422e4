/*
 * Measures integrated loudness and true peak with libebur128 and turns them into one master gain
 * for an export. Samples come either from an export source, over a fixed frame count, or from a
 * sound file read until its decoder runs dry. Both paths set the same channel weights, feed blocks
 * of 4096 frames, poll for a stop between blocks and end with no value when a step fails. The
 * source path then goes on to the gain calculation, which is plain arithmetic on the two
 * measurements. Measurement state is local to each call.
 */
#include "render/export/ExportLoudness.h"

#include "platform/Logging.h"
#include "platform/WorkStop.h"
#include "platform/media/AudioDecoder.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace vorn {

namespace {

struct StateFreer {
  // ebur128_destroy takes the address of the pointer and nulls it; here that is the by-value
  // parameter.
  void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};

using StatePtr = std::unique_ptr<ebur128_state, StateFreer>;

// The largest true peak any channel of `state` saw; nothing when the library cannot say.
std::optional<double> largestTruePeak(ebur128_state* state, int channelCount) {
  // Every channel counts here, the LFE included: its overs clip as well as any other's.
  double peak = 0;
  for (int channel = 0; channel < channelCount; ++channel) {
    double channelPeak = 0;
    if (ebur128_true_peak(state, static_cast<unsigned>(channel), &channelPeak) != EBUR128_SUCCESS) return std::nullopt;
    peak = std::max(peak, channelPeak);
  }
  return peak;
}

// How each channel counts towards loudness, the same for the mix and for the file written from it.
void weighChannels(ebur128_state* state, int channelCount) {
  // Must run before the first frames are added, since the library applies the weights as blocks
  // come in. Counts other than 1 and 6 keep the map ebur128_init set up.
  if (channelCount == 6) {
    // L R C LFE Ls Rs: the LFE channel does not count towards loudness, the surrounds are weighted.
    const int channels[6] = {EBUR128_LEFT,   EBUR128_RIGHT,         EBUR128_CENTER,
                             EBUR128_UNUSED, EBUR128_LEFT_SURROUND, EBUR128_RIGHT_SURROUND};
    for (unsigned c = 0; c < 6; ++c) ebur128_set_channel(state, c, channels[c]);
  } else if (channelCount == 1) {
    // A mono file plays on both speakers.
    ebur128_set_channel(state, 0, EBUR128_DUAL_MONO);
  }
}

}  // namespace

std::optional<ExportLoudnessAnalyzer::FileMeasure> ExportLoudnessAnalyzer::measureFile(
    const QString& path, int sampleRate, int channelCount, const std::atomic<bool>* cancelled) {
  if (sampleRate <= 0 || channelCount <= 0) return std::nullopt;
  auto opened = AudioDecoder::open(path, {sampleRate, channelCount, -1});
  if (!opened) return std::nullopt;
  std::unique_ptr<AudioDecoder> decoder = opened.take();
  // Both modes are needed: the loudness query fails without the first, the peak query without the
  // second.
  StatePtr state(ebur128_init(static_cast<unsigned>(channelCount), static_cast<unsigned long>(sampleRate),
                              EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK));
  if (!state) return std::nullopt;
  weighChannels(state.get(), channelCount);
  constexpr int kBlock = 4096;
  std::vector<float> block(static_cast<std::size_t>(kBlock) * channelCount);
  while (true) {
    if (WorkStop::joining(cancelled).stopRequested()) return std::nullopt;
    auto read = decoder->read(block.data(), kBlock);
    if (!read) return std::nullopt;
    const int frames = read.value();
    // Zero frames is the end of the file, while a decoding error has already returned above. A
    // file without frames ends up with -infinity loudness and a peak of 0.
    if (frames <= 0) break;
    if (ebur128_add_frames_float(state.get(), block.data(), static_cast<std::size_t>(frames)) != EBUR128_SUCCESS) {
      return std::nullopt;
    }
  }
  FileMeasure measure;
  if (ebur128_loudness_global(state.get(), &measure.integratedLUFS) != EBUR128_SUCCESS) return std::nullopt;
  const std::optional<double> peak = largestTruePeak(state.get(), channelCount);
  if (!peak) return std::nullopt;
  measure.truePeak = *peak;
  return measure;
}

std::optional<double> ExportLoudnessAnalyzer::truePeakOfFile(const QString& path, int sampleRate, int channelCount,
                                                             const std::atomic<bool>* cancelled) {
  // Runs the full measurement, so a failure in the loudness part also yields no peak.
  const std::optional<FileMeasure> measure = measureFile(path, sampleRate, channelCount, cancelled);
  if (!measure) return std::nullopt;
  return measure->truePeak;
}

ExportLoudnessResult ExportLoudnessAnalyzer::gainFor(double integratedLUFS, double truePeak, double targetLUFS) {
  ExportLoudnessResult result;
  result.integratedLUFS = integratedLUFS;
  result.truePeak = truePeak;
  // Silence wants an infinite gain, which the clamp below turns into +20 dB with `clamped` set.
  result.wantedGainDB =
      std::isfinite(integratedLUFS) ? targetLUFS - integratedLUFS : std::numeric_limits<double>::infinity();
  double gain = std::clamp(result.wantedGainDB, -kGainLimitDB, kGainLimitDB);
  result.clamped = std::abs(gain - result.wantedGainDB) > 1e-6;
  // A peak of 0 has no logarithm and needs no ceiling.
  if (truePeak > 0) {
    const double peakRoom = kTruePeakCeilingDBTP - 20.0 * std::log10(truePeak);
    // Comes after the clamp, so the ceiling wins and may push the gain below -20 dB. Example: -30
    // LUFS with peak 0.5 and target -14 wants 16 dB; the peak is at -6.02 dB, leaving 5.02 dB of
    // room, so the gain becomes 5.02 dB, about 1.78 linear.
    if (gain > peakRoom) {
      gain = peakRoom;
      result.peakLimited = true;
    }
  }
  result.gainDB = gain;
  result.gainLinear = std::pow(10.0, gain / 20.0);
  return result;
}

std::optional<ExportLoudnessResult> ExportLoudnessAnalyzer::analyze(ExportAudioSource& source, int sampleRate,
                                                                    int channelCount, std::int64_t startFrame,
                                                                    std::int64_t frameCount, double targetLUFS,
                                                                    const std::atomic<bool>* cancelled) {
  if (frameCount <= 0 || channelCount <= 0) return std::nullopt;
  StatePtr state(ebur128_init(static_cast<unsigned>(channelCount),
                                                                static_cast<unsigned long>(sampleRate),
                                                                EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK));
  if (!state) return std::nullopt;
  weighChannels(state.get(), channelCount);
  qCInfo(logMedia) << "ExportLoudnessAnalyzer: analysis pass started";
  source.start(sampleRate, channelCount, startFrame);
  constexpr int kBlock = 4096;
  std::vector<float> block(static_cast<std::size_t>(kBlock) * channelCount);
  for (std::int64_t done = 0; done < frameCount;) {
    if (WorkStop::joining(cancelled).stopRequested()) return std::nullopt;
    // The minimum is taken in 64 bits before narrowing. 10000 frames go in as 4096, 4096 and 1808.
    const int frames = static_cast<int>(std::min<std::int64_t>(kBlock, frameCount - done));
    source.read(block.data(), frames);
    if (ebur128_add_frames_float(state.get(), block.data(), static_cast<std::size_t>(frames)) != EBUR128_SUCCESS) {
      return std::nullopt;
    }
    done += frames;
  }
  double loudness = 0;
  if (ebur128_loudness_global(state.get(), &loudness) != EBUR128_SUCCESS) return std::nullopt;
  const std::optional<double> peak = largestTruePeak(state.get(), channelCount);
  if (!peak) return std::nullopt;
  qCInfo(logMedia).noquote()
      << QStringLiteral("ExportLoudnessAnalyzer: analysis pass complete — samples=%1").arg(frameCount * channelCount);
  ExportLoudnessResult result = gainFor(loudness, *peak, targetLUFS);
  // The clamp is repeated for the log because `gainDB` may already be lowered further by the peak
  // ceiling.
  if (result.clamped) {
    qCInfo(logMedia).noquote() << QStringLiteral("ExportLoudnessAnalyzer: gain clamped (%1 dB → %2 dB)")
                                      .arg(result.wantedGainDB)
                                      .arg(std::clamp(result.wantedGainDB, -kGainLimitDB, kGainLimitDB));
  }
  if (result.peakLimited) {
    qCInfo(logMedia).noquote() << QStringLiteral(
                                      "ExportLoudnessAnalyzer: gain limited to %1 dB to keep the true peak at %2 dBTP")
                                      .arg(result.gainDB)
                                      .arg(kTruePeakCeilingDBTP);
  }
  return result;
}

}  // namespace vorn
