#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace vorn {

// Removes background noise from recorded speech with speexdsp's preprocessor, which works on frames of
// 480 samples at 48 kHz and also tells, per frame, how likely the frame holds voice. Takes interleaved
// audio of any channel count and rate, converts every channel to 48 kHz and denoises each with a state
// of its own that lasts from call to call, so a stream may be fed in pieces. Thread-safe: calls are
// serialised by the reducer. Nothing in the recording road calls it.
class SpectralNoiseReducer {
 public:
  static constexpr int kFrameSize = 480;
  static constexpr int kSampleRate = 48000;

  struct Result {
    // One list per input channel at 48 kHz, full scale ±1.0, zero-padded to a multiple of kFrameSize.
    std::vector<std::vector<float>> channels;
    // One value (0 to 1) per frame of channel 0.
    std::vector<float> voiceProbabilities;
  };

  SpectralNoiseReducer();
  virtual ~SpectralNoiseReducer();
  SpectralNoiseReducer(const SpectralNoiseReducer&) = delete;
  SpectralNoiseReducer& operator=(const SpectralNoiseReducer&) = delete;

  // `samples` interleaved frame by frame; a channel count of at least 1. An incomplete last frame is
  // dropped. The output keeps the zero padding of the last frame; trimming it is the caller's.
  virtual Result process(std::span<const float> samples, int channelCount, double sampleRate);
  // Frees every channel's state; the next call starts afresh.
  virtual void reset();
  // How many channel states exist now.
  int stateCount() const;

 private:
  struct State;

  static std::vector<std::vector<float>> deinterleave(std::span<const float> samples, int channelCount);
  // The list at 48 kHz, the converter's tail included; the list unchanged when no converter can be made.
  static std::vector<float> resampleTo48k(std::vector<float> samples, double sampleRate);
  // Denoises `samples` in place (padding them to whole frames); the frames' voice probabilities.
  std::vector<float> denoise(std::vector<float>& samples, State& state);

  mutable std::mutex m_mutex;
  std::vector<std::unique_ptr<State>> m_states;
  // The 16-bit frame handed to speexdsp.
  std::array<std::int16_t, kFrameSize> m_frame{};
};

}  // namespace vorn
