#pragma once

#include "model/Modifier.h"
#include "platform/image/Image.h"

#include <QString>

namespace vorn {

// The fixed colour looks of the "video.lut" modifier: each one colour-controls pass (saturation,
// brightness, contrast), two of them followed by a hue rotation. The LUT kernel and the look
// thumbnails grade through it.
class BuiltInLooks {
 public:
  // Reads "lutName" (a string, else "None") and "strength" (held to 0...1) and renders the look.
  static Image apply(const Modifier& modifier, const Image& image);
  // The picture itself for "None", an unknown name or a strength not above 0; otherwise the look,
  // mixed over the picture by a strength below 1, cropped to the picture's extent.
  static Image render(const QString& lookName, double strength, const Image& image);
};

}  // namespace vorn
