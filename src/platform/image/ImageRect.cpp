/*
 * Combines, rounds and maps rectangles held as an origin and a size in doubles. The null and
 * infinite rectangles are marker values, so the operations settle them before doing arithmetic on
 * edges. Other rectangles are standardized first, which makes minX() and minY() the true lower
 * edges, and the result is built from its edges.
 */
#include "platform/image/ImageRect.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace vorn {

namespace {
// Half the range, so that origin plus size is DBL_MAX / 2 and the far edge stays finite.
constexpr double kInfiniteOrigin = -DBL_MAX / 2;
constexpr double kInfiniteSize = DBL_MAX;
}  // namespace

ImageRect ImageRect::infinite() { return {kInfiniteOrigin, kInfiniteOrigin, kInfiniteSize, kInfiniteSize}; }

ImageRect ImageRect::null() {
  const double inf = std::numeric_limits<double>::infinity();
  return {inf, inf, 0, 0};
}

bool ImageRect::isInfinite() const {
  return x == kInfiniteOrigin && y == kInfiniteOrigin && width == kInfiniteSize && height == kInfiniteSize;
}

// The origin alone marks null; the size is not looked at.
bool ImageRect::isNull() const { return std::isinf(x) && x > 0 && std::isinf(y) && y > 0; }

// A negative size is not empty: it still spans an area once standardized.
bool ImageRect::isEmpty() const {
  return isNull() || width == 0 || height == 0 || std::isnan(width) || std::isnan(height);
}

ImageRect ImageRect::standardized() const {
  if (isNull() || isInfinite()) return *this;
  ImageRect r = *this;
  if (r.width < 0) {
    // The origin moves before the sign flips: x 5, width -3 becomes x 2, width 3.
    r.x += r.width;
    r.width = -r.width;
  }
  if (r.height < 0) {
    r.y += r.height;
    r.height = -r.height;
  }
  return r;
}

ImageRect ImageRect::intersected(const ImageRect& other) const {
  if (isNull() || other.isNull()) return null();
  if (isInfinite()) return other.standardized();
  if (other.isInfinite()) return standardized();
  const ImageRect p = standardized();
  const ImageRect q = other.standardized();
  const double x0 = std::max(p.minX(), q.minX());
  const double y0 = std::max(p.minY(), q.minY());
  const double x1 = std::min(p.maxX(), q.maxX());
  const double y1 = std::min(p.maxY(), q.maxY());
  // Rectangles that only touch pass this test: 0..4 and 4..8 give x 4 with width 0, which is empty
  // but not null.
  if (x1 < x0 || y1 < y0) return null();
  return {x0, y0, x1 - x0, y1 - y0};
}

ImageRect ImageRect::united(const ImageRect& other) const {
  if (isNull()) return other.standardized();
  if (other.isNull()) return standardized();
  if (isInfinite() || other.isInfinite()) return infinite();
  const ImageRect p = standardized();
  const ImageRect q = other.standardized();
  const double x0 = std::min(p.minX(), q.minX());
  const double y0 = std::min(p.minY(), q.minY());
  const double x1 = std::max(p.maxX(), q.maxX());
  const double y1 = std::max(p.maxY(), q.maxY());
  return {x0, y0, x1 - x0, y1 - y0};
}

ImageRect ImageRect::integral() const {
  if (isNull() || isInfinite()) return *this;
  const ImageRect r = standardized();
  const double x0 = std::floor(r.minX());
  const double y0 = std::floor(r.minY());
  // x 0.5, width 2 spans 0.5..2.5 and becomes 0..3.
  return {x0, y0, std::ceil(r.maxX()) - x0, std::ceil(r.maxY()) - y0};
}

ImageRect ImageRect::applying(const AffineTransform& t) const {
  if (isNull() || isInfinite()) return *this;
  const ImageRect r = standardized();
  const double xs[4] = {r.minX(), r.maxX(), r.minX(), r.maxX()};
  const double ys[4] = {r.minY(), r.minY(), r.maxY(), r.maxY()};
  // The bounds start inside out, so the first corner with ordinary coordinates replaces them all.
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
  for (int i = 0; i < 4; ++i) {
    const double px = t.mapX(xs[i], ys[i]);
    const double py = t.mapY(xs[i], ys[i]);
    x0 = std::min(x0, px);
    x1 = std::max(x1, px);
    y0 = std::min(y0, py);
    y1 = std::max(y1, py);
  }
  // Overflowed corners give the infinite rectangle, since an origin at positive infinity would
  // read as null.
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return infinite();
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace vorn
