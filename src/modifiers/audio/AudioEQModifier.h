#pragma once

#include "modifiers/BuiltInModifierDescriptor.h"

#include <array>

namespace vorn {

// A five-band graphic equaliser on a clip's sound: one gain in decibels (-12 to +12) per fixed band.
// Several may sit on one clip and all apply.
class AudioEQModifier final : public BuiltInModifierDescriptor {
 public:
  static const AudioEQModifier& shared();

  static constexpr std::array<double, 5> bandFrequencies = {80, 250, 1000, 4000, 12000};
  // "band_80", "band_250", ...
  static QString parameterKey(double frequency);
  static ModifierParameterSpec bandSpec(double frequency);
  static ModifierParameterBag makeDefaultParameters();

  // The gain of each band as stored (missing or non-double reads 0), bounded to the band range for
  // the audio tap so a stored value from elsewhere can't blow up the filter.
  static std::array<double, 5> renderBandGains(const Modifier& modifier);

 private:
  AudioEQModifier();
};

}  // namespace vorn
