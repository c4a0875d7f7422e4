/*
 * Keeps two frame positions that count upwards and are reduced modulo the capacity only to find a
 * slot. Their difference is the fill level, so a full ring and an empty one stay distinct. Every
 * access to the positions holds the mutex.
 */
#include "platform/audio/PlayerAudioRing.h"

#include <algorithm>

namespace vorn {

// At least one frame, so the modulo in `read` and `write` never divides by zero.
PlayerAudioRing::PlayerAudioRing(int capacityFrames)
    : m_samples(static_cast<std::size_t>(std::max(capacityFrames, 1)) * kChannelCount),
      m_capacity(std::max(capacityFrames, 1)) {}

int PlayerAudioRing::availableFrames() const {
  std::lock_guard lock(m_mutex);
  return static_cast<int>(m_writeFrame - m_readFrame);
}

// With a single writer this room can only grow until that writer's next `write`.
int PlayerAudioRing::freeFrames() const {
  std::lock_guard lock(m_mutex);
  return m_capacity - static_cast<int>(m_writeFrame - m_readFrame);
}

int PlayerAudioRing::write(const float* samples, int frameCount) {
  std::lock_guard lock(m_mutex);
  // With capacity 4, write position 6 and read position 3, one frame is free: a write of 3 frames
  // stores one, in slot 6 % 4 = 2, and returns 1.
  const int count = std::min(frameCount, m_capacity - static_cast<int>(m_writeFrame - m_readFrame));
  for (int i = 0; i < count; ++i) {
    const auto slot = static_cast<std::size_t>((m_writeFrame + i) % m_capacity) * kChannelCount;
    m_samples[slot] = samples[i * kChannelCount];
    m_samples[slot + 1] = samples[i * kChannelCount + 1];
  }
  m_writeFrame += count;
  return std::max(count, 0);
}

int PlayerAudioRing::read(float* samples, int frameCount) {
  std::lock_guard lock(m_mutex);
  const int count = std::min(frameCount, static_cast<int>(m_writeFrame - m_readFrame));
  for (int i = 0; i < count; ++i) {
    const auto slot = static_cast<std::size_t>((m_readFrame + i) % m_capacity) * kChannelCount;
    samples[i * kChannelCount] = m_samples[slot];
    samples[i * kChannelCount + 1] = m_samples[slot + 1];
  }
  m_readFrame += count;
  return std::max(count, 0);
}

void PlayerAudioRing::clear() {
  std::lock_guard lock(m_mutex);
  m_readFrame = m_writeFrame = 0;
}

}  // namespace vorn
