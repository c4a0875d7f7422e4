#pragma once

#include "platform/audio/PlayerAudioRing.h"

#include <QString>

#include <memory>

namespace vorn {

// Where the player's sound goes. Its `playedSeconds` is the player's master clock: the seconds of
// sound heard since `start`, so pictures follow what is heard. Main thread.
class PlayerAudioOutput {
 public:
  static constexpr int kSampleRate = 48000;

  virtual ~PlayerAudioOutput() = default;
  // Starts pulling samples from `ring` from zero played seconds.
  virtual void start(std::shared_ptr<PlayerAudioRing> ring) = 0;
  virtual void stop() = 0;
  virtual double playedSeconds() const = 0;
  virtual void setMuted(bool muted) = 0;
};

}  // namespace vorn
