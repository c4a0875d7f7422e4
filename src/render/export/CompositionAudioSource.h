#pragma once

#include "render/export/ExportFrameSource.h"
#include "render/preview/AudioMix.h"
#include "render/preview/Composition.h"

#include <memory>
#include <vector>

namespace vorn {

class AudioMixReader;

// The sound of a built composition for an export: the stereo mix of its audio tracks, laid out in
// the export's channels (mono as the mean of both sides, 5.1 with the mix in front left and right).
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
  std::vector<float> m_stereo;
};

}  // namespace vorn
