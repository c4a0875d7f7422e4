#pragma once

#include "platform/image/Image.h"

#include <array>

namespace vorn {

// The five coefficient rows of a colour matrix: output channel = row · (r, g, b, a) + bias.
struct ColorMatrix {
  std::array<float, 4> red{1, 0, 0, 0};
  std::array<float, 4> green{0, 1, 0, 0};
  std::array<float, 4> blue{0, 0, 1, 0};
  std::array<float, 4> alpha{0, 0, 0, 1};
  std::array<float, 4> bias{0, 0, 0, 0};

  // Only the alpha row scaled: the opacity and fade filters.
  static ColorMatrix alphaScale(float factor);
  bool isIdentity() const;
  friend bool operator==(const ColorMatrix&, const ColorMatrix&) = default;
};

// The per-pixel colour filters of the render kernels, our equivalents of the platform filters
// named in their comments. Every filter works on straight (unpremultiplied) colour unless it is
// linear without bias, in which case it runs on the premultiplied pixels directly (the same result,
// without the division). Alpha is changed only where a filter's parameters say so, so a
// transparent pixel never gains colour. Each filter returns the very input when its parameters
// change nothing, and only adds a step to the recipe otherwise.
class ColorFilters {
 public:
  // CIColorMatrix: out = M · straight colour + bias, then premultiplied by the new alpha.
  static Image colorMatrix(const Image& image, const ColorMatrix& matrix);

  // CIColorControls, in this order: saturation mixes each colour with its Rec. 709 luma (0 gives
  // grey, 1 unchanged); brightness is added to each channel; contrast scales about 0.5.
  static Image colorControls(const Image& image, float saturation, float brightness, float contrast);

  // CIHueAdjust: rotates each colour about the grey axis (1, 1, 1) by `radians`. Greys stay
  // unchanged and the sum r + g + b is kept.
  static Image hueAdjust(const Image& image, float radians);

  // CITemperatureAndTint: white balance from the white point (temperature in kelvin, tint) that the
  // picture was taken under, `neutral`, to the one it is shown as, `targetNeutral`. The white
  // points come from the Planckian locus (Kim et al. approximation, 1667 K to 25000 K) with the tint
  // as a shift of 1/3000 per unit off the locus (positive towards green); the picture's channels
  // are scaled by white(neutral) / white(target), normalised to keep Rec. 709 luma. A higher
  // target temperature therefore warms the picture and a positive target tint turns it magenta.
  // The gains are applied to the working-space values directly (a von Kries scaling).
  static Image temperatureAndTint(const Image& image, double neutralTemperature, double neutralTint,
                                  double targetTemperature, double targetTint);
  // The per-channel gains the filter above applies; (1, 1, 1) for equal white points.
  static std::array<double, 3> whiteBalanceGains(double neutralTemperature, double neutralTint,
                                                 double targetTemperature, double targetTint);

  // CIColorPolynomial: each straight channel c becomes k0 + k1·c + k2·c² + k3·c³.
  static constexpr std::array<float, 4> kIdentityPolynomial{0, 1, 0, 0};
  static Image colorPolynomial(const Image& image, const std::array<float, 4>& red, const std::array<float, 4>& green,
                               const std::array<float, 4>& blue,
                               const std::array<float, 4>& alpha = kIdentityPolynomial);
};

}  // namespace vorn
