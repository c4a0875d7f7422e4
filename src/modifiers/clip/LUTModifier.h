#pragma once

#include "modifiers/BuiltInModifierDescriptor.h"

namespace vorn {

// One of a fixed set of named colour looks ("LUT"), mixed with the picture by a strength.
class LUTModifier final : public BuiltInModifierDescriptor {
 public:
  static const LUTModifier& shared();

  // "None" first, then the five graded looks; the editor's order.
  static const QStringList& looks();

  // The stored look name when it is a string, else "None".
  static QString lutName(const Modifier& modifier);
  // The stored strength when it is a double, else 1 (not clamped: grading clamps).
  static double strength(const Modifier& modifier);
  // Strength held to 0...1 for grading; not-a-number grades nothing.
  static double renderStrength(const Modifier& modifier);

  // The look name unless it is "None".
  std::optional<QString> summary(const Modifier& modifier) const override;

 private:
  LUTModifier();
};

}  // namespace vorn
