/*
 * Applies reverb, equaliser and stereo width in place to interleaved sound. The constructor turns
 * the configuration into one filter chain per channel and, from two channels up, an optional
 * reverb; process then runs them block by block. Blocks must arrive in playing order, because the
 * filters and the reverb carry state from one to the next, until reset clears it.
 */
#include "render/preview/AudioEffectProcessor.h"

#include <algorithm>

namespace vorn {

namespace {

// Widths from here up count as full, and the width step is skipped.
constexpr float kFullWidth = 0.999f;

}  // namespace

AudioEffectProcessor::AudioEffectProcessor(const AudioEffectTapConfiguration& configuration, int channelCount,
                                           int sampleRate)
    : m_channelCount(std::max(channelCount, 1)) {
  const double width = configuration.stereoWidth;
  // Percent becomes a fraction held to 0 to 1: 50 gives 0.5, 150 gives 1 and -10 gives 0.
  m_stereoWidth = width <= 0 ? 0.0f : width > 100 ? 1.0f : static_cast<float>(width / 100);
  m_filters.resize(static_cast<std::size_t>(m_channelCount));
  // Each channel needs its own filters, as a shared one would mix the history of one channel into
  // another.
  for (auto& chain : m_filters) {
    for (const auto& stage : configuration.eqStages) chain.push_back(makeBiquad(stage, sampleRate));
  }
  // The room is stereo: in 5.1 it plays on the front pair; mono runs with the equaliser only.
  if (configuration.reverb && m_channelCount >= 2) {
    const auto& reverb = *configuration.reverb;
    m_reverb = std::make_unique<RoomReverb>(
        RoomReverb::Settings{reverb.preDelay, reverb.decay, reverb.diffusion, reverb.wetDry}, sampleRate);
  }
}

void AudioEffectProcessor::process(float* samples, int frameCount) {
  if (frameCount <= 0) return;
  if (m_reverb) m_reverb->process(samples, frameCount, m_channelCount);
  for (int channel = 0; channel < m_channelCount; ++channel) {
    auto& chain = m_filters[static_cast<std::size_t>(channel)];
    if (chain.empty()) continue;
    for (int frame = 0; frame < frameCount; ++frame) {
      // Samples are interleaved, so in stereo frame 3 of channel 1 is samples[7].
      float& sample = samples[frame * m_channelCount + channel];
      double x = sample;
      for (Biquad& biquad : chain) x = biquad.process(x);
      sample = static_cast<float>(x);
    }
  }
  if (m_channelCount >= 2 && m_stereoWidth < kFullWidth) {
    for (int frame = 0; frame < frameCount; ++frame) {
      float* pair = samples + frame * m_channelCount;
      // Taken before either sample is overwritten, as both lines below need the original middle.
      // With samples 1 and 0 and width 0.5, the middle is 0.5 and the pair becomes 0.75 and 0.25.
      // Channels past the first two are left alone.
      const float mid = (pair[0] + pair[1]) * 0.5f;
      pair[0] = mid + m_stereoWidth * (pair[0] - mid);
      pair[1] = mid + m_stereoWidth * (pair[1] - mid);
    }
  }
}

void AudioEffectProcessor::reset() {
  for (auto& chain : m_filters) {
    for (Biquad& biquad : chain) biquad.reset();
  }
  if (m_reverb) m_reverb->reset();
}

Biquad AudioEffectProcessor::makeBiquad(const AudioEffectTapConfiguration::EQStage& stage, double sampleRate) {
  using Kind = AudioEffectTapConfiguration::EQStage::Kind;
  // A band at or above the Nyquist frequency of a low output rate has nothing to act on, and its
  // coefficients would make the section unstable.
  if (!(stage.frequency > 0 && stage.frequency < sampleRate / 2) || !(stage.q > 0)) return Biquad();
  switch (stage.kind) {
    case Kind::lowShelf:
      return Biquad::lowShelf(stage.frequency, stage.gainDB, stage.q, sampleRate);
    case Kind::peak:
      return Biquad::peaking(stage.frequency, stage.gainDB, stage.q, sampleRate);
    case Kind::highShelf:
      return Biquad::highShelf(stage.frequency, stage.gainDB, stage.q, sampleRate);
  }
  return Biquad();
}

}  // namespace vorn
