/*
 * Supplies the rectangle arithmetic that viewport prediction uses to test cards. Only the edges
 * are stored; size, centre and diagonal are worked out from them on each call. No operation
 * reorders the edges, so a negative width, or an inset beyond half the size, leaves a minimum
 * above its maximum.
 */
#pragma once

#include "canvas/playback/PlaybackVector2.h"

#include <algorithm>
#include <cmath>

namespace vorn {

// An axis-aligned rectangle stored by its edges. Rectangles that only touch intersect.
struct PlaybackRect {
  double minX = 0;
  double minY = 0;
  double maxX = 0;
  double maxY = 0;

  static PlaybackRect fromOrigin(double x, double y, double width, double height) {
    return PlaybackRect{x, y, x + width, y + height};
  }

  double width() const { return maxX - minX; }
  double height() const { return maxY - minY; }
  PlaybackVector2 center() const { return PlaybackVector2{(minX + maxX) * 0.5, (minY + maxY) * 0.5}; }
  double diagonal() const { return std::sqrt(width() * width() + height() * height()); }

  bool intersects(const PlaybackRect& other) const {
    // Both axes must overlap. A NaN edge makes its comparison false, so such a rectangle
    // intersects nothing.
    return maxX >= other.minX && other.maxX >= minX && maxY >= other.minY && other.maxY >= minY;
  }
  PlaybackRect offsetBy(const PlaybackVector2& d) const {
    return PlaybackRect{minX + d.x, minY + d.y, maxX + d.x, maxY + d.y};
  }
  // Negative insets widen.
  PlaybackRect insetBy(double dx, double dy) const { return PlaybackRect{minX + dx, minY + dy, maxX - dx, maxY - dy}; }
  // A default rectangle is the point at the origin, not a neutral start: uniting with it stretches
  // the result to include 0, 0.
  PlaybackRect united(const PlaybackRect& other) const {
    return PlaybackRect{std::min(minX, other.minX), std::min(minY, other.minY), std::max(maxX, other.maxX),
                        std::max(maxY, other.maxY)};
  }

  friend bool operator==(const PlaybackRect&, const PlaybackRect&) = default;
};

}  // namespace vorn
