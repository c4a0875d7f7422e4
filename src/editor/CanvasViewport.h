#pragma once

#include "editor/CanvasGeometry.h"

#include <QPointF>

namespace vorn {

// The canvas camera: a world point p shows at offset + zoom × p. Making one clamps the zoom into
// 0.15…2.0.
struct CanvasViewport {
  // Easing time constant of the camera and the frame-interval limits its step is computed for.
  static constexpr double kEasingTimeConstant = 0.018;
  static constexpr double kMinStepInterval = 1.0 / 240.0;
  static constexpr double kMaxStepInterval = 1.0 / 30.0;

  QPointF offset;
  double zoom = 1;

  CanvasViewport() = default;
  CanvasViewport(const QPointF& offset, double zoom) : offset(offset), zoom(canvasgeometry::clampedZoom(zoom)) {}

  // Turns one scroll event's deltas into a pan: trackpad deltas pass one to one (at most 64), wheel
  // notches move 2.4 points per unit (at most 24), and inertial scrolling is damped.
  static QPointF normalizedScrollDelta(const QPointF& delta, bool precise, bool momentum);

  // One frame-rate-independent exponential step of this camera toward the target over dt seconds.
  // Offset and zoom ease independently (linear in zoom); the zoom is kept in range.
  CanvasViewport step(const CanvasViewport& toward, double deltaTime) const;
  // The step's blend factor for dt, with dt limited to 1/240…1/30 s.
  static double stepFactor(double deltaTime);

  friend bool operator==(const CanvasViewport&, const CanvasViewport&) = default;
};

}  // namespace vorn
