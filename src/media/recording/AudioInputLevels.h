#pragma once

namespace vorn {

class PcmAudioBuffer;

// One meter reading of a buffer as linear full-scale amplitudes. The recording engine keeps the reading of
// the last buffer it wrote and the input level meter publishes them; views turn them into dBFS.
struct AudioInputLevels {
  static constexpr float kSilenceFloorDBFS = -120.0f;

  float rms = 0;
  float peak = 0;

  static AudioInputLevels zero() { return {}; }
  // The largest per-channel RMS and the largest magnitude of any channel over the frame length.
  static AudioInputLevels measure(const PcmAudioBuffer& buffer);
  // 20·log10(x), never under the floor; 0, negative and NaN give the floor.
  static float decibels(float linear);

  float rmsDBFS() const { return decibels(rms); }
  float peakDBFS() const { return decibels(peak); }

  bool operator==(const AudioInputLevels&) const = default;
};

}  // namespace vorn
