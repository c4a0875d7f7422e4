#pragma once

#include "render/export/ExportFrameSource.h"

#include <atomic>
#include <cstdint>
#include <optional>

namespace vorn {

// The master gain that brings an export to a loudness target: integrated loudness measured per
// ITU-R BS.1770 over exactly the frames and channels that will be written.
struct ExportLoudnessResult {
  // -infinity for silence.
  double integratedLUFS = 0;
  // Largest absolute sample value, 1 = full scale.
  double samplePeak = 0;
  double wantedGainDB = 0;
  double gainDB = 0;
  double gainLinear = 1;
  // The wanted gain was beyond ±20 dB.
  bool clamped = false;
  // The gain was lowered to keep the sample peak at or below -1 dBFS.
  bool peakLimited = false;
};

class ExportLoudnessAnalyzer {
 public:
  static constexpr double kGainLimitDB = 20;
  static constexpr double kPeakCeilingDBFS = -1;

  // Measures `frameCount` frames from `startFrame` on; nothing when the measurement cannot be made or
  // `cancelled` was set.
  static std::optional<ExportLoudnessResult> analyze(ExportAudioSource& source, int sampleRate, int channelCount,
                                                     std::int64_t startFrame, std::int64_t frameCount,
                                                     double targetLUFS, const std::atomic<bool>* cancelled = nullptr);

  // The gain for a measured loudness and peak: the distance to the target, within ±20 dB, lowered
  // until the peak sits at -1 dBFS.
  static ExportLoudnessResult gainFor(double integratedLUFS, double samplePeak, double targetLUFS);
};

}  // namespace vorn
