/*
 * Adds reverberation to the front pair of an interleaved signal. The constructor turns the
 * settings into delay lengths and gains; process then feeds the mean of both channels through one
 * shared pre-delay and, for each side, through its own parallel combs and serial allpasses. The
 * ring buffers carry the tail from one call to the next, so consecutive blocks must arrive in
 * order. reset silences the tail but keeps the tuning.
 */
#include "render/audio/RoomReverb.h"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

// Delays in samples at 44.1 kHz of the classic Schroeder-Moorer room: mutually prime so the echoes
// don't pile up; the right channel is offset to decorrelate the two sides.
constexpr int kCombDelays[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int kAllpassDelays[] = {556, 441, 341, 225};
constexpr int kStereoSpread = 23;
constexpr double kReferenceRate = 44100;
// Keeps the decay time, a divisor in the gain formulas, away from zero.
constexpr double kMinimumDecay = 0.05;
constexpr double kMaximumAllpassGain = 0.7;

// At 48 kHz a delay of 1116 becomes 1215 samples. The result is at least 1 because the filters
// read their buffer without checking for an empty one.
std::size_t scaledDelay(int delay, int sampleRate) {
  return std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(delay * sampleRate / kReferenceRate)));
}

}  // namespace

// Reads the slot before overwriting it, so the delay equals the buffer length. The low-pass sits
// only in the feedback path: the first echo is undamped and each further round loses more of the
// highs.
float RoomReverb::Comb::process(float input) {
  const float output = buffer[index];
  filtered = output * (1 - damping) + filtered * damping;
  buffer[index] = static_cast<float>(input + filtered * feedback);
  if (++index == buffer.size()) index = 0;
  return output;
}

// Passes all frequencies at equal strength and only spreads them in time. With a gain of 0.35 a
// single 1 comes out as -0.35, then 0.8775 one buffer length later, then about 0.307.
float RoomReverb::Allpass::process(float input) {
  const float delayed = buffer[index];
  const auto output = static_cast<float>(-gain * input + delayed);
  buffer[index] = static_cast<float>(input + gain * output);
  if (++index == buffer.size()) index = 0;
  return output;
}

RoomReverb::RoomReverb(const Settings& settings, int sampleRate) {
  const int rate = std::max(sampleRate, 1);
  const double decay = settings.decay > kMinimumDecay ? settings.decay : kMinimumDecay;
  const double preDelaySeconds = std::max(settings.preDelay, 0.0) / 1000;
  // One slot more than the delay: 20 ms at 48 kHz takes 961 slots, and no pre-delay takes 1.
  m_preDelay.assign(static_cast<std::size_t>(std::lround(preDelaySeconds * rate)) + 1, 0.0f);
  m_wet = std::clamp(settings.wetDry, 0.0, 100.0) / 100;
  const double allpassGain = std::clamp(settings.diffusion, 0.0, 100.0) / 100 * kMaximumAllpassGain;

  double feedbackSum = 0;
  for (int side = 0; side < 2; ++side) {
    Channel& channel = m_channels[side];
    for (int delay : kCombDelays) {
      Comb comb;
      comb.buffer.assign(scaledDelay(delay + side * kStereoSpread, rate), 0.0f);
      const double seconds = static_cast<double>(comb.buffer.size()) / rate;
      // Loop gain that loses 60 dB in `decay` seconds at low frequencies and in half of it at the top.
      const double low = std::pow(10.0, -3.0 * seconds / decay);
      const double high = std::pow(10.0, -3.0 * seconds / (decay / 2));
      const double ratio = high / low;
      comb.feedback = low;
      // This low-pass has a gain of 1 at the bottom and (1 - d) / (1 + d) at the top; solving that
      // for the wanted ratio gives d. For 1116 samples at 44.1 kHz and a decay of 0.5 s, low is
      // about 0.705, high 0.497 and d 0.173.
      comb.damping = (1 - ratio) / (1 + ratio);
      feedbackSum += low;
      channel.combs.push_back(std::move(comb));
    }
    for (int delay : kAllpassDelays) {
      Allpass allpass;
      allpass.buffer.assign(scaledDelay(delay + side * kStereoSpread, rate), 0.0f);
      allpass.gain = allpassGain;
      channel.allpasses.push_back(std::move(allpass));
    }
  }
  // Keeps the wet level near the dry level for steady sound whatever the decay.
  const double meanFeedback = feedbackSum / (2.0 * std::size(kCombDelays));
  // The floor of 1e-4 keeps the wet signal audible when a very long decay brings the mean feedback
  // close to 1.
  m_wetScale = std::sqrt(std::max(1 - meanFeedback * meanFeedback, 1e-4)) / std::sqrt(double(std::size(kCombDelays)));
}

void RoomReverb::process(float* samples, int frameCount, int channelCount) {
  if (m_wet <= 0 || channelCount < 2) return;
  for (int frame = 0; frame < frameCount; ++frame) {
    float* pair = samples + static_cast<std::ptrdiff_t>(channelCount) * frame;
    // Taken before the loop over the sides, which overwrites the pair in place.
    const float input = 0.5f * (pair[0] + pair[1]);
    m_preDelay[m_preDelayIndex] = input;
    // The slot after the one just written is the oldest, size - 1 frames back.
    const std::size_t readIndex = (m_preDelayIndex + 1) % m_preDelay.size();
    const float delayed = m_preDelay.size() == 1 ? input : m_preDelay[readIndex];
    m_preDelayIndex = readIndex;
    for (int side = 0; side < 2; ++side) {
      Channel& channel = m_channels[side];
      float wet = 0;
      for (Comb& comb : channel.combs) wet += comb.process(delayed);
      for (Allpass& allpass : channel.allpasses) wet = allpass.process(wet);
      pair[side] = static_cast<float>(pair[side] * (1 - m_wet) + wet * m_wetScale * m_wet);
    }
  }
}

void RoomReverb::reset() {
  std::fill(m_preDelay.begin(), m_preDelay.end(), 0.0f);
  m_preDelayIndex = 0;
  for (Channel& channel : m_channels) {
    for (Comb& comb : channel.combs) {
      std::fill(comb.buffer.begin(), comb.buffer.end(), 0.0f);
      comb.index = 0;
      comb.filtered = 0;
    }
    for (Allpass& allpass : channel.allpasses) {
      std::fill(allpass.buffer.begin(), allpass.buffer.end(), 0.0f);
      allpass.index = 0;
    }
  }
}

}  // namespace vorn
