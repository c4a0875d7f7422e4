#pragma once

#include "platform/audio/PlayerAudioOutput.h"

#include <QAudioDevice>

#include <memory>

class QAudioSink;

namespace vorn {

class PlayerAudioRingDevice;

// Plays the player's sound on an audio device through QAudioSink: 48 kHz float stereo pulled from
// the ring. Its clock counts the frames taken from the ring less those still waiting in the device's
// buffer, so a starved decoder holds time instead of letting pictures run ahead of the sound.
class QtAudioOutput : public PlayerAudioOutput {
 public:
  explicit QtAudioOutput(const QAudioDevice& device);
  ~QtAudioOutput() override;

  void start(std::shared_ptr<PlayerAudioRing> ring) override;
  void stop() override;
  double playedSeconds() const override;
  void setMuted(bool muted) override;

 private:
  QAudioDevice m_device;
  std::unique_ptr<QAudioSink> m_sink;
  std::unique_ptr<PlayerAudioRingDevice> m_source;
  bool m_muted = false;
};

}  // namespace vorn
