#pragma once

#include "modifiers/BuiltInModifierDescriptor.h"

namespace vorn {

// Makes a video clip or an adjustment layer partly transparent.
class OpacityModifier final : public BuiltInModifierDescriptor {
 public:
  static const OpacityModifier& shared();

  // The stored double, or 1 (not clamped: the slider may be handed 1.7).
  static double opacity(const Modifier& modifier);
  // The alpha factor the kernel applies: held to 0...1, not-a-number as fully opaque.
  static double renderOpacity(const Modifier& modifier);
  // The modifier after a write through the editor: clamped to 0...1.
  static Modifier settingOpacity(const Modifier& modifier, double value);

  // "100%", "50%", "0%"; never nothing.
  std::optional<QString> summary(const Modifier& modifier) const override;

 private:
  OpacityModifier();
};

}  // namespace vorn
