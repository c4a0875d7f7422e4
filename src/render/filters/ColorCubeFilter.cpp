#include "render/filters/ColorCubeFilter.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

namespace vorn {

namespace {

// NaN fails both comparisons and ends at 0.
inline float unitClamp(float v) { return v > 0 ? (v < 1 ? v : 1.0f) : 0.0f; }

}  // namespace

void ColorCubeFilter::lookup(const float* lattice, int n, float r, float g, float b, float* out) {
  const float scale = float(n - 1);
  const float fr = unitClamp(r) * scale, fg = unitClamp(g) * scale, fb = unitClamp(b) * scale;
  const int r0 = std::min(int(fr), n - 2), g0 = std::min(int(fg), n - 2), b0 = std::min(int(fb), n - 2);
  const float wr = fr - float(r0), wg = fg - float(g0), wb = fb - float(b0);
  const std::size_t strideG = std::size_t(n) * 4, strideB = std::size_t(n) * n * 4;
  const float* base = lattice + std::size_t(b0) * strideB + std::size_t(g0) * strideG + std::size_t(r0) * 4;
  for (int c = 0; c < 4; ++c) {
    const float* p = base + c;
    const float c00 = p[0] + (p[4] - p[0]) * wr;
    const float c10 = p[strideG] + (p[strideG + 4] - p[strideG]) * wr;
    const float c01 = p[strideB] + (p[strideB + 4] - p[strideB]) * wr;
    const float c11 = p[strideB + strideG] + (p[strideB + strideG + 4] - p[strideB + strideG]) * wr;
    const float c0 = c00 + (c10 - c00) * wg;
    const float c1 = c01 + (c11 - c01) * wg;
    out[c] = c0 + (c1 - c0) * wb;
  }
}

Image ColorCubeFilter::apply(const Image& image, int dimension, CubeData data) {
  if (dimension < 2 || dimension > kMaxDimension || !data) return image;
  const std::size_t expected = std::size_t(4) * dimension * dimension * dimension;
  if (data->size() != expected) return image;
  PixelOperation operation{QStringLiteral("colorCube"), PixelOperation::AlphaMode::premultiplied,
                           [dimension, data](const PixelSpan& span) {
                             const float* lattice = data->data();
                             float* p = span.rgba;
                             for (int i = 0; i < span.count; ++i, p += 4) {
                               const float a = p[3];
                               if (!(a > 0)) {
                                 p[0] = p[1] = p[2] = p[3] = 0;
                                 continue;
                               }
                               const float inv = 1.0f / a;
                               float entry[4];
                               lookup(lattice, dimension, p[0] * inv, p[1] * inv, p[2] * inv, entry);
                               for (int c = 0; c < 4; ++c) p[c] = entry[c] * a;
                             }
                           }};
  return image.applyingPixelOperation(std::move(operation));
}

Image ColorCubeFilter::apply(const Image& image, int dimension, const QByteArray& bytes) {
  if (dimension < 2 || dimension > kMaxDimension) return image;
  const std::size_t expected = std::size_t(4) * dimension * dimension * dimension;
  if (std::size_t(bytes.size()) != expected * sizeof(float)) return image;
  auto floats = std::make_shared<std::vector<float>>(expected);
  std::memcpy(floats->data(), bytes.constData(), expected * sizeof(float));
  return apply(image, dimension, CubeData(std::move(floats)));
}

}  // namespace vorn
