/*
 * Computes the scale and shift that carry content laid out for one camera to another, and writes
 * them to a layer only if they differ from what it has.
 */
#include "canvas/layers/CanvasOverlayPositioner.h"

#include "platform/MainThread.h"
#include "platform/layers/Layer.h"

namespace vorn {

QTransform CanvasOverlayPositioner::transform(double zoom, const QPointF& offset, double baseZoom,
                                              const QPointF& baseOffset, const QSizeF& viewSize) {
  // Written as a negated conjunction so that a NaN zoom or size also ends in the identity.
  if (!(baseZoom > 0 && zoom > 0 && viewSize.width() > 0 && viewSize.height() > 0)) return QTransform();
  // From zoom 1, offset 10 to zoom 2, offset 30, s is 2 and the shift is 30 - 20 = 10. World point
  // 5, laid out at 15, moves to 40, which is 30 + 2 * 5.
  const double s = zoom / baseZoom;
  // A world point w laid out at baseOffset + baseZoom·w must land at offset + zoom·w.
  const double tx = offset.x() - s * baseOffset.x();
  const double ty = offset.y() - s * baseOffset.y();
  return QTransform(s, 0, 0, s, tx, ty);
}

bool CanvasOverlayPositioner::apply(Layer& layer, double zoom, const QPointF& offset, double baseZoom,
                                    const QPointF& baseOffset, const QSizeF& viewSize) {
  assertMainThread();
  const QTransform target = transform(zoom, offset, baseZoom, baseOffset, viewSize);
  const QTransform current = layer.transform();
  // Exact comparison: QTransform's own operator is fuzzy.
  if (current.m11() == target.m11() && current.m12() == target.m12() && current.m13() == target.m13() &&
      current.m21() == target.m21() && current.m22() == target.m22() && current.m23() == target.m23() &&
      current.m31() == target.m31() && current.m32() == target.m32() && current.m33() == target.m33()) {
    return false;
  }
  // Stays open until the return, so it spans the change.
  LayerTransaction transaction;
  layer.setTransform(target);
  return true;
}

}  // namespace vorn
