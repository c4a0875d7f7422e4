#pragma once

#include <QString>

#include <functional>

namespace vorn {

// One stretch of a pixel row handed to a per-pixel operation: `count` RGBA float pixels starting at
// image coordinates (x, y) and running in +x.
struct PixelSpan {
  float* rgba = nullptr;
  int count = 0;
  int x = 0;
  int y = 0;
};

// A per-pixel operation: rewrites each pixel from that pixel alone (and its coordinates). The
// render context runs consecutive operations together in one pass over the pixels, so an operation
// must not look at neighbours. Colour kernels are added to images this way.
struct PixelOperation {
  // Which form the operation wants its pixels in. Consecutive operations that want the straight
  // (unpremultiplied) form share one division and one multiplication by alpha.
  enum class AlphaMode { premultiplied, unpremultiplied };

  QString name;
  AlphaMode alphaMode = AlphaMode::premultiplied;
  std::function<void(const PixelSpan&)> apply;
  // True when the operation leaves alpha as it found it, so that an opaque picture stays opaque and a
  // background under it stays hidden.
  bool keepsAlpha = false;
};

}  // namespace vorn
