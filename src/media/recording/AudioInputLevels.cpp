/*
 * Reduces a buffer to one RMS and one peak value and converts linear amplitudes to decibels.
 */
#include "media/recording/AudioInputLevels.h"

#include "platform/audio/PcmAudioBuffer.h"

#include <algorithm>
#include <cmath>

namespace vorn {

AudioInputLevels AudioInputLevels::measure(const PcmAudioBuffer& buffer) {
  const std::int64_t frames = buffer.frameLength();
  if (frames <= 0) return zero();
  AudioInputLevels levels;
  for (int channel = 0; channel < buffer.channelCount(); ++channel) {
    const float* samples = buffer.channel(channel);
    double sumOfSquares = 0;
    float magnitude = 0;
    for (std::int64_t i = 0; i < frames; ++i) {
      const float sample = samples[i];
      sumOfSquares += static_cast<double>(sample) * sample;
      magnitude = std::max(magnitude, std::fabs(sample));
    }
    // Takes the loudest channel instead of an average: RMS values of 0.5 and 0 give 0.5. The
    // running value comes first in std::max, so a NaN result is passed over.
    levels.rms = std::max(levels.rms, static_cast<float>(std::sqrt(sumOfSquares / static_cast<double>(frames))));
    levels.peak = std::max(levels.peak, magnitude);
  }
  return levels;
}

float AudioInputLevels::decibels(float linear) {
  // Written as a negation so that NaN, which fails the comparison, also takes this path.
  if (!(linear > 0)) return kSilenceFloorDBFS;
  return std::max(20.0f * std::log10(linear), kSilenceFloorDBFS);
}

}  // namespace vorn
