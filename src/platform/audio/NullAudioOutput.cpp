/*
 * Derives the played time from the clock alone and drains the ring as a side effect of being asked
 * for it, so the ring empties only while someone keeps calling `playedSeconds`.
 */
#include "platform/audio/NullAudioOutput.h"

#include <algorithm>
#include <vector>

namespace vorn {

NullAudioOutput::NullAudioOutput(std::shared_ptr<PlayerClock> clock) : m_clock(std::move(clock)) {}

void NullAudioOutput::start(std::shared_ptr<PlayerAudioRing> ring) {
  m_ring = std::move(ring);
  m_startedAt = m_clock->now();
  m_discardedSeconds = 0;
  m_running = true;
}

void NullAudioOutput::stop() {
  m_running = false;
  m_ring.reset();
}

double NullAudioOutput::playedSeconds() const {
  if (!m_running) return 0;
  const double played = std::max(0.0, m_clock->now() - m_startedAt);
  if (m_ring) {
    // Consume what a device would have played by now, so the decoder's ring never stays full.
    const int frames = static_cast<int>((played - m_discardedSeconds) * kSampleRate);
    if (frames > 0) {
      // A late call reads one ring's worth at most: after 0.5 s, 24000 frames are due, but a ring
      // of 9600 gives up 9600. All 24000 still count as discarded, so no debt is carried into
      // later calls.
      std::vector<float> scratch(static_cast<std::size_t>(std::min(frames, m_ring->capacityFrames())) * 2);
      m_ring->read(scratch.data(), static_cast<int>(scratch.size() / 2));
      m_discardedSeconds += static_cast<double>(frames) / kSampleRate;
    }
  }
  return played;
}

}  // namespace vorn
