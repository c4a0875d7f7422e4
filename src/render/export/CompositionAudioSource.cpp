#include "render/export/CompositionAudioSource.h"

#include "render/preview/AudioMixReader.h"

#include <algorithm>

namespace vorn {

CompositionAudioSource::CompositionAudioSource(std::shared_ptr<const Composition> composition,
                                               std::shared_ptr<const AudioMix> mix)
    : m_composition(std::move(composition)), m_mix(std::move(mix)) {}

CompositionAudioSource::~CompositionAudioSource() = default;

int CompositionAudioSource::sourceChannelCount() const {
  if (!m_composition) return 0;
  const auto& tracks = m_composition->tracks();
  const bool hasAudio = std::any_of(tracks.begin(), tracks.end(), [](const CompositionTrack& track) {
    return track.mediaType() == CompositionMediaType::audio;
  });
  return hasAudio ? AudioMixReader::kChannelCount : 0;
}

void CompositionAudioSource::start(int sampleRate, int channelCount, std::int64_t frame) {
  if (!m_reader || m_reader->sampleRate() != sampleRate) {
    m_reader = std::make_unique<AudioMixReader>(m_composition, m_mix, sampleRate);
  }
  m_reader->seek(frame);
  m_channelCount = channelCount;
}

void CompositionAudioSource::read(float* out, int frameCount) {
  if (!m_reader) {
    std::fill(out, out + static_cast<std::ptrdiff_t>(frameCount) * m_channelCount, 0.0f);
    return;
  }
  if (m_channelCount == 2) {
    m_reader->read(out, frameCount);
    return;
  }
  m_stereo.resize(static_cast<std::size_t>(frameCount) * 2);
  m_reader->read(m_stereo.data(), frameCount);
  for (int i = 0; i < frameCount; ++i) {
    const float left = m_stereo[static_cast<std::size_t>(i) * 2];
    const float right = m_stereo[static_cast<std::size_t>(i) * 2 + 1];
    float* frame = out + static_cast<std::ptrdiff_t>(i) * m_channelCount;
    if (m_channelCount == 1) {
      frame[0] = 0.5f * (left + right);
    } else {
      std::fill(frame, frame + m_channelCount, 0.0f);
      frame[0] = left;
      frame[1] = right;
    }
  }
}

}  // namespace vorn
