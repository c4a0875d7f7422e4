#pragma once

#include "modifiers/BuiltInModifierDescriptor.h"

namespace vorn {

// Gives a steady clip the look of a hand-held camera: strength ("amount"), speed and drift, with
// four named presets and the rules that tie stored values back to one.
class HandheldModifier final : public BuiltInModifierDescriptor {
 public:
  enum class Preset { subtle, natural, documentary, runAndGun };

  struct Values {
    double amount;
    double speed;
    double drift;
  };

  static const HandheldModifier& shared();

  static const QList<Preset>& allPresets();
  static QString rawValue(Preset preset);
  static std::optional<Preset> presetFromRawValue(QStringView text);
  static QString displayName(Preset preset);
  static QString description(Preset preset);
  static Values values(Preset preset);

  // Natural applied to an empty bag (including "presetReference").
  ModifierParameterBag defaultParameters() const override;

  static Values read(const Modifier& modifier);
  // As read() but held to the sliders' ranges (non-finite values take the defaults) for the kernel.
  static Values renderValues(const Modifier& modifier);
  static void apply(Preset preset, ModifierParameterBag& bag);
  static bool matches(Preset preset, const Values& values);
  static std::optional<Preset> exactPreset(const Values& values);
  static Preset nearestPreset(const Values& values);
  static Preset resolvedPreset(const Modifier& modifier);
  static bool isModified(const Modifier& modifier);

 private:
  HandheldModifier();
};

}  // namespace vorn
