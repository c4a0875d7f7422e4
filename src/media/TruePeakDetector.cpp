/*
 * Measures the largest magnitude each channel reaches, both at its samples and at the points a
 * windowed-sinc interpolation puts between them. Each block is laid behind the last 12 samples of
 * the one before, so the filter runs across block borders as over one signal. Peaks are kept from
 * block to block, and the decibel readings are worked out from them on request.
 */
#include "media/TruePeakDetector.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace vorn {

namespace {

double decibels(float linear) {
  return linear > 0 ? 20 * std::log10(static_cast<double>(linear)) : -std::numeric_limits<double>::infinity();
}

TruePeakDetector::PhaseTaps makePhaseTaps() {
  TruePeakDetector::PhaseTaps taps{};
  for (int p = 0; p < TruePeakDetector::kPhases; ++p) {
    for (int j = 0; j < TruePeakDetector::kTapsPerPhase; ++j) {
      const int n = p + TruePeakDetector::kPhases * j;
      // x runs from -6 to 5.75 in quarter samples. At n = 24, which is phase 0 and tap 6, x is 0
      // and the quotient below would be 0/0, so 1 is used.
      const double x = n / 4.0 - 6;
      const double sinc = std::abs(x) < 1e-9 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
      const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * n / 47);
      taps[static_cast<std::size_t>(p)][static_cast<std::size_t>(j)] = static_cast<float>(window * sinc);
    }
  }
  return taps;
}

}  // namespace

const TruePeakDetector::PhaseTaps& TruePeakDetector::phaseTaps() {
  static const PhaseTaps taps = makePhaseTaps();
  return taps;
}

// The vectors are initialised before m_channelCount, in declaration order, so each clamps the
// argument itself.
TruePeakDetector::TruePeakDetector(int channelCount)
    : m_peakAbs(static_cast<std::size_t>(std::max(channelCount, 1)), 0.0f),
      m_history(static_cast<std::size_t>(std::max(channelCount, 1))),
      m_channelCount(std::max(channelCount, 1)) {
  for (auto& history : m_history) history.fill(0.0f);
}

void TruePeakDetector::process(const std::vector<std::vector<float>>& channels) {
  if (channels.empty() || channels.front().empty()) return;
  const std::size_t frames = channels.front().size();
  const PhaseTaps& taps = phaseTaps();
  const std::size_t count = std::min(channels.size(), static_cast<std::size_t>(m_channelCount));
  m_extended.resize(kTapsPerPhase + frames);
  for (std::size_t c = 0; c < count; ++c) {
    const std::vector<float>& list = channels[c];
    auto& history = m_history[c];
    std::copy(history.begin(), history.end(), m_extended.begin());
    const std::size_t available = std::min(frames, list.size());
    std::copy_n(list.begin(), available, m_extended.begin() + kTapsPerPhase);
    // A list shorter than the first ends in silence.
    std::fill(m_extended.begin() + kTapsPerPhase + static_cast<std::ptrdiff_t>(available), m_extended.end(), 0.0f);
    const float* block = m_extended.data() + kTapsPerPhase;

    float peak = m_peakAbs[c];
    // The samples are scanned directly because phase 0 passes them scaled by about 0.999, and
    // because the block's last sample enters the filter with the next block. A NaN fails the
    // comparison in std::max and leaves the peak as it was.
    for (std::size_t k = 0; k < frames; ++k) peak = std::max(peak, std::abs(block[k]));
    for (const auto& phase : taps) {
      for (std::size_t k = 0; k < frames; ++k) {
        // ext[k + 11 - m] for m in 0..11: the phase's taps against the newest samples first.
        const float* window = m_extended.data() + k;
        float y = 0;
        for (int m = 0; m < kTapsPerPhase; ++m) y += phase[static_cast<std::size_t>(m)] * window[kTapsPerPhase - 1 - m];
        peak = std::max(peak, std::abs(y));
      }
    }
    m_peakAbs[c] = peak;
    // Taken from the joined buffer, so a block shorter than 12 keeps older samples: after 5 new
    // ones, 7 old ones remain.
    std::copy(m_extended.end() - kTapsPerPhase, m_extended.end(), history.begin());
  }
}

double TruePeakDetector::truePeakDBTP() const {
  if (m_peakAbs.empty()) return -std::numeric_limits<double>::infinity();
  return decibels(*std::max_element(m_peakAbs.begin(), m_peakAbs.end()));
}

std::vector<double> TruePeakDetector::perChannelDBTP() const {
  std::vector<double> levels;
  levels.reserve(m_peakAbs.size());
  for (const float peak : m_peakAbs) levels.push_back(decibels(peak));
  return levels;
}

}  // namespace vorn
