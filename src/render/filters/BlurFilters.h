#pragma once

#include "platform/image/Image.h"

namespace vorn {

// The blurs of the blur modifier and the film grain, our equivalents of CIGaussianBlur, CIBoxBlur,
// CIMotionBlur and CIZoomBlur. They average premultiplied pixels (so transparent neighbours add no
// colour), read only the input region they need, and grow the extent of a finite input by their
// reach; callers that want edge pixels kept clamp the input to its extent first and crop after.
// The weights of every blur sum to one, so a flat field stays flat.
class BlurFilters {
 public:
  // Gaussian of standard deviation `radius` pixels, cut off at three deviations. Radii of 0.01 or
  // less (and non-finite ones) return the input.
  static Image gaussian(const Image& image, double radius);
  // Average over a square of side 2·radius + 1 pixels; a fractional radius weights the outermost
  // row and column by its fraction. Radii of 0.01 or less return the input.
  static Image box(const Image& image, double radius);
  // Average along a line through each pixel, `radius` pixels to either side, in the direction
  // `radians` (counter-clockwise from +x, y up), sampled about once per pixel with bilinear
  // interpolation.
  // `density` samples per pixel along the streak (1 as drawn at the project's size; a reduced preview tier
  // samples as densely as the project's pixels would be, its own pixels each standing for several).
  static Image motion(const Image& image, double radius, double radians, double density = 1);
  // Average along the line from each pixel towards `(centerX, centerY)` (image coordinates), over
  // `amount` percent of the way: the streak grows with the distance from the centre, as a zoom of
  // the camera during the exposure would draw it. At most 64 samples per pixel.
  static Image zoom(const Image& image, double centerX, double centerY, double amount, double density = 1);
};

}  // namespace vorn
