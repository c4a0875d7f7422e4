#pragma once

#include "render/preview/AudioMix.h"
#include "render/preview/Composition.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vorn {

// Plays the sound of a built composition: decodes each segment of every composition audio track,
// plays it at its segment's speed with the pitch kept, runs the track's effect processing, applies
// the track's volume ramps and sums the tracks into interleaved float frames at a chosen rate. The
// mix is stereo, or 5.1 (L R C LFE Ls Rs) for an export in that layout: there a source of six or
// more channels keeps them apart, while stereo and mono sources play on the front pair as they
// would in stereo. The player reads it in blocks as it plays, the exports from start to end. Reads
// in order stay cheap; `seek` jumps. Not thread-safe: one reader per playing thread, over a
// composition and mix that nothing changes any more.
class AudioMixReader {
 public:
  static constexpr int kChannelCount = 2;
  static constexpr int kSurroundChannelCount = 6;

  // `channelCount` 6 mixes in 5.1; any other count mixes in stereo.
  AudioMixReader(std::shared_ptr<const Composition> composition, std::shared_ptr<const AudioMix> mix, int sampleRate,
                 int channelCount = kChannelCount);
  ~AudioMixReader();

  AudioMixReader(const AudioMixReader&) = delete;
  AudioMixReader& operator=(const AudioMixReader&) = delete;

  int sampleRate() const { return m_sampleRate; }
  // Channels of every frame read: 2 or 6.
  int channelCount() const { return m_channelCount; }
  // The composition's length in frames.
  std::int64_t frameCount() const { return m_frameCount; }
  // The frame the next read starts with.
  std::int64_t position() const { return m_position; }

  void seek(std::int64_t frame);
  // Mixes `frameCount` frames from the position into `out` (frameCount × channelCount floats) and moves on;
  // past the composition's end the frames are silent.
  void read(float* out, int frameCount);
  // The whole composition from its start.
  std::vector<float> readAll();

 private:
  struct SegmentStream;
  struct TrackState;

  void mixBlock(float* out, int frameCount);

  std::shared_ptr<const Composition> m_composition;
  std::shared_ptr<const AudioMix> m_mix;
  int m_sampleRate = 48000;
  int m_channelCount = kChannelCount;
  std::int64_t m_frameCount = 0;
  std::int64_t m_position = 0;
  std::vector<std::unique_ptr<TrackState>> m_tracks;
};

}  // namespace vorn
