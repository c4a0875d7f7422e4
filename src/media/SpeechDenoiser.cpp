#include "media/SpeechDenoiser.h"

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/tx.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <memory>
#include <optional>

namespace vorn {

namespace {

// The share of a band's frames quieter than its noise floor, and how far the floor sits above that percentile
// (the percentile of a noisy band's power lies below its mean).
constexpr double kFloorPercentile = 0.05;
constexpr double kFloorBias = 1.5;
// A steady noise's quietest frames lie within a few decibels of its floor (from the 1st to the 5th percentile about
// 2 dB, 2.5 under speech 30 dB over it); speech's own quiet sounds, in a recording without noise, spread wider
// (over 4 dB for a minute of synthetic speech).
constexpr double kQuietestPercentile = 0.01;
constexpr double kSteadyFloorSpread = 3.5;
// Clips whose power stands less than this over their noise floor are worth cleaning; clean recordings stand far
// higher (synthetic speech with silent pauses well over 40 dB).
constexpr double kNoisyBelowDecibels = 35.0;
// How much of a band's power goes into its running level, per frame, for the percentile.
constexpr double kLevelSmoothing = 0.3;
// The decision-directed estimate's weight on the previous frame's cleaned power: high keeps the gain from
// jumping on every random peak of the noise.
constexpr double kPriorWeight = 0.95;
// The gain never goes below this (-26 dB): silencing the noise entirely leaves a picket fence of random peaks,
// which the recogniser hears as sounds.
constexpr double kLeastGain = 0.05;
// The histogram of each band's smoothed level, in quarter decibels.
constexpr double kLowestLevel = -160;
constexpr double kHighestLevel = 80;
constexpr double kLevelStep = 0.25;
constexpr int kLevelSteps = int((kHighestLevel - kLowestLevel) / kLevelStep);

using Complex = std::complex<float>;
static_assert(sizeof(Complex) == sizeof(AVComplexFloat));

struct TxDeleter {
  void operator()(AVTXContext* context) const { av_tx_uninit(&context); }
};

class Transform {
 public:
  // The buffers handed to it are aligned as the library's vector code needs (64 bytes).
  explicit Transform(bool inverse) {
    // The library's FFT does not scale; the inverse's 1/N is the synthesis window's (see denoised()).
    const float scale = 1.0f;
    AVTXContext* context = nullptr;
    if (av_tx_init(&context, &m_function, AV_TX_FLOAT_FFT, inverse ? 1 : 0, SpeechDenoiser::kFrameSize, &scale, 0) == 0)
      m_context.reset(context);
  }
  bool ok() const { return m_context != nullptr; }
  void operator()(std::array<Complex, SpeechDenoiser::kFrameSize>& in,
                  std::array<Complex, SpeechDenoiser::kFrameSize>& out) const {
    m_function(m_context.get(), out.data(), in.data(), sizeof(Complex));
  }

