#pragma once

#include <QString>

namespace vorn {

// The colour space that pixel values are meant in. The render context works in device RGB: pixel
// values travel from source to raster without any colour conversion, so a frame looks the same
// however many times it is composited. Code that keys cached pixels by colour space reads it here.
struct ImageColorSpace {
  // Colour space models, numbered as the colour management layer of the platform numbers them.
  static constexpr int kRgbModel = 1;

  QString name;  // empty for an unnamed (device) colour space
  int model = kRgbModel;
  int componentCount = 3;

  static ImageColorSpace deviceRGB() { return {}; }

  bool operator==(const ImageColorSpace&) const = default;
};

}  // namespace vorn
