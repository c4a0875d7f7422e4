#pragma once

#include "render/export/ExportFrameSource.h"
#include "render/preview/AudioMix.h"
#include "render/preview/Composition.h"

#include <memory>
#include <vector>

namespace vorn {

class AudioMixReader;

// The sound of a built composition for an export, mixed in the export's channels: stereo, mono as
// the mean of the stereo mix's two sides, or 5.1, where sources of six channels keep them and the
// others play on the front pair.
class CompositionAudioSource : public ExportAudioSource {
 public:
  CompositionAudioSource(std::shared_ptr<const Composition> composition, std::shared_ptr<const AudioMix> mix);
  ~CompositionAudioSource() override;

  int sourceChannelCount() const override;
  void start(int sampleRate, int channelCount, std::int64_t frame) override;
  void read(float* out, int frameCount) override;

 private:
  std::shared_ptr<const Composition> m_composition;
  std::shared_ptr<const AudioMix> m_mix;
  std::unique_ptr<AudioMixReader> m_reader;
  int m_channelCount = 2;
  std::vector<float> m_mixed;
};

}  // namespace vorn
