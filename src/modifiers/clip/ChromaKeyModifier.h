#pragma once

#include "modifiers/BuiltInModifierDescriptor.h"

namespace vorn {

// Keys one picked colour out of a picture. The key colour ("keyColor") lives beside the table: it is
// set by a pick in the viewer, never by default.
class ChromaKeyModifier final : public BuiltInModifierDescriptor {
 public:
  struct Parameters {
    std::optional<ModifierColor> keyColor;
    double tolerance = 0.25;
    double softness = 0.1;
    double spill = 0.3;
  };

  static const ChromaKeyModifier& shared();

  static Parameters read(const Modifier& modifier);
  // As read() with the strengths held to 0...1 (non-finite values take their defaults), for keying.
  static Parameters renderParameters(const Modifier& modifier);

  // "No key color", or "Keyed · 25%" from the tolerance.
  std::optional<QString> summary(const Modifier& modifier) const override;

 private:
  ChromaKeyModifier();
};

}  // namespace vorn
