/*
 * Changes the speed of interleaved audio while keeping its pitch, by overlapping windowed grains.
 * Grains are laid down one hop apart in the output but taken about m_rate hops apart from the
 * input, each shifted slightly to continue the waveform of the one before. push appends input and
 * pull builds grains until it can serve the request or input runs short. Frame numbers count from
 * the start of the stream, and m_inputStart is the number of the first frame still held. After
 * finish, missing input reads as silence and pull never runs short, so the caller decides when to
 * stop.
 */
#include "render/audio/TimeStretcher.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorn {

namespace {

// Grains of 40 ms at a 20 ms hop: long enough for low voices, short enough not to smear onsets.
constexpr double kHopSeconds = 0.02;
// How far a grain may move to line up with the one before: a period of an 80 Hz tone.
constexpr double kToleranceSeconds = 0.0125;
constexpr double kMinimumRate = 0.01;
constexpr int kCoarseStep = 4;

}  // namespace

// A rate that isn't finite counts as 1. At 48 kHz the hop is 960 frames, the grain 1920 and the
// tolerance 600.
TimeStretcher::TimeStretcher(double rate, int channelCount, int sampleRate)
    : m_rate(std::isfinite(rate) ? std::max(rate, kMinimumRate) : 1.0), m_channels(std::max(channelCount, 1)) {
  m_hop = std::max(8, static_cast<int>(std::lround(kHopSeconds * sampleRate)));
  m_grain = 2 * m_hop;
  m_tolerance = std::min(m_hop, std::max(1, static_cast<int>(std::lround(kToleranceSeconds * sampleRate))));
  m_window.resize(static_cast<std::size_t>(m_grain));
  for (int n = 0; n < m_grain; ++n) {
    // Periodic Hann: windows a hop apart add up to exactly 1.
    m_window[static_cast<std::size_t>(n)] =
        static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * n / m_grain));
  }
  m_accumulator.assign(static_cast<std::size_t>(m_grain * m_channels), 0.0f);
}

void TimeStretcher::push(const float* interleaved, int frameCount) {
  if (frameCount > 0) m_input.insert(m_input.end(), interleaved, interleaved + frameCount * m_channels);
}

void TimeStretcher::finish() { m_finished = true; }

// Frames outside the held input read as 0. The first grain, which starts before frame 0, and the
// last ones after finish depend on this.
float TimeStretcher::inputAt(std::int64_t frame, int channel) const {
  const std::int64_t index = frame - m_inputStart;
  if (index < 0 || index * m_channels >= static_cast<std::int64_t>(m_input.size())) return 0;
  return m_input[static_cast<std::size_t>(index * m_channels + channel)];
}

// The plain sum is enough, as it only feeds comparisons between scores of equal scale.
double TimeStretcher::monoAt(std::int64_t frame) const {
  double sum = 0;
  for (int channel = 0; channel < m_channels; ++channel) sum += inputAt(frame, channel);
  return sum;
}

// `natural` is where the previous grain would simply carry on. The start within the tolerance of
// `nominal` whose samples correlate best with that continuation wins, so the overlapping halves
// add up in phase.
std::int64_t TimeStretcher::bestStart(std::int64_t nominal, std::int64_t natural) const {
  const std::int64_t from = nominal - m_tolerance;
  const int span = 2 * m_tolerance + m_grain;
  std::vector<double> region(static_cast<std::size_t>(span));
  for (int n = 0; n < span; ++n) region[static_cast<std::size_t>(n)] = monoAt(from + n);
  std::vector<double> reference(static_cast<std::size_t>(m_grain));
  for (int n = 0; n < m_grain; ++n) reference[static_cast<std::size_t>(n)] = monoAt(natural + n);

  const auto score = [&](int offset) {
    double sum = 0;
    for (int n = 0; n < m_grain; ++n)
      sum += region[static_cast<std::size_t>(offset + n)] * reference[static_cast<std::size_t>(n)];
    return sum;
  };
  // Starts from no shift and moves only for a strictly better score, so silence stays at the
  // nominal position.
  int best = m_tolerance;
  double bestScore = score(best);
  for (int offset = 0; offset <= 2 * m_tolerance; offset += kCoarseStep) {
    const double candidate = score(offset);
    if (candidate > bestScore) {
      bestScore = candidate;
      best = offset;
    }
  }
  const int coarse = best;
  // Tries the offsets the coarse pass stepped over: a coarse hit at 100 leaves 97 to 103, cut to
  // the allowed range.
  for (int offset = std::max(0, coarse - kCoarseStep + 1);
       offset <= std::min(2 * m_tolerance, coarse + kCoarseStep - 1); ++offset) {
    const double candidate = score(offset);
    if (candidate > bestScore) {
      bestScore = candidate;
      best = offset;
    }
  }
  return from + best;
}

