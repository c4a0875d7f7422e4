/*
 * Generates sine tones and passes them to the handler that start() stored. The mutex guards that
 * handler alone, as the format never changes.
 */
#include "media/recording/SyntheticAudioSource.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorn {

SyntheticAudioSource::SyntheticAudioSource(double sampleRate, int channelCount) : m_format{sampleRate, channelCount} {}

std::optional<RecordingError> SyntheticAudioSource::start(Handler handler) {
  std::lock_guard lock(m_mutex);
  m_handler = std::move(handler);
  return std::nullopt;
}

void SyntheticAudioSource::stop() {
  std::lock_guard lock(m_mutex);
  m_handler = nullptr;
}

void SyntheticAudioSource::emitTone(double frequency, float amplitude, double duration) {
  Handler handler;
  {
    std::lock_guard lock(m_mutex);
    // Copied so the handler runs outside the lock and may call stop() itself; a tone already under
    // way still finishes with the copy.
    handler = m_handler;
  }
  if (!handler) return;
  const double exactFrames = duration * m_format.sampleRate;
  // NaN or infinity has no frame count. A zero or negative duration passes, but the loop never
  // runs.
  if (!std::isfinite(exactFrames)) return;
  const auto frames = static_cast<std::int64_t>(std::llround(exactFrames));
  std::int64_t emitted = 0;
  while (emitted < frames) {
    // At 48 kHz, 0.1 seconds is 4800 frames: a buffer of 4096, then one of 704.
    const std::int64_t chunk = std::min(frames - emitted, kBufferFrames);
    PcmAudioBuffer buffer(m_format, chunk);
    for (std::int64_t i = 0; i < chunk; ++i) {
      const double n = static_cast<double>(emitted + i);
      const float sample =
          static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * n / m_format.sampleRate)) * amplitude;
      for (int channel = 0; channel < m_format.channelCount; ++channel) buffer.channel(channel)[i] = sample;
    }
    handler(buffer);
    emitted += chunk;
  }
}

}  // namespace vorn
