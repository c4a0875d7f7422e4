#pragma once

#include "editor/CanvasLOD.h"
#include "editor/ImageZoomBucket.h"

#include <QPointF>

#include <optional>

namespace vorn {

// The renderer's two discrete zoom classes, the image resolution bucket and the level of detail,
// stepped with hysteresis once per apply pass and never during a zoom gesture, so cards neither
// flicker between resolutions near a threshold nor change mid-pinch. Also remembers where the
// current zoom gesture began. A plain value the renderer coordinator keeps.
struct CanvasCAZoomRenderState {
  ImageZoomBucket currentImageZoomBucket = ImageZoomBucket::standard;
  CanvasLOD currentLOD = CanvasLOD::detail;
  std::optional<double> gestureStartZoom;
  std::optional<QPointF> gestureStartOffset;
  std::optional<QPointF> gestureStartAnchor;
  bool wasZooming = false;

  // The bucket to draw card content with in this pass. While zooming, the classes stay and the
  // gesture's start is captured on its first update; the first update after it steps each class by
  // at most one.
  ImageZoomBucket update(bool isZooming, double zoom, const QPointF& offset, const QPointF& anchor);
};

}  // namespace vorn
