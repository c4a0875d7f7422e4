/*
 * Holds both zoom classes still while a gesture runs and steps them on every pass outside one,
 * starting with the first pass after the gesture ends.
 */
#include "canvas/renderer/CanvasCAZoomRenderState.h"

namespace vorn {

ImageZoomBucket CanvasCAZoomRenderState::update(bool isZooming, double zoom, const QPointF& offset,
                                                const QPointF& anchor) {
  if (isZooming) {
    if (!wasZooming) {
      gestureStartZoom = zoom;
      gestureStartOffset = offset;
      gestureStartAnchor = anchor;
    }
    wasZooming = true;
    return currentImageZoomBucket;
  }
  if (wasZooming) {
    gestureStartZoom.reset();
    gestureStartOffset.reset();
    gestureStartAnchor.reset();
  }
  // Stepping from the current class, not from the zoom alone, is what gives the hysteresis.
  currentImageZoomBucket = nextImageZoomBucket(currentImageZoomBucket, zoom);
  currentLOD = nextCanvasLOD(currentLOD, zoom);
  wasZooming = false;
  return currentImageZoomBucket;
}

}  // namespace vorn
