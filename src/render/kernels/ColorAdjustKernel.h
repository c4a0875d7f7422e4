#pragma once

#include "render/kernels/VideoModifierKernel.h"

namespace vorn {

// "image.brightnessContrast": renders the colour adjust modifier's nine controls in four fixed
// stages, each skipped while its controls are neutral (exact comparisons) so a modifier at its
// defaults returns the very input picture:
//   1. white balance: temperature and tint from neutral (6500, 0) to
//      (6500 + 2000 × temperature/100, 150 × tint/100);
//   2. grade, per straight colour channel c with alpha kept: c + lift × (1 − c), × gain, then
//      max(c, 0)^(1 / max(gamma, 0.0001)), with lift = 0.2 × shadows/100,
//      gamma = 1 + 0.6 × midtones/100, gain = 1 + 0.3 × highlights/100;
//   3. colour controls: brightness, contrast and saturation + 1;
//   4. hue rotation by hue degrees.
// The grade runs on unpremultiplied colour: applied to premultiplied pixels its lift would give
// transparent pixels colour without alpha, which the compositor then adds as light.
class ColorAdjustKernel final : public VideoModifierKernel {
 public:
  struct Grade {
    float lift = 0;
    float gamma = 1;
    float gain = 1;
    bool isNeutral() const { return lift == 0 && gamma == 1 && gain == 1; }
  };

  Capabilities capabilities() const override { return {true, true}; }
  Image apply(const Modifier& modifier, const VideoModifierKernelContext& context) const override;

  static Image adjust(const Modifier& modifier, const Image& image);
  // True when any of temperature, tint, shadows, midtones, highlights exceeds 0.0001 in magnitude.
  static bool hasGrade(const Modifier& modifier);
  // The grade stage alone, on any picture.
  static Image applyGrade(const Image& image, const Grade& grade);
  // The grade of one straight channel value.
  static float gradeChannel(float c, const Grade& grade);
};

}  // namespace vorn
