#pragma once

#include "model/SpatialConformMode.h"
#include "modifiers/BuiltInModifierDescriptor.h"

namespace vorn {

// How a picture is conformed to the frame ("Fit"): fitted, filled or stretched.
class SpatialConformModifier final : public BuiltInModifierDescriptor {
 public:
  static const SpatialConformModifier& shared();

  // "fill" and "stretch" exactly; anything else (missing, another case, other strings) is fit.
  static SpatialConformMode mode(const Modifier& modifier);
  // The modifier with "mode" set to the mode's stored text (fit is written, not removed).
  static Modifier settingMode(const Modifier& modifier, SpatialConformMode mode);
  static QString label(SpatialConformMode mode);

  // "Fit", "Fill" or "Stretch"; never nothing.
  std::optional<QString> summary(const Modifier& modifier) const override;

 private:
  SpatialConformModifier();
};

}  // namespace vorn
