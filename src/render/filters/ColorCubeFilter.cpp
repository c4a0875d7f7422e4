/*
 * Grades an image by passing each pixel's straight colour through a 3D lattice. The overloads of
 * apply narrow down to one that checks the lattice's size and domain and wraps the per-pixel work
 * in an operation handed to the image. For each pixel that operation divides out alpha, maps the
 * colour from the domain to 0...1, has lookup blend the eight surrounding entries, and multiplies
 * the result by the pixel's alpha. Arguments that fail a check give back the input image.
 */
#include "render/filters/ColorCubeFilter.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vorn {

namespace {

// NaN fails both comparisons and ends at 0.
inline float unitClamp(float v) { return v > 0 ? (v < 1 ? v : 1.0f) : 0.0f; }

typedef float Pixel4 __attribute__((vector_size(16)));

// Copied with memcpy because a float array need not have the 16-byte alignment that dereferencing
// a Pixel4 pointer would assume.
inline Pixel4 load(const float* p) {
  Pixel4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

// Checks nothing itself: n must be at least 2, the lattice must hold 4·n³ floats and out must have
// room for four.
void ColorCubeFilter::lookup(const float* lattice, int n, float r, float g, float b, float* out) {
  const float scale = float(n - 1);
  const float fr = unitClamp(r) * scale, fg = unitClamp(g) * scale, fb = unitClamp(b) * scale;
  // The cell index stops at n - 2 so that its upper neighbour exists. With n = 33, an input of 1
  // gives fr = 32, r0 = 31 and wr = 1, which lands exactly on the last point.
  const int r0 = std::min(int(fr), n - 2), g0 = std::min(int(fg), n - 2), b0 = std::min(int(fb), n - 2);
  const float wr = fr - float(r0), wg = fg - float(g0), wb = fb - float(b0);
  const std::size_t strideG = std::size_t(n) * 4, strideB = std::size_t(n) * n * 4;
  const float* p = lattice + std::size_t(b0) * strideB + std::size_t(g0) * strideG + std::size_t(r0) * 4;
  // The four channels of an entry are adjacent: each lerp below works on a whole entry.
  auto lerp = [](Pixel4 a, Pixel4 b, float t) { return a + (b - a) * t; };
  // The digits in the names are the green and blue steps: c10 is one step up in green, c01 one
  // step up in blue.
  const Pixel4 c00 = lerp(load(p), load(p + 4), wr);
  const Pixel4 c10 = lerp(load(p + strideG), load(p + strideG + 4), wr);
  const Pixel4 c01 = lerp(load(p + strideB), load(p + strideB + 4), wr);
  const Pixel4 c11 = lerp(load(p + strideB + strideG), load(p + strideB + strideG + 4), wr);
  const Pixel4 result = lerp(lerp(c00, c10, wg), lerp(c01, c11, wg), wb);
  std::memcpy(out, &result, sizeof result);
}

bool ColorCubeFilter::Domain::isValid() const {
  for (int c = 0; c < 3; ++c) {
    const float span = max[c] - min[c];
    // A span that overflows or whose reciprocal does would put infinities into the lookup.
    if (!std::isfinite(min[c]) || !std::isfinite(max[c]) || !(span > 0) || !std::isfinite(span) ||
        !std::isfinite(1.0f / span)) {
      return false;
    }
  }
  return true;
}

Image ColorCubeFilter::apply(const Image& image, int dimension, CubeData data) {
  return apply(image, dimension, std::move(data), Domain{});
}

Image ColorCubeFilter::apply(const Image& image, int dimension, CubeData data, const Domain& domain,
                             bool keepsBeyondDomain) {
  if (dimension < 2 || dimension > kMaxDimension || !data || !domain.isValid()) return image;
  const std::size_t expected = std::size_t(4) * dimension * dimension * dimension;
  if (data->size() != expected) return image;
  // Over the domain 0...1 the offset is 0 and the scale 1, so the mapping below changes no bit.
  const Vector3 offset = domain.min;
  const Vector3 scale{1.0f / (domain.max[0] - domain.min[0]), 1.0f / (domain.max[1] - domain.min[1]),
                      1.0f / (domain.max[2] - domain.min[2])};
  const Vector3 least = domain.min, most = domain.max;
  // The lambda holds its own share of the data, so the lattice lives as long as the operation
  // does.
  PixelOperation operation{QStringLiteral("colorCube"), PixelOperation::AlphaMode::premultiplied,
                           [dimension, data, offset, scale, keepsBeyondDomain, least, most](const PixelSpan& span) {
                             const float* lattice = data->data();
                             float* p = span.rgba;
                             for (int i = 0; i < span.count; ++i, p += 4) {
                               const float a = p[3];
                               // Written as a negation so that a NaN alpha also takes this branch,
                               // before the division below.
                               if (!(a > 0)) {
                                 p[0] = p[1] = p[2] = p[3] = 0;
                                 continue;
                               }
                               const float inv = 1.0f / a;
                               const float straight[3] = {p[0] * inv, p[1] * inv, p[2] * inv};
                               float entry[4];
                               lookup(lattice, dimension, (straight[0] - offset[0]) * scale[0],
                                      (straight[1] - offset[1]) * scale[1], (straight[2] - offset[2]) * scale[2],
                                      entry);
                               if (keepsBeyondDomain) {
                                 for (int c = 0; c < 3; ++c) {
                                   // NaN fails both tests and is carried on as nothing.
                                   const float v = straight[c];
                                   const float beyond = v < least[c] ? v - least[c] : v > most[c] ? v - most[c] : 0.0f;
                                   // The entry is premultiplied, so the excess is scaled by its
                                   // alpha too. Over 0...1, a channel of 1.25 whose entry is 0.5
                                   // with alpha 1 becomes 0.75.
                                   entry[c] += beyond * entry[3];
                                 }
                               }
                               for (int c = 0; c < 4; ++c) p[c] = entry[c] * a;
                             }
                           }};
  return image.applyingPixelOperation(std::move(operation));
}

Image ColorCubeFilter::apply(const Image& image, int dimension, const QByteArray& bytes, bool keepsBeyondDomain) {
  // Tested before the size is computed, since a negative dimension would wrap when converted to
  // std::size_t.
  if (dimension < 2 || dimension > kMaxDimension) return image;
  const std::size_t expected = std::size_t(4) * dimension * dimension * dimension;
  if (std::size_t(bytes.size()) != expected * sizeof(float)) return image;
  // The copy gives the operation floats that are properly aligned and do not depend on the
  // lifetime of the caller's bytes.
  auto floats = std::make_shared<std::vector<float>>(expected);
  std::memcpy(floats->data(), bytes.constData(), expected * sizeof(float));
  return apply(image, dimension, CubeData(std::move(floats)), Domain{}, keepsBeyondDomain);
}

}  // namespace vorn
