#pragma once

#include "modifiers/BuiltInModifierDescriptor.h"

namespace vorn {

// Basic tone and colour corrections ("Adjust"): brightness, contrast, saturation, hue and a colour
// grade of temperature, tint, shadows, midtones and highlights. Only holds parameters; the colour
// adjust kernel changes the pixels.
class ColorAdjustModifier final : public BuiltInModifierDescriptor {
 public:
  static const ColorAdjustModifier& shared();

  // The five grade keys in table order.
  static const QStringList& gradeKeys();
  // True as soon as one grade value's magnitude exceeds 0.0001.
  static bool hasGrade(const Modifier& modifier);

  // "+12% · 1.0×", "0% · 1.5× · Graded", "Graded", or nothing when neutral.
  std::optional<QString> summary(const Modifier& modifier) const override;

 private:
  ColorAdjustModifier();
};

}  // namespace vorn
