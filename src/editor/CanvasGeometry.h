#pragma once

#include "model/WorldGeometry.h"

#include <QPointF>
#include <QRectF>

#include <cmath>
#include <optional>

namespace vorn::canvasgeometry {

// Canvas geometry follows its own rules rather than QRectF's: a rectangle contains the points of its
// minimum edges but not of its maximum edges, and a union keeps zero-sized rectangles (only "no
// rectangle", an empty optional, is the neutral element). QRectF::contains and QRectF::united differ on
// both counts, so canvas code goes through these helpers.

// The zoom range every screen <-> world conversion clamps to.
inline constexpr double kMinZoom = 0.15;
inline constexpr double kMaxZoom = 2.0;

inline double clampedZoom(double zoom) {
  if (!(zoom >= kMinZoom)) return kMinZoom;  // also catches NaN
  return zoom > kMaxZoom ? kMaxZoom : zoom;
}

// Same rectangle with non-negative width and height.
inline QRectF standardized(const QRectF& rect) { return rect.normalized(); }

inline bool isFinite(double value) { return std::isfinite(value); }
inline bool isFinite(const QRectF& rect) {
  return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width()) &&
         std::isfinite(rect.height());
}

// Half-open containment of a standardised rectangle: min edges inside, max edges outside.
inline bool containsHalfOpen(const QRectF& rect, double x, double y) {
  const QRectF r = standardized(rect);
  return x >= r.left() && x < r.right() && y >= r.top() && y < r.bottom();
}
inline bool containsHalfOpen(const QRectF& rect, const QPointF& point) {
  return containsHalfOpen(rect, point.x(), point.y());
}

// Overlap of two rectangles with a non-empty common area; a rectangle that is degenerate on an axis
// overlaps when it lies within the other's span on that axis.
inline bool intersects(const QRectF& a, const QRectF& b) {
  const QRectF ra = standardized(a);
  const QRectF rb = standardized(b);
  auto axis = [](double a0, double a1, double b0, double b1) {
    const double lo = a0 > b0 ? a0 : b0;
    const double hi = a1 < b1 ? a1 : b1;
    if (lo < hi) return true;
    return lo == hi && (a0 == a1 || b0 == b1);
  };
  return axis(ra.left(), ra.right(), rb.left(), rb.right()) && axis(ra.top(), ra.bottom(), rb.top(), rb.bottom());
}

// Union that keeps zero-sized rectangles; an absent rectangle is neutral.
inline QRectF unite(const std::optional<QRectF>& base, const QRectF& rect) {
  const QRectF r = standardized(rect);
  if (!base) return r;
  const QRectF b = standardized(*base);
  const double left = std::fmin(b.left(), r.left());
  const double top = std::fmin(b.top(), r.top());
  const double right = std::fmax(b.right(), r.right());
  const double bottom = std::fmax(b.bottom(), r.bottom());
  return QRectF(left, top, right - left, bottom - top);
}

// A card's world rectangle: centred on its position.
inline QRectF centeredRect(const WorldPoint& center, const WorldSize& size) {
  return QRectF(center.x - size.width / 2, center.y - size.height / 2, size.width, size.height);
}

// Screen <-> world with the zoom already clamped by the caller.
inline QPointF worldToScreen(const QPointF& world, const QPointF& offset, double zoom) { return offset + world * zoom; }
inline QPointF screenToWorld(const QPointF& screen, const QPointF& offset, double zoom) {
  return (screen - offset) / zoom;
}
inline QRectF worldRectToScreen(const QRectF& world, const QPointF& offset, double zoom) {
  return QRectF(offset.x() + zoom * world.x(), offset.y() + zoom * world.y(), zoom * world.width(),
                zoom * world.height());
}

}  // namespace vorn::canvasgeometry
