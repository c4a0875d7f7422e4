#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace vorn {

// Interleaved stereo float samples on their way from the player's decode thread to the audio output.
// One thread writes, the output reads; both sides may call from different threads.
class PlayerAudioRing {
 public:
  static constexpr int kChannelCount = 2;

  explicit PlayerAudioRing(int capacityFrames);

  int capacityFrames() const { return m_capacity; }
  int availableFrames() const;
  int freeFrames() const;
  // Copies as many of the frames as fit; returns how many.
  int write(const float* samples, int frameCount);
  // Copies up to `frameCount` frames out; returns how many.
  int read(float* samples, int frameCount);
  void clear();

 private:
  mutable std::mutex m_mutex;
  std::vector<float> m_samples;
  int m_capacity = 0;
  std::int64_t m_readFrame = 0;
  std::int64_t m_writeFrame = 0;
};

}  // namespace vorn
