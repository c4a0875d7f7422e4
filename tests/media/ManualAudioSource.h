#pragma once

#include "media/recording/RecordingAudioSource.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>

namespace vorn::test {

// A source the test feeds buffer by buffer, in any format; its start fails with `startFailure` when set.
class ManualAudioSource : public RecordingAudioSource {
 public:
  std::optional<RecordingError> startFailure;
  bool needsMicrophone = false;
  int starts = 0;
  int stops = 0;

  PcmAudioFormat format() const override { return PcmAudioFormat{48000, 1}; }
  QString name = QStringLiteral("Manual");
  QString displayName() const override { return name; }
  bool requiresMicrophoneAccess() const override { return needsMicrophone; }
  std::optional<RecordingError> start(Handler handler) override {
    ++starts;
    if (startFailure) return startFailure;
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
    return std::nullopt;
  }
  void stop() override {
    ++stops;
    std::lock_guard lock(m_mutex);
    m_handler = nullptr;
  }
  bool running() const {
    std::lock_guard lock(m_mutex);
    return static_cast<bool>(m_handler);
  }

  void push(const PcmAudioBuffer& buffer) {
    Handler handler;
    {
      std::lock_guard lock(m_mutex);
      handler = m_handler;
    }
    if (handler) handler(buffer);
  }
  // `seconds` of a 220 Hz tone at half scale in the given format, in buffers of 4096 frames, continuing the
  // phase of earlier calls.
  void pushTone(PcmAudioFormat format, double seconds) {
    auto frames = static_cast<std::int64_t>(std::llround(seconds * format.sampleRate));
    while (frames > 0) {
      const std::int64_t chunk = std::min<std::int64_t>(frames, 4096);
      PcmAudioBuffer buffer(format, chunk);
      for (std::int64_t i = 0; i < chunk; ++i) {
        const float sample = 0.5f * static_cast<float>(std::sin(m_phase));
        m_phase += 2.0 * 3.141592653589793 * 220.0 / format.sampleRate;
        for (int c = 0; c < format.channelCount; ++c) buffer.channel(c)[i] = sample;
      }
      push(buffer);
      frames -= chunk;
    }
  }

 private:
  mutable std::mutex m_mutex;
  Handler m_handler;
  double m_phase = 0;
};

}  // namespace vorn::test
