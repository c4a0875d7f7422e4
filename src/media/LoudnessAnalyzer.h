#pragma once

#include <QFuture>

#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace vorn {

// How loud a piece of audio is (EBU R128) and how high its peaks go.
struct LoudnessMeasurement {
  double integratedLUFS = -std::numeric_limits<double>::infinity();
  double truePeakDBTP = -std::numeric_limits<double>::infinity();
  double loudnessRange = 0;  // LU

  friend bool operator==(const LoudnessMeasurement&, const LoudnessMeasurement&) = default;
};

// Measures integrated loudness, loudness range and true peak of multichannel float audio through
// libebur128, block after block, from creation until destruction. One channel counts as the centre; six
// as 5.1 with the LFE left out. Thread-safe: calls are serialised by the analyzer. Nothing in the
// editor's own paths calls it; it is there for analysis tools.
class LoudnessAnalyzer {
 public:
  // At least one channel; a sample rate libebur128 refuses leaves the analyzer measuring nothing.
  LoudnessAnalyzer(int channelCount, double sampleRate);
  virtual ~LoudnessAnalyzer();
  LoudnessAnalyzer(const LoudnessAnalyzer&) = delete;
  LoudnessAnalyzer& operator=(const LoudnessAnalyzer&) = delete;

  int channelCount() const { return m_channelCount; }
  double sampleRate() const { return m_sampleRate; }

  // Adds one block, one list per channel; the first list sets the block's length. Missing channels and
  // the missing tail of a shorter list are silent; lists beyond the channel count are ignored.
  virtual void process(const std::vector<std::vector<float>>& channels);
  virtual LoudnessMeasurement measurement() const;

  // The measurement of `channels` by a fresh analyzer, made on a worker thread.
  static QFuture<LoudnessMeasurement> measure(std::vector<std::vector<float>> channels, double sampleRate);

 private:
  struct State;
  double m_sampleRate = 0;
  int m_channelCount = 1;
  mutable std::mutex m_mutex;
  std::unique_ptr<State> m_state;
  // Interleaving space, grown only, reused by every block.
  std::vector<float> m_interleavedScratch;
};

}  // namespace vorn
