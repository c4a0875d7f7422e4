#pragma once

#include <array>
#include <vector>

namespace vorn {

// A per-channel peak meter that estimates the peaks between samples by 4× polyphase interpolation
// (a Hann-windowed sinc of 48 taps). Consecutive blocks continue one signal: the values between a
// block's newest samples come with the next block. A plain value for one owner at a time.
class TruePeakDetector {
 public:
  static constexpr int kPhases = 4;
  static constexpr int kTapsPerPhase = 12;
  using PhaseTaps = std::array<std::array<float, kTapsPerPhase>, kPhases>;

  // At least one channel.
  explicit TruePeakDetector(int channelCount);

  int channelCount() const { return m_channelCount; }
  // Adds one block, one list per channel; the first list sets the block's length, and a shorter list
  // is silent past its end. Channels without a list, or beyond the channel count, are left alone.
  void process(const std::vector<std::vector<float>>& channels);

  // The largest linear magnitude seen per channel.
  const std::vector<float>& peakAbs() const { return m_peakAbs; }
  // 20·log10 of the largest peak; minus infinity when nothing above zero was seen.
  double truePeakDBTP() const;
  std::vector<double> perChannelDBTP() const;

  // The interpolation table, built once for every detector.
  static const PhaseTaps& phaseTaps();

 private:
  std::vector<float> m_peakAbs;
  // The last kTapsPerPhase input samples of each channel.
  std::vector<std::array<float, kTapsPerPhase>> m_history;
  int m_channelCount = 1;
  // The history followed by the block, reused between calls.
  std::vector<float> m_extended;
};

}  // namespace vorn
