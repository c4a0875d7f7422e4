#pragma once

#include "canvas/layers/CanvasAppearancePalette.h"
#include "platform/layers/Layer.h"

#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QSizeF>

#include <optional>

namespace vorn {

// The dot grid drawn from one cached tile (one grid cell with its dot, in pixels), used when the
// grid's shader surface cannot be. The layer covers the view plus one step on each side, so panning
// only moves it; during a zoom gesture it renders an enlarged pattern once and then only moves and
// scales it while the zoom stays within half to twice that baseline.
class CanvasGridPatternLayer : public Layer {
 public:
  CanvasGridPatternLayer();

  // Re-tiles and places the pattern for the camera. `coverage` is the smallest zoom ratio the
  // pattern must still cover in live-zoom mode (its margins grow to cover the view at that ratio).
  void updatePattern(bool liveZoom, CanvasAppearancePalette palette, double zoom, const QPointF& offset,
                     const QSizeF& viewSize, double backingScale, double spacing, double coverage);

  void drawContent(QPainter& painter, double time) const override;

  // What the cached tile was made for, and where the pattern stands.
  double lastZoom() const { return m_lastZoom; }
  QSizeF lastViewSize() const { return m_lastViewSize; }
  double lastBackingScale() const { return m_lastBackingScale; }
  double lastStep() const { return m_lastStep; }
  int lastStepPx() const { return m_lastStepPx; }
  double lastDotPx() const { return m_lastDotPx; }
  double lastSpacing() const { return m_lastSpacing; }
  CanvasAppearancePalette lastPalette() const { return m_lastPalette; }
  const QImage& cachedTile() const { return m_cachedTile; }
  // How many tiles were drawn since creation, so tests see when the cache is reused.
  int tileRenderCount() const { return m_tileRenders; }

  // The live-zoom baseline, kept by the grid layer.
  std::optional<double> liveZoomBaselineZoom;
  QPointF liveZoomBaselineOffset;
  QPointF liveZoomBaselineOrigin;
  QSizeF liveZoomBaselineViewSize;

 private:
  double m_lastZoom = 0;
  QSizeF m_lastViewSize;
  double m_lastBackingScale = 0;
  double m_lastStep = 0;
  int m_lastStepPx = 0;
  double m_lastDotPx = 0;
  double m_lastSpacing = 0;
  CanvasAppearancePalette m_lastPalette = CanvasAppearancePalette::studio;
  QImage m_cachedTile;
  QPixmap m_tilePixmap;
  int m_tileRenders = 0;
};

}  // namespace vorn
