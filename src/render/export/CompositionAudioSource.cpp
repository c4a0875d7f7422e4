/*
 * Supplies an export with interleaved sound from a mix reader that runs in stereo or 5.1. start
 * chooses the reader's layout and position and has to come before read, which writes silence until
 * then. read passes the reader's frames straight through when the channel counts match and
 * otherwise rearranges the stereo mix.
 */
#include "render/export/CompositionAudioSource.h"

#include "render/preview/AudioMixReader.h"

#include <algorithm>

namespace vorn {

CompositionAudioSource::CompositionAudioSource(std::shared_ptr<const Composition> composition,
                                               std::shared_ptr<const AudioMix> mix)
    : m_composition(std::move(composition)), m_mix(std::move(mix)) {}

// Defined here because deleting the reader needs the complete AudioMixReader, which the header
// only declares.
CompositionAudioSource::~CompositionAudioSource() = default;

// Without an audio track the answer is 0; a lone mono source still reports stereo, and a
// six-channel segment raises it to 6.
int CompositionAudioSource::sourceChannelCount() const {
  if (!m_composition) return 0;
  int most = 0;
  for (const CompositionTrack& track : m_composition->tracks()) {
    if (track.mediaType() != CompositionMediaType::audio) continue;
    // A track, even one whose media says nothing of its channels, plays at least in stereo.
    most = std::max(most, AudioMixReader::kChannelCount);
    for (const CompositionTrackSegment& segment : track.segments()) {
      if (segment.source) most = std::max(most, segment.source->channelCount);
    }
  }
  return most;
}

void CompositionAudioSource::start(int sampleRate, int channelCount, std::int64_t frame) {
  m_channelCount = std::max(channelCount, 1);
  const int mixChannels = m_channelCount == AudioMixReader::kSurroundChannelCount
                              ? AudioMixReader::kSurroundChannelCount
                              : AudioMixReader::kChannelCount;
  // Compares the mix layout, not the export's channel count, so going from stereo to mono keeps
  // the reader and only seeks it.
  if (!m_reader || m_reader->sampleRate() != sampleRate || m_reader->channelCount() != mixChannels) {
    m_reader = std::make_unique<AudioMixReader>(m_composition, m_mix, sampleRate, mixChannels);
  }
  m_reader->seek(frame);
}

void CompositionAudioSource::read(float* out, int frameCount) {
  if (!m_reader) {
    std::fill(out, out + static_cast<std::ptrdiff_t>(frameCount) * m_channelCount, 0.0f);
    return;
  }
  if (m_reader->channelCount() == m_channelCount) {
    m_reader->read(out, frameCount);
    return;
  }
  // Any other layout is made from the stereo mix: mono as the mean of its sides, more channels
  // with it on the front pair.
  m_mixed.resize(static_cast<std::size_t>(frameCount) * AudioMixReader::kChannelCount);
  m_reader->read(m_mixed.data(), frameCount);
  for (int i = 0; i < frameCount; ++i) {
    const float left = m_mixed[static_cast<std::size_t>(i) * 2];
    const float right = m_mixed[static_cast<std::size_t>(i) * 2 + 1];
    float* frame = out + static_cast<std::ptrdiff_t>(i) * m_channelCount;
    if (m_channelCount == 1) {
      frame[0] = 0.5f * (left + right);
    } else {
      // Clears the whole frame first, since the caller's buffer may hold old samples: four
      // channels become left, right, 0, 0.
      std::fill(frame, frame + m_channelCount, 0.0f);
      frame[0] = left;
      frame[1] = right;
    }
  }
}

}  // namespace vorn
