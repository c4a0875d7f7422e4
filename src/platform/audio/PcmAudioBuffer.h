#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace vorn {

// The shape of planar 32-bit float audio: full scale is ±1.0, one plane per channel.
struct PcmAudioFormat {
  double sampleRate = 0;
  int channelCount = 0;

  bool isValid() const { return sampleRate > 0 && channelCount > 0; }
  // "48000 Hz, 1 ch, float32 planar": names the format in failure texts.
  QString description() const;
  bool operator==(const PcmAudioFormat&) const = default;
};

// One buffer of planar float audio handed between capture, metering and recording. Its capacity is fixed at
// creation; the frame length says how many frames of each channel hold audio.
class PcmAudioBuffer {
 public:
  PcmAudioBuffer() = default;
  // Zeroed samples; the frame length starts at the capacity.
  PcmAudioBuffer(PcmAudioFormat format, std::int64_t frameCapacity);

  const PcmAudioFormat& format() const { return m_format; }
  int channelCount() const { return m_format.channelCount; }
  std::int64_t frameCapacity() const { return m_capacity; }
  std::int64_t frameLength() const { return m_length; }
  // Clamped to [0, capacity].
  void setFrameLength(std::int64_t frames);

  float* channel(int index) { return m_samples.data() + static_cast<std::size_t>(index) * m_capacity; }
  const float* channel(int index) const { return m_samples.data() + static_cast<std::size_t>(index) * m_capacity; }

 private:
  PcmAudioFormat m_format;
  std::int64_t m_capacity = 0;
  std::int64_t m_length = 0;
  std::vector<float> m_samples;
};

}  // namespace vorn
