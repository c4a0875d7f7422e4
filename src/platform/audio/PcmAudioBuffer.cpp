/*
 * Sizes and zeroes the sample store once, one plane after another at a stride of the capacity, so
 * changing the frame length moves no samples.
 */
#include "platform/audio/PcmAudioBuffer.h"

#include <QLocale>

#include <algorithm>

namespace vorn {

QString PcmAudioFormat::description() const {
  return QStringLiteral("%1 Hz, %2 ch, float32 planar")
      .arg(QLocale::c().toString(sampleRate, 'g', 10))
      .arg(channelCount);
}

// Negative sizes become zero. `m_samples` is sized from `m_capacity`, so that member must stay
// declared before it.
PcmAudioBuffer::PcmAudioBuffer(PcmAudioFormat format, std::int64_t frameCapacity)
    : m_format(format),
      m_capacity(std::max<std::int64_t>(frameCapacity, 0)),
      m_length(m_capacity),
      m_samples(static_cast<std::size_t>(std::max(format.channelCount, 0)) * static_cast<std::size_t>(m_capacity),
                0.0f) {}

void PcmAudioBuffer::setFrameLength(std::int64_t frames) { m_length = std::clamp<std::int64_t>(frames, 0, m_capacity); }

}  // namespace vorn
