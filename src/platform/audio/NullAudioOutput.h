#pragma once

#include "platform/audio/PlayerAudioOutput.h"
#include "platform/audio/PlayerClock.h"

#include <memory>

namespace vorn {

// The output when no audio device exists (tests, CI, machines without sound): plays nothing and lets
// time pass by its clock, discarding the samples it would have played so the decoder keeps going.
class NullAudioOutput : public PlayerAudioOutput {
 public:
  explicit NullAudioOutput(std::shared_ptr<PlayerClock> clock);

  void start(std::shared_ptr<PlayerAudioRing> ring) override;
  void stop() override;
  double playedSeconds() const override;
  void setMuted(bool) override {}

 private:
  std::shared_ptr<PlayerClock> m_clock;
  std::shared_ptr<PlayerAudioRing> m_ring;
  double m_startedAt = 0;
  bool m_running = false;
  mutable double m_discardedSeconds = 0;
};

}  // namespace vorn
