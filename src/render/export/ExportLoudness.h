#pragma once

#include "render/export/ExportFrameSource.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <optional>

namespace vorn {

// The master gain that brings an export to a loudness target: integrated loudness and true peak
// measured per ITU-R BS.1770 over exactly the frames and channels that will be written.
struct ExportLoudnessResult {
  // -infinity for silence.
  double integratedLUFS = 0;
  // Largest true (inter-sample) peak of any channel, 1 = full scale.
  double truePeak = 0;
  double wantedGainDB = 0;
  double gainDB = 0;
  double gainLinear = 1;
  // The wanted gain was beyond ±20 dB.
  bool clamped = false;
  // The gain was lowered to keep the true peak at or below -1 dBTP.
  bool peakLimited = false;
};

class ExportLoudnessAnalyzer {
 public:
  static constexpr double kGainLimitDB = 20;
  // Sample peaks miss the overs that a DAC's reconstruction or a lossy encoder makes between
  // samples, so the ceiling holds for the true peak.
  static constexpr double kTruePeakCeilingDBTP = -1;

  // Measures `frameCount` frames from `startFrame` on; nothing when the measurement cannot be made or
  // `cancelled` was set.
  static std::optional<ExportLoudnessResult> analyze(ExportAudioSource& source, int sampleRate, int channelCount,
                                                     std::int64_t startFrame, std::int64_t frameCount,
                                                     double targetLUFS, const std::atomic<bool>* cancelled = nullptr);

  // The integrated loudness and the largest true peak of the sound file at `path` as a player decodes it.
  struct FileMeasure {
    double integratedLUFS = 0;  // -infinity for silence
    double truePeak = 0;        // 1 = full scale
  };
  static std::optional<FileMeasure> measureFile(const QString& path, int sampleRate, int channelCount,
                                                const std::atomic<bool>* cancelled = nullptr);

  // The largest true peak over the channels of the sound file at `path`, decoded at `sampleRate` into
  // `channelCount` channels (1 = full scale); nothing when it cannot be read or `cancelled` was set.
  static std::optional<double> truePeakOfFile(const QString& path, int sampleRate, int channelCount,
                                              const std::atomic<bool>* cancelled = nullptr);

  // The gain for a measured loudness and true peak: the distance to the target, within ±20 dB,
  // lowered until the true peak sits at -1 dBTP.
  static ExportLoudnessResult gainFor(double integratedLUFS, double truePeak, double targetLUFS);
};

}  // namespace vorn