// Returns false before changing any state when input is short, so the same grain can be tried
// again after the next push.
bool TimeStretcher::synthesizeGrain() {
  const std::int64_t inputEnd = m_inputStart + static_cast<std::int64_t>(m_input.size()) / m_channels;
  // Starting one hop early puts the window's peak on frame 0, so the output begins at full level
  // instead of fading in.
  std::int64_t start = -m_hop;
  std::int64_t nominal = 0;
  if (m_grainIndex > 0) {
    // Computed from the grain index rather than summed up, so rounding errors don't build up. With
    // a hop of 960 and a rate of 1.5, grain 3 is due at frame 2880.
    nominal = std::llround(static_cast<double>(m_grainIndex - 1) * m_hop * m_rate);
    const std::int64_t natural = m_previousStart + m_hop;
    // Must cover both what the search can read and the reference grain at `natural`.
    const std::int64_t needed = std::max(nominal + m_tolerance, natural) + m_grain;
    if (inputEnd < needed && !m_finished) return false;
    start = bestStart(nominal, natural);
  } else if (inputEnd < m_hop && !m_finished) {
    return false;
  }

  for (int n = 0; n < m_grain; ++n) {
    const float weight = m_window[static_cast<std::size_t>(n)];
    for (int channel = 0; channel < m_channels; ++channel) {
      m_accumulator[static_cast<std::size_t>(n * m_channels + channel)] += weight * inputAt(start + n, channel);
    }
  }
  const auto hopSamples = static_cast<std::ptrdiff_t>(m_hop) * m_channels;
  // The first grain's leading half lies before the output's start.
  if (m_grainIndex > 0) m_ready.insert(m_ready.end(), m_accumulator.begin(), m_accumulator.begin() + hopSamples);
  // The second half still waits for the next grain's rising half, so it moves to the front and the
  // space behind it is cleared.
  std::copy(m_accumulator.begin() + hopSamples, m_accumulator.end(), m_accumulator.begin());
  std::fill(m_accumulator.end() - hopSamples, m_accumulator.end(), 0.0f);
  m_previousStart = start;
  ++m_grainIndex;

  // Input that no later grain can reach is dropped.
  const std::int64_t nextNominal = std::llround(static_cast<double>(m_grainIndex - 1) * m_hop * m_rate);
  const std::int64_t keepFrom = std::min(nextNominal - m_tolerance, m_previousStart + m_hop);
  // At high rates the next grain may start beyond the input received so far, hence the limit to
  // what is held.
  const std::int64_t drop =
      std::min<std::int64_t>(keepFrom - m_inputStart, static_cast<std::int64_t>(m_input.size()) / m_channels);
  // Waits for more than a grain's worth, because erasing at the front moves all the remaining
  // samples.
  if (drop > m_grain) {
    m_input.erase(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(drop * m_channels));
    m_inputStart += drop;
  }
  return true;
}

// Repeats the input conditions of synthesizeGrain; the two must change together, or a caller that
// feeds on this answer could stall. Output not yet pulled means no input is needed.
bool TimeStretcher::needsInput() const {
  if (m_finished || m_readyOffset < m_ready.size()) return false;
  const std::int64_t inputEnd = m_inputStart + static_cast<std::int64_t>(m_input.size()) / m_channels;
  if (m_grainIndex == 0) return inputEnd < m_hop;
  const std::int64_t nominal = std::llround(static_cast<double>(m_grainIndex - 1) * m_hop * m_rate);
  return inputEnd < std::max(nominal + m_tolerance, m_previousStart + m_hop) + m_grain;
}

// Returns the frames actually written, fewer than asked when input runs short before finish.
int TimeStretcher::pull(float* interleaved, int frameCount) {
  const auto wanted = static_cast<std::size_t>(std::max(frameCount, 0) * m_channels);
  while (m_ready.size() - m_readyOffset < wanted) {
    if (!synthesizeGrain()) break;
  }
  const std::size_t available = std::min(wanted, m_ready.size() - m_readyOffset);
  std::copy(m_ready.begin() + static_cast<std::ptrdiff_t>(m_readyOffset),
            m_ready.begin() + static_cast<std::ptrdiff_t>(m_readyOffset + available), interleaved);
  m_readyOffset += available;
  // Delivered samples are skipped by the offset and freed only once all are taken, which spares
  // moving the rest on each call.
  if (m_readyOffset == m_ready.size()) {
    m_ready.clear();
    m_readyOffset = 0;
  }
  return static_cast<int>(available / static_cast<std::size_t>(m_channels));
}

}  // namespace vorn
