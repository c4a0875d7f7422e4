#pragma once

#include "modifiers/BuiltInModifierDescriptor.h"

namespace vorn {

// The playback rate of an audio or music clip or card, 0.05x to 8x.
class AudioSpeedModifier final : public BuiltInModifierDescriptor {
 public:
  static const AudioSpeedModifier& shared();

  static constexpr double kMinimumRate = 0.05;
  static constexpr double kMaximumRate = 8.0;

  // One choice of the preset selector; `value` is the decimal rate or "custom".
  struct PresetOption {
    QString value;
    QString label;
    std::optional<QString> detail;
  };
  static const QList<PresetOption>& presetOptions();

  // The rate the editor shows and playback uses: the stored double (1 when absent or not a double)
  // bounded to 0.05...8; not-a-number reads as 0.05.
  static double currentRate(const Modifier& modifier);
  // The first preset within 0.001 of the current rate, else "custom".
  static QString selectedPreset(const Modifier& modifier);
  // The modifier after choosing a preset value; "custom" (or any non-number) changes nothing.
  static Modifier choosingPreset(const Modifier& modifier, const QString& value);
  // The modifier after setting a custom rate, bounded to the range.
  static Modifier settingRate(const Modifier& modifier, double rate);
  // "%.2f×".
  static QString readout(double rate);

 private:
  AudioSpeedModifier();
};

// Bounds a rate to 0.05...8, with not-a-number read as the lower bound.
double clampAudioRate(double rate);

}  // namespace vorn
