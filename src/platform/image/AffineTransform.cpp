/*
 * Builds, composes and inverts 2D affine transforms as plain calculations on six doubles; no
 * method here changes its object.
 */
#include "platform/image/AffineTransform.h"

#include <cmath>

namespace vorn {

AffineTransform AffineTransform::rotation(double radians) {
  const double cosine = std::cos(radians);
  const double sine = std::sin(radians);
  return {cosine, sine, -sine, cosine, 0, 0};
}

// Infinity equals its own rounding, so without the isfinite checks an infinite offset would pass
// as a whole-pixel move.
bool AffineTransform::isIntegerTranslation() const {
  return a == 1 && b == 0 && c == 0 && d == 1 && std::isfinite(tx) && std::isfinite(ty) && tx == std::round(tx) &&
         ty == std::round(ty);
}

AffineTransform AffineTransform::concatenating(const AffineTransform& next) const {
  // Row-vector convention: [x y 1] · this · next.
  return {a * next.a + b * next.c,
          a * next.b + b * next.d,
          c * next.a + d * next.c,
          c * next.b + d * next.d,
          tx * next.a + ty * next.c + next.tx,
          tx * next.b + ty * next.d + next.ty};
}

std::optional<AffineTransform> AffineTransform::inverted() const {
  const double det = a * d - b * c;
  // A zero determinant flattens the plane to a line or point, which nothing can undo.
  if (det == 0 || !std::isfinite(det)) return std::nullopt;
  const double ia = d / det;
  const double ib = -b / det;
  const double ic = -c / det;
  const double id = a / det;
  // The offset is negated after passing through the inverse: scale 2 with tx 6 gives -(6 · 0.5) =
  // -3.
  return AffineTransform{ia, ib, ic, id, -(tx * ia + ty * ic), -(tx * ib + ty * id)};
}

}  // namespace vorn
