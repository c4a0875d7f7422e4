#pragma once

#include "modifiers/BuiltInModifierDescriptor.h"
#include "modifiers/visual/CropRotateGeometry.h"

namespace vorn {

// Crops, quarter-turns, straightens, zooms, pans and flips a picture ("Crop & Rotate"). The crop
// and rotate kernel and the crop dialog read the same eight parameters.
class CropRotateModifier final : public BuiltInModifierDescriptor {
 public:
  // The eight values by the typed reading rule.
  struct Parameters {
    CodableRect cropRect{0, 0, 1, 1};
    double rotationDegrees = 0;
    qint64 orientationSteps = 0;
    double zoom = 1;
    CodablePoint offset{0, 0};
    CropRotateGeometry::AspectPreset aspectPreset = CropRotateGeometry::AspectPreset::free;
    bool flipHorizontal = false;
    bool flipVertical = false;
  };

  static const CropRotateModifier& shared();

  // All eight keys, although the table lists four.
  ModifierParameterBag defaultParameters() const override;
  // "Free crop · 0°", "1:1 · 90° · 1.50x · Flip".
  std::optional<QString> summary(const Modifier& modifier) const override;

  static Parameters read(const Modifier& modifier);
  // True when the modifier leaves the picture unchanged (exact comparisons; the preset plays no part).
  static bool isIdentity(const Modifier& modifier);

 private:
  CropRotateModifier();
};

}  // namespace vorn
