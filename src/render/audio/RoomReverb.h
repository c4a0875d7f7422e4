#pragma once

#include <vector>

namespace vorn {

// A stereo room: pre-delay, then parallel feedback combs whose feedback gives the asked decay time
// (RT60, with the highs dying out twice as fast), then allpass diffusers whose strength follows the
// diffusion, mixed with the dry signal by the wet share. Works in place on interleaved stereo, or on
// the front pair (the first two channels) of a wider layout.
class RoomReverb {
 public:
  struct Settings {
    double preDelay = 0;    // milliseconds
    double decay = 0.5;     // seconds
    double diffusion = 50;  // percent
    double wetDry = 30;     // percent wet
  };

  RoomReverb(const Settings& settings, int sampleRate);

  // `channelCount`: channels per interleaved frame, at least 2.
  void process(float* interleaved, int frameCount, int channelCount = 2);
  void reset();

 private:
  struct Comb {
    std::vector<float> buffer;
    std::size_t index = 0;
    double feedback = 0;
    double damping = 0;  // one-pole low-pass coefficient in the loop
    double filtered = 0;
    float process(float input);
  };
  struct Allpass {
    std::vector<float> buffer;
    std::size_t index = 0;
    double gain = 0;
    float process(float input);
  };
  struct Channel {
    std::vector<Comb> combs;
    std::vector<Allpass> allpasses;
  };

  std::vector<float> m_preDelay;  // mono
  std::size_t m_preDelayIndex = 0;
  Channel m_channels[2];
  double m_wet = 0;
  double m_wetScale = 1;
};

}  // namespace vorn
