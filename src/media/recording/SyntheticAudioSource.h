#pragma once

#include "media/recording/RecordingAudioSource.h"

#include <mutex>

namespace vorn {

// A source that needs no microphone: it delivers generated tones when asked. The agent's voice-over tool
// records with it on hosts without a usable microphone, and tests drive the recording road with it.
class SyntheticAudioSource final : public RecordingAudioSource {
 public:
  static constexpr std::int64_t kBufferFrames = 4096;

  // A valid format (positive rate, at least one channel) is the caller's duty.
  SyntheticAudioSource(double sampleRate, int channelCount);

  PcmAudioFormat format() const override { return m_format; }
  QString displayName() const override { return QStringLiteral("Synthetic"); }
  bool requiresMicrophoneAccess() const override { return false; }
  std::optional<RecordingError> start(Handler handler) override;
  void stop() override;

  // Delivers `duration` seconds of amplitude·sin(2π·frequency·n/rate) on every channel, on the calling thread,
  // in buffers of at most 4096 frames. The phase runs on across the buffers of one call. Nothing is delivered
  // while the source is stopped.
  void emitTone(double frequency, float amplitude, double duration);

 private:
  const PcmAudioFormat m_format;
  std::mutex m_mutex;
  Handler m_handler;
};

}  // namespace vorn
