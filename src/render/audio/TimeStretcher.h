#pragma once

#include <cstdint>
#include <vector>

namespace vorn {

// Changes the speed of interleaved float audio without changing its pitch (waveform-similarity
// overlap-add): Hann-windowed grains are laid at a fixed output hop and taken from the input at
// `rate` times that hop, each shifted within a small tolerance to where it best continues the grain
// before it, so periodic sound keeps its period. Input goes in with `push`, output comes out with
// `pull`; after `finish` the input counts as followed by silence.
class TimeStretcher {
 public:
  // `rate`: input seconds consumed per output second (2 plays twice as fast).
  TimeStretcher(double rate, int channelCount, int sampleRate);

  void push(const float* interleaved, int frameCount);
  void finish();
  // Whether `pull` can make no more output until more input arrives.
  bool needsInput() const;
  // Writes up to `frameCount` frames; fewer when input is missing (or, after `finish`, never).
  int pull(float* interleaved, int frameCount);

 private:
  // Adds the next grain when its input is present; false when it must wait for input.
  bool synthesizeGrain();
  float inputAt(std::int64_t frame, int channel) const;
  double monoAt(std::int64_t frame) const;
  std::int64_t bestStart(std::int64_t nominal, std::int64_t natural) const;

  double m_rate = 1;
  int m_channels = 2;
  int m_hop = 0;
  int m_grain = 0;
  int m_tolerance = 0;
  std::vector<float> m_window;

  std::vector<float> m_input;  // interleaved, from input frame m_inputStart
  std::int64_t m_inputStart = 0;
  bool m_finished = false;

  std::int64_t m_grainIndex = 0;
  std::int64_t m_previousStart = 0;
  std::vector<float> m_accumulator;  // m_grain frames of overlap-add in progress
  std::vector<float> m_ready;        // finished output not yet pulled
  std::size_t m_readyOffset = 0;
};

}  // namespace vorn
