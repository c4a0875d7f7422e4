#pragma once

#include <optional>

namespace vorn {

// A 2D affine transform in the convention of image extents (origin bottom-left, y up): a point
// (x, y) maps to (a·x + c·y + tx, b·x + d·y + ty). Formulas written against Core Graphics style
// transforms port unchanged.
struct AffineTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static AffineTransform identity() { return {}; }
  static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  // Counter-clockwise by `radians` in the y-up space.
  static AffineTransform rotation(double radians);

  bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
  // True when the transform only moves by whole pixels, so pixels can be copied instead of resampled.
  bool isIntegerTranslation() const;

  // This transform followed by `next`.
  AffineTransform concatenating(const AffineTransform& next) const;
  // Shorthands in the Core Graphics style: the new step is applied before this transform.
  AffineTransform translatedBy(double x, double y) const { return translation(x, y).concatenating(*this); }
  AffineTransform scaledBy(double sx, double sy) const { return scale(sx, sy).concatenating(*this); }
  AffineTransform rotatedBy(double radians) const { return rotation(radians).concatenating(*this); }

  std::optional<AffineTransform> inverted() const;

  double mapX(double x, double y) const { return a * x + c * y + tx; }
  double mapY(double x, double y) const { return b * x + d * y + ty; }

  bool operator==(const AffineTransform&) const = default;
};

}  // namespace vorn
