#pragma once

#include "modifiers/BuiltInModifierDescriptor.h"

namespace vorn {

// A clip's linear audio level (1 = unity) and a mute flag that keeps the level for unmuting.
class AudioVolumeModifier final : public BuiltInModifierDescriptor {
 public:
  static const AudioVolumeModifier& shared();

  // "Muted", or the level in whole percent bounded to 0...100 ("100%", "50%", "0%").
  std::optional<QString> summary(const Modifier& modifier) const override;

  // Stored values by the typed reading rule: level 1 and not muted unless stored as double / bool.
  static double level(const ModifierParameterBag& parameters);
  static bool isMuted(const ModifierParameterBag& parameters);

  // Conversions shared with the editor, which works in percent.
  static double percentFromLevel(double level) { return level * 100; }
  // p / 100 bounded to 0...1.
  static double levelFromPercent(double percent);
  // 20 log10(p / 100); minus infinity at 0.
  static double decibelsFromPercent(double percent);
  // "100% · 0.0 dB", "50% · −6.0 dB", "0% · −∞ dB".
  static QString readout(double percent);

 private:
  AudioVolumeModifier();
};

}  // namespace vorn
