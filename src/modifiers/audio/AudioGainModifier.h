#pragma once

#include "modifiers/BuiltInModifierDescriptor.h"

namespace vorn {

// Raises or lowers a clip's audio by a number of decibels (-60 to +36).
class AudioGainModifier final : public BuiltInModifierDescriptor {
 public:
  static const AudioGainModifier& shared();

  static constexpr double kMinimumDecibels = -60;
  static constexpr double kMaximumDecibels = 36;

  // "0.0 dB" below 0.05 dB in magnitude, otherwise "%+.1f dB".
  std::optional<QString> summary(const Modifier& modifier) const override;

  // The stored gain as a linear amplitude factor for mixing, 10^(dB/20), with the decibels bounded
  // to the kind's range and a non-finite value read as 0 dB.
  static double renderAmplitude(const Modifier& modifier);

 private:
  AudioGainModifier();
};

// 10^(dB / 20).
double amplitudeFromDecibels(double decibels);

}  // namespace vorn
