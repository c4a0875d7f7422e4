#pragma once

#include "platform/image/AffineTransform.h"

namespace vorn {

// A rectangle in image space with double precision, origin bottom-left and y up, as image extents
// are given. Two special values follow the Core Graphics convention: the infinite rectangle (the
// extent of generators and of images clamped to their edges) and the null rectangle (the extent of
// an image with no pixels, and the result of intersecting disjoint rectangles).
struct ImageRect {
  double x = 0, y = 0, width = 0, height = 0;

  static ImageRect infinite();
  static ImageRect null();

  bool isInfinite() const;
  bool isNull() const;
  // Null, or without area.
  bool isEmpty() const;

  double minX() const { return x; }
  double minY() const { return y; }
  double maxX() const { return x + width; }
  double maxY() const { return y + height; }

  // With negative sizes folded into the origin.
  ImageRect standardized() const;
  ImageRect intersected(const ImageRect& other) const;
  ImageRect united(const ImageRect& other) const;
  // The smallest rectangle with whole-number edges that holds this one.
  ImageRect integral() const;
  // The bounding box of the four transformed corners; infinite and null stay as they are.
  ImageRect applying(const AffineTransform& transform) const;
  bool contains(double px, double py) const { return px >= minX() && px < maxX() && py >= minY() && py < maxY(); }

  bool operator==(const ImageRect&) const = default;
};

}  // namespace vorn
