#pragma once

#include "modifiers/BuiltInModifierDescriptor.h"

namespace vorn {

// Softens a picture with a gaussian, box, motion (directional) or zoom (radial) blur.
class BlurModifier final : public BuiltInModifierDescriptor {
 public:
  enum class BlurType { gaussian, box, motion, zoom };

  // What the blur kernel works from.
  struct Parameters {
    BlurType type = BlurType::gaussian;
    double radius = 5;  // pixels of the filtered image; the zoom amount for zoom
    double angle = 0;   // degrees, motion only
    double centerX = 0.5;
    double centerY = 0.5;
  };

  static const BlurModifier& shared();

  // "Gaussian", "Box", "Motion", "Zoom".
  static QString displayName(BlurType type);
  static QString toString(BlurType type);
  // Exact, case-sensitive match of the four stored texts.
  static std::optional<BlurType> blurTypeFromString(QStringView text);

  // Parameters by the typed reading rule (missing or non-double numbers take their defaults, an
  // unknown type reads as gaussian).
  static Parameters read(const Modifier& modifier);
  // As read(), bounded for the kernel: a radius beyond the slider's 50 px (or not finite) would make
  // the blur cost grow without limit, so it is held to 0...50; angle and centre must be finite.
  static Parameters renderParameters(const Modifier& modifier);

  // "5 px" for gaussian, "Box · 12 px" for the others; nothing at radius 0.001 or below.
  std::optional<QString> summary(const Modifier& modifier) const override;

 private:
  BlurModifier();
};

}  // namespace vorn
