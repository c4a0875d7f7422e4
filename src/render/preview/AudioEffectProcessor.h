#pragma once

#include "media/Biquad.h"
#include "render/audio/RoomReverb.h"
#include "render/preview/AudioEffectTapConfiguration.h"

#include <memory>
#include <vector>

namespace vorn {

// Runs one composition audio track's effect configuration over its sound, block after block: the
// room reverb, then every equaliser stage on each channel, then the stereo width. Made by the audio
// mix reader for each track with a configuration; its filter and reverb state carry from one block
// to the next, and `reset` clears them after a jump in time.
class AudioEffectProcessor {
 public:
  AudioEffectProcessor(const AudioEffectTapConfiguration& configuration, int channelCount, int sampleRate);

  // Works in place on `frameCount` interleaved frames.
  void process(float* interleaved, int frameCount);
  void reset();

  // The Audio EQ Cookbook section for a stage, with α from the stage's Q for all three kinds; the identity
  // for a band it cannot act on.
  static Biquad makeBiquad(const AudioEffectTapConfiguration::EQStage& stage, double sampleRate);

 private:
  int m_channelCount = 2;
  // The width as a fraction: 0 folds to mono, 1 leaves the image as it is.
  float m_stereoWidth = 1;
  std::vector<std::vector<Biquad>> m_filters;  // per channel, one per stage
  std::unique_ptr<RoomReverb> m_reverb;
};

}  // namespace vorn
