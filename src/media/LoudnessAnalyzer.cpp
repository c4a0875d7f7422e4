/*
 * Interleaves per-channel float audio for libebur128 and turns the library's readings into a
 * LoudnessMeasurement. The constructor chooses what the meter tracks and which role each channel
 * plays; process() then feeds one running meter, and measurement() can be read between blocks
 * without ending the run. One mutex guards both the meter and the scratch buffer. When no meter
 * could be created, m_state stays null, so blocks are dropped and readings keep their default
 * values.
 */
#include "media/LoudnessAnalyzer.h"
#include "platform/WorkPools.h"

#include <QtConcurrent/QtConcurrentRun>

#include <ebur128.h>

#include <algorithm>
#include <cmath>

namespace vorn {

// Ties the C handle to the unique_ptr's lifetime; ebur128_destroy takes the handle's address
// because it also clears it.
struct LoudnessAnalyzer::State {
  ebur128_state* state = nullptr;
  ~State() {
    if (state) ebur128_destroy(&state);
  }
};

LoudnessAnalyzer::LoudnessAnalyzer(int channelCount, double sampleRate)
    : m_sampleRate(sampleRate), m_channelCount(std::max(channelCount, 1)) {
  // A rate that does not round to a whole number libebur128 can take leaves the analyzer without state.
  if (!(sampleRate >= 0.5 && sampleRate < 1e12)) return;
  // The negated test above also turns away NaN, and its lower bound keeps the rounded rate at 1 or
  // more: 0.5 becomes 1, 44099.6 becomes 44100.
  const auto rate = static_cast<unsigned long>(std::llround(sampleRate));
  // Histogram mode sorts block energies into fixed bins instead of a growing list, so memory stays
  // bounded however long the audio runs.
  const int mode = EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_SAMPLE_PEAK |
                   EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_HISTOGRAM;
  ebur128_state* state = ebur128_init(static_cast<unsigned>(m_channelCount), rate, mode);
  if (!state) return;
  m_state = std::make_unique<State>();
  m_state->state = state;
  if (m_channelCount == 1) {
    ebur128_set_channel(state, 0, EBUR128_CENTER);
  } else if (m_channelCount == 6) {
    // The expected order is left, right, centre, LFE, left surround, right surround; the first
    // three keep the library's default roles.
    ebur128_set_channel(state, 3, EBUR128_UNUSED);
    ebur128_set_channel(state, 4, EBUR128_LEFT_SURROUND);
    ebur128_set_channel(state, 5, EBUR128_RIGHT_SURROUND);
  }
}

LoudnessAnalyzer::~LoudnessAnalyzer() {
  const std::lock_guard lock(m_mutex);
  m_state.reset();
}

void LoudnessAnalyzer::process(const std::vector<std::vector<float>>& channels) {
  const std::lock_guard lock(m_mutex);
  if (!m_state || channels.empty() || channels.front().empty()) return;
  const std::size_t frames = channels.front().size();
  const auto width = static_cast<std::size_t>(m_channelCount);
  if (m_interleavedScratch.size() < frames * width) m_interleavedScratch.assign(frames * width, 0.0f);
  const std::size_t given = std::min(channels.size(), width);
  // The scratch keeps samples from earlier blocks, so channels the caller did not give must be
  // cleared.
  if (given < width) std::fill_n(m_interleavedScratch.begin(), frames * width, 0.0f);
  for (std::size_t c = 0; c < given; ++c) {
    const std::vector<float>& list = channels[c];
    const std::size_t available = std::min(frames, list.size());
    // With two channels, frame 3 of channel 1 lands at 3 * 2 + 1 = 7.
    for (std::size_t f = 0; f < available; ++f) m_interleavedScratch[f * width + c] = list[f];
    // A list shorter than the first ends in silence rather than in whatever the scratch held.
    for (std::size_t f = available; f < frames; ++f) m_interleavedScratch[f * width + c] = 0.0f;
  }
  ebur128_add_frames_float(m_state->state, m_interleavedScratch.data(), frames);
}

LoudnessMeasurement LoudnessAnalyzer::measurement() const {
  const std::lock_guard lock(m_mutex);
  LoudnessMeasurement measured;
  if (!m_state) return measured;
  double integrated = -std::numeric_limits<double>::infinity();
  ebur128_loudness_global(m_state->state, &integrated);
  // Silence, or audio shorter than one gating block, leaves nothing to integrate and reads as
  // minus infinity.
  measured.integratedLUFS = std::isfinite(integrated) ? integrated : -std::numeric_limits<double>::infinity();
  double range = 0;
  ebur128_loudness_range(m_state->state, &range);
  measured.loudnessRange = std::isfinite(range) ? range : 0;
  double peak = 0;
  // All channels count here, so an LFE left out of the loudness can still set the peak.
  for (int c = 0; c < m_channelCount; ++c) {
    double channelPeak = 0;
    if (ebur128_true_peak(m_state->state, static_cast<unsigned>(c), &channelPeak) == EBUR128_SUCCESS) {
      peak = std::max(peak, channelPeak);
    }
  }
  // The peak is linear: 1.0 gives 0 dBTP and 0.5 about -6.02. Zero has no logarithm, hence the
  // separate case.
  measured.truePeakDBTP = peak > 0 ? 20 * std::log10(peak) : -std::numeric_limits<double>::infinity();
  return measured;
}

QFuture<LoudnessMeasurement> LoudnessAnalyzer::measure(std::vector<std::vector<float>> channels, double sampleRate) {
  // The job owns the samples, so the caller's list need not outlive the call. An empty list still
  // makes a one-channel analyzer, whose process() returns at once.
  return QtConcurrent::run(&workpools::longRuns(), [channels = std::move(channels), sampleRate] {
    LoudnessAnalyzer analyzer(static_cast<int>(channels.size()), sampleRate);
    analyzer.process(channels);
    return analyzer.measurement();
  });
}

}  // namespace vorn
