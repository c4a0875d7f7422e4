/*
 * Turns scroll deltas into pan distances and eases a camera toward a target by an exponential
 * share of the remaining distance.
 */
#include "editor/CanvasViewport.h"

#include <algorithm>
#include <cmath>

namespace vorn {

QPointF CanvasViewport::normalizedScrollDelta(const QPointF& delta, bool precise, bool momentum) {
  double dx = 0;
  double dy = 0;
  if (precise) {
    dx = std::clamp(delta.x(), -64.0, 64.0);
    dy = std::clamp(delta.y(), -64.0, 64.0);
  } else {
    dx = std::clamp(delta.x(), -10.0, 10.0) * 2.4;
    dy = std::clamp(delta.y(), -10.0, 10.0) * 2.4;
  }
  if (momentum) {
    dx *= 0.82;
    dy *= 0.82;
  }
  return QPointF(dx, dy);
}

double CanvasViewport::stepFactor(double deltaTime) {
  // The limits are the formula's own values at 1/240 and 1/30 s, written out so that they are exact.
  if (!(deltaTime > kMinStepInterval)) return 0.20664261282944407;
  if (deltaTime > kMaxStepInterval) return 0.8430537441792865;
  return 1.0 - std::exp(-deltaTime / kEasingTimeConstant);
}

CanvasViewport CanvasViewport::step(const CanvasViewport& toward, double deltaTime) const {
  const double alpha = stepFactor(deltaTime);
  CanvasViewport next;
  // A step of 1/120 s covers about 37% of the way, the same as two steps of 1/240 s, so the frame
  // rate does not change the speed.
  next.offset = QPointF(offset.x() + (toward.offset.x() - offset.x()) * alpha,
                        offset.y() + (toward.offset.y() - offset.y()) * alpha);
  next.zoom = canvasgeometry::clampedZoom(zoom + (toward.zoom - zoom) * alpha);
  return next;
}

}  // namespace vorn
