#pragma once

#include "editor/CanvasGeometry.h"

#include <QPointF>

namespace vorn {

// The canvas camera: a world point p shows at offset + zoom × p. Making one clamps the zoom into
// 0.15…2.0.
struct CanvasViewport {
  QPointF offset;
  double zoom = 1;

  CanvasViewport() = default;
  CanvasViewport(const QPointF& offset, double zoom) : offset(offset), zoom(canvasgeometry::clampedZoom(zoom)) {}

  friend bool operator==(const CanvasViewport&, const CanvasViewport&) = default;
};

}  // namespace vorn
