#pragma once

#include <QPointF>
#include <QSizeF>
#include <QTransform>

namespace vorn {

class Layer;

// Moves the live overlay with the camera between its layouts: the transform maps a view point laid out
// for the layout camera (baseZoom, baseOffset) onto where the current camera draws the same world point.
// In the y-down view that is p ↦ s·p + (offset − s·baseOffset) with s = zoom / baseZoom on both axes.
// Stateless; main thread (it changes layers).
class CanvasOverlayPositioner {
 public:
  // The identity when either zoom or the view size is not positive.
  static QTransform transform(double zoom, const QPointF& offset, double baseZoom, const QPointF& baseOffset,
                              const QSizeF& viewSize);
  // Sets the layer's transform; true when it changed (an unchanged camera touches nothing).
  static bool apply(Layer& layer, double zoom, const QPointF& offset, double baseZoom, const QPointF& baseOffset,
                    const QSizeF& viewSize);
};

}  // namespace vorn
