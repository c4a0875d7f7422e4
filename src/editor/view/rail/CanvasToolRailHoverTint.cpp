/*
 * Eases the pointer's distance from the frame into a strength, which then scales a drift from the
 * frame's centre towards the pointer.
 */
#include "editor/view/rail/CanvasToolRailHoverTint.h"

#include <algorithm>
#include <cmath>

namespace vorn {

CanvasToolRailHoverTint::Result CanvasToolRailHoverTint::resolve(const std::optional<QPointF>& pointer,
                                                                 const QRectF& frame, double extent, double maxPull) {
  const double width = frame.width();
  const double height = frame.height();
  Result inactive;
  inactive.localPoint = QPointF(width / 2, height / 2);
  // The negated comparisons also turn away NaN, which a plain `<= 0` would let through.
  if (!pointer || !(width > 0) || !(height > 0) || !(extent > 0)) return inactive;

  const double x = pointer->x();
  const double y = pointer->y();
  // Both outer differences are negative over the frame, so the distance there is 0.
  const double dx = std::max({frame.left() - x, x - frame.right(), 0.0});
  const double dy = std::max({frame.top() - y, y - frame.bottom(), 0.0});
  const double distance = std::sqrt(dx * dx + dy * dy);
  if (!(distance <= extent)) return inactive;

  Result result;
  result.isActive = true;
  const double proximity = std::clamp(1 - distance / extent, 0.0, 1.0);
  // Smoothstep, flat at both ends: 25 outside an extent of 100 gives proximity 0.75 and intensity
  // 0.5625 × 1.5 ≈ 0.84.
  result.intensity = proximity * proximity * (3 - 2 * proximity);
  const double vx = x - frame.center().x();
  const double vy = y - frame.center().y();
  const double length = std::sqrt(vx * vx + vy * vy);
  // Dividing by `length` keeps only the direction; at the centre that would divide by zero, so the
  // pull stays zero.
  if (length > kCentreGuard) {
    const double scale = maxPull * result.intensity / length;
    result.pull = QSizeF(vx * scale, vy * scale);
  }
  result.sheenPull = result.pull * kSheenPullFactor;
  result.localPoint =
      QPointF(std::min(width, std::max(x - frame.left(), 0.0)), std::min(height, std::max(y - frame.top(), 0.0)));
  return result;
}

}  // namespace vorn
