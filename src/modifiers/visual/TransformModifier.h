#pragma once

#include "modifiers/BuiltInModifierDescriptor.h"

namespace vorn {

// Scales (per axis), rotates and moves a picture about the centre of the render frame.
class TransformModifier final : public BuiltInModifierDescriptor {
 public:
  // The five values as the renderer, the gizmo and the editor use them.
  struct TransformValues {
    double scaleX = 1;
    double scaleY = 1;
    double rotation = 0;  // degrees, counter-clockwise in the output
    double offsetX = 0;   // fractions of the frame width
    double offsetY = 0;   // fractions of the frame height

    friend bool operator==(const TransformValues&, const TransformValues&) = default;
  };

  static const TransformModifier& shared();

  static TransformValues read(const Modifier& modifier);
  // As read(), with non-finite values replaced by their defaults so no NaN reaches a transform.
  static TransformValues renderValues(const Modifier& modifier);
  // Writes the five values as doubles; other keys stay.
  static void write(const TransformValues& values, ModifierParameterBag& bag);
  static bool isIdentity(const Modifier& modifier);
  // "125%" for 1.25.
  static QString percentText(double factor);

  // "120%", "150×80%", "+30°", "200% · +30°", "Moved"; nothing when unchanged.
  std::optional<QString> summary(const Modifier& modifier) const override;

 private:
  TransformModifier();
};

}  // namespace vorn
