#pragma once

#include "platform/image/Image.h"
#include "platform/image/ImageContext.h"

#include <QImage>

#include <array>
#include <cmath>
#include <functional>

namespace vorn::test {

using Rgba = std::array<float, 4>;

// A float picture of width × height pixels at the origin; `straight` gives the unpremultiplied
// colour of the pixel at image coordinates (x, y), y up.
inline Image makeImage(int width, int height, const std::function<Rgba(int x, int y)>& straight) {
  QImage q(width, height, QImage::Format_RGBA32FPx4_Premultiplied);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<float*>(q.scanLine(height - 1 - y));
    for (int x = 0; x < width; ++x) {
      const Rgba c = straight(x, y);
      line[4 * x] = c[0] * c[3];
      line[4 * x + 1] = c[1] * c[3];
      line[4 * x + 2] = c[2] * c[3];
      line[4 * x + 3] = c[3];
    }
  }
  return Image::fromQImage(q);
}

inline Image flatImage(int width, int height, Rgba colour) {
  return makeImage(width, height, [colour](int, int) { return colour; });
}

inline const ImageContext& testContext() {
  static const ImageContext context(2);
  return context;
}

// Premultiplied pixels over the image's extent (or `rect`).
inline PixelBuffer renderPixels(const Image& image, std::optional<ImageRect> rect = std::nullopt) {
  return testContext().render(image, rect.value_or(image.extent()));
}

inline Rgba pixel(const PixelBuffer& buffer, int x, int y) {
  const float* p = buffer.pixelAt(x, y);
  return {p[0], p[1], p[2], p[3]};
}

// The unpremultiplied colour of one pixel.
inline Rgba straightPixel(const PixelBuffer& buffer, int x, int y) {
  Rgba p = pixel(buffer, x, y);
  if (p[3] > 0)
    for (int c = 0; c < 3; ++c) p[c] /= p[3];
  return p;
}

inline bool anyNaN(const PixelBuffer& buffer) {
  const PixelRect r = buffer.rect();
  for (int row = 0; row < r.height; ++row)
    for (int i = 0; i < r.width * 4; ++i)
      if (std::isnan(buffer.row(row)[i])) return true;
  return false;
}

}  // namespace vorn::test
