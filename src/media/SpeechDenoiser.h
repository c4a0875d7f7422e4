#pragma once

#include <cstdint>
#include <vector>

namespace vorn {

// Lifts speech out of steady background noise (hiss, fan, rumble) for the caption recogniser, whose models
// were made from clean speech. The noise floor of each frequency band is a low percentile of the band's
// smoothed power over the whole clip, so speech over most of the clip still leaves the pauses and the gaps
// between formants to measure it by; each band of each frame is then scaled by a Wiener gain from a
// decision-directed estimate of its speech-to-noise ratio, held above a floor so the leftover noise stays
// smooth instead of twittering. Works on 16 kHz mono 16-bit samples; memory does not grow with the clip's
// length beyond its copy. Used by the caption transcription when a clip is noisy.
class SpeechDenoiser {
 public:
  // Measures the noise floor of `samples`, which must outlive the denoiser.
  explicit SpeechDenoiser(const std::vector<std::int16_t>& samples);

  // The clip's power over its noise floor's, in dB: high for clean recordings, near 0 for noise alone.
  double signalToNoiseDecibels() const { return m_signalToNoise; }
  // How far, in dB, the floor of a typical band lies above its quietest frames: small for a steady noise.
  double floorSpreadDecibels() const { return m_floorSpread; }
  // Whether the clip lies over a steady noise that stands high enough against it to be worth taking down.
  bool isNoisy() const;
  // The samples with the noise taken down; as long as the input.
  std::vector<std::int16_t> denoised() const;

  static constexpr int kFrameSize = 512;
  static constexpr int kHop = kFrameSize / 2;
  static constexpr int kBands = kFrameSize / 2 + 1;

 private:
  const std::vector<std::int16_t>& m_samples;
  std::vector<double> m_noise;  // per band, the power of a frame of noise alone
  double m_signalToNoise = 0;
  double m_floorSpread = 0;
};

}  // namespace vorn