 private:
  std::unique_ptr<AVTXContext, TxDeleter> m_context;
  av_tx_fn m_function = nullptr;
};

// A square-root Hann window: used for analysis and synthesis at half-frame hops, its squares add up to one.
const std::array<float, SpeechDenoiser::kFrameSize>& window() {
  static const auto made = [] {
    std::array<float, SpeechDenoiser::kFrameSize> w{};
    for (int i = 0; i < SpeechDenoiser::kFrameSize; ++i)
      w[std::size_t(i)] = float(std::sqrt(0.5 - 0.5 * std::cos(2 * M_PI * (i + 0.5) / SpeechDenoiser::kFrameSize)));
    return w;
  }();
  return made;
}

// Frame f covers samples [f * hop - hop, f * hop + hop): the first and last frames reach past the clip, so
// every sample lies in two frames.
std::size_t frameCount(std::size_t samples) { return (samples + SpeechDenoiser::kHop - 1) / SpeechDenoiser::kHop + 1; }

void spectrumOf(const std::vector<std::int16_t>& samples, std::size_t frame, const Transform& forward,
                std::array<Complex, SpeechDenoiser::kFrameSize>& scratch,
                std::array<Complex, SpeechDenoiser::kFrameSize>& spectrum) {
  const auto& w = window();
  const std::ptrdiff_t first = std::ptrdiff_t(frame * SpeechDenoiser::kHop) - SpeechDenoiser::kHop;
  for (int i = 0; i < SpeechDenoiser::kFrameSize; ++i) {
    const std::ptrdiff_t at = first + i;
    const float sample =
        at >= 0 && at < std::ptrdiff_t(samples.size()) ? float(samples[std::size_t(at)]) / 32768.0f : 0;
    scratch[std::size_t(i)] = Complex(sample * w[std::size_t(i)], 0);
  }
  forward(scratch, spectrum);
}

}  // namespace

SpeechDenoiser::SpeechDenoiser(const std::vector<std::int16_t>& samples) : m_samples(samples), m_noise(kBands, 0.0) {
  const Transform forward(false);
  if (!forward.ok() || samples.empty()) return;
  const std::size_t frames = frameCount(samples.size());
  std::vector<std::uint32_t> histogram(std::size_t(kBands) * kLevelSteps, 0);
  std::vector<double> level(kBands, 0.0);
  std::vector<double> total(kBands, 0.0);
  alignas(64) std::array<Complex, kFrameSize> scratch{};
  alignas(64) std::array<Complex, kFrameSize> spectrum{};
  for (std::size_t f = 0; f < frames; ++f) {
    spectrumOf(samples, f, forward, scratch, spectrum);
    for (int k = 0; k < kBands; ++k) {
      const double power = std::norm(spectrum[std::size_t(k)]);
      total[std::size_t(k)] += power;
      level[std::size_t(k)] =
          f == 0 ? power : level[std::size_t(k)] + kLevelSmoothing * (power - level[std::size_t(k)]);
      const double decibels = 10 * std::log10(std::max(level[std::size_t(k)], 1e-30));
      const int step = std::clamp(int((decibels - kLowestLevel) / kLevelStep), 0, kLevelSteps - 1);
      ++histogram[std::size_t(k) * kLevelSteps + std::size_t(step)];
    }
  }
  // The level below which the given share of a band's frames lie, or nothing below the histogram's floor.
  const auto percentile = [&](int k, double share) -> std::optional<double> {
    const auto wanted = std::uint64_t(share * double(frames - 1)) + 1;
    std::uint64_t seen = 0;
    int step = 0;
    for (; step < kLevelSteps - 1; ++step) {
      seen += histogram[std::size_t(k) * kLevelSteps + std::size_t(step)];
      if (seen >= wanted) break;
    }
    if (step == 0) return std::nullopt;
    return kLowestLevel + (step + 0.5) * kLevelStep;
  };
  double signal = 0;
  double noise = 0;
  std::vector<double> spreads;
  for (int k = 0; k < kBands; ++k) {
    const std::optional<double> floorLevel = percentile(k, kFloorPercentile);
    m_noise[std::size_t(k)] = floorLevel ? kFloorBias * std::pow(10.0, *floorLevel / 10) : 0;
    signal += total[std::size_t(k)];
    noise += m_noise[std::size_t(k)] * double(frames);
    // Silence at the bottom of a band is no noise: its spread counts as the widest.
    const std::optional<double> quietest = percentile(k, kQuietestPercentile);
    spreads.push_back(floorLevel.value_or(kHighestLevel) - quietest.value_or(kLowestLevel));
  }
  std::nth_element(spreads.begin(), spreads.begin() + std::ptrdiff_t(spreads.size() / 2), spreads.end());
  m_floorSpread = spreads[spreads.size() / 2];
  m_signalToNoise = noise > 0 ? 10 * std::log10(std::max(signal - noise, noise * 1e-3) / noise) : 200.0;
}

bool SpeechDenoiser::isNoisy() const {
  return m_signalToNoise < kNoisyBelowDecibels && m_floorSpread < kSteadyFloorSpread;
}

std::vector<std::int16_t> SpeechDenoiser::denoised() const {
  const Transform forward(false);
  const Transform inverse(true);
  if (!forward.ok() || !inverse.ok() || m_samples.empty()) return m_samples;
  const auto& w = window();
  const std::size_t frames = frameCount(m_samples.size());
  std::vector<std::int16_t> result(m_samples.size());
  // Overlap-add: each frame's first half completes the hop the previous frame's second half began.
  std::array<float, kHop> carried{};
  std::vector<double> cleaned(kBands, 0.0);  // the previous frame's cleaned power
  alignas(64) std::array<Complex, kFrameSize> scratch{};
  alignas(64) std::array<Complex, kFrameSize> spectrum{};
  for (std::size_t f = 0; f < frames; ++f) {
    spectrumOf(m_samples, f, forward, scratch, spectrum);
    for (int k = 0; k < kBands; ++k) {
      const double noise = m_noise[std::size_t(k)];
      double gain = 1;
      const double power = std::norm(spectrum[std::size_t(k)]);
      if (noise > 0) {
        const double posterior = power / noise;
        const double prior = std::max(
            kPriorWeight * cleaned[std::size_t(k)] / noise + (1 - kPriorWeight) * std::max(posterior - 1, 0.0), 1e-3);
        gain = std::max(prior / (1 + prior), kLeastGain);
      }
      cleaned[std::size_t(k)] = gain * gain * power;
      spectrum[std::size_t(k)] *= float(gain);
      if (k > 0 && k < kBands - 1) spectrum[std::size_t(kFrameSize - k)] = std::conj(spectrum[std::size_t(k)]);
    }
    inverse(spectrum, scratch);
    for (int i = 0; i < kFrameSize; ++i) {
      const float sample = scratch[std::size_t(i)].real() * w[std::size_t(i)] / float(kFrameSize);
      if (i >= kHop) {
        carried[std::size_t(i - kHop)] = sample;
        continue;
      }
      const std::ptrdiff_t at = std::ptrdiff_t(f * kHop) - kHop + i;
      if (at >= 0 && at < std::ptrdiff_t(result.size()))
        result[std::size_t(at)] =
            std::int16_t(std::lround(std::clamp((carried[std::size_t(i)] + sample) * 32768.0f, -32768.0f, 32767.0f)));
    }
  }
  return result;
}

}  // namespace vorn
