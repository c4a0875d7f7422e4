#include "canvas/layers/CanvasGridPatternLayer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

// The tile's dots are painted at this alpha; the layer's opacity scales it to the grid dot alpha.
constexpr double kPatternTileDotAlpha = 0.34;

}  // namespace

CanvasGridPatternLayer::CanvasGridPatternLayer() {
  setAllowsEdgeAntialiasing(true);
  setAnchorPoint(QPointF(0, 0));
}

void CanvasGridPatternLayer::updatePattern(bool liveZoom, CanvasAppearancePalette palette, double zoom,
                                           const QPointF& offset, const QSizeF& viewSize, double backingScale,
                                           double spacing, double coverage) {
  const double step = std::max(zoom * spacing, 0.0001);
  const double scale = std::max(backingScale, 1.0);
  const int stepPx = std::max(static_cast<int>(std::round(step * scale)), 1);
  const double shrink = zoom < 0.65 ? 0.84 : 1.0;
  const double dotPx = std::max(std::round(scale * std::max(4 * zoom * shrink, 0.5)), 1.0);

  if (stepPx != m_lastStepPx || dotPx != m_lastDotPx || backingScale != m_lastBackingScale ||
      spacing != m_lastSpacing || palette != m_lastPalette || m_cachedTile.isNull()) {
    QImage tile(stepPx, stepPx, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    {
      QPainter painter(&tile);
      painter.setRenderHint(QPainter::Antialiasing, true);
      painter.setPen(Qt::NoPen);
      QColor dot = canvasGridDotColor(palette);
      dot.setAlphaF(static_cast<float>(kPatternTileDotAlpha));
      painter.setBrush(dot);
      painter.drawEllipse(QPointF(stepPx / 2.0, stepPx / 2.0), dotPx / 2.0, dotPx / 2.0);
    }
    m_cachedTile = tile;
    m_tilePixmap = QPixmap::fromImage(tile);
    m_lastStepPx = stepPx;
    m_lastDotPx = dotPx;
    m_lastBackingScale = backingScale;
    m_lastSpacing = spacing;
    m_lastPalette = palette;
    ++m_tileRenders;
    setContentsScale(backingScale);
    setNeedsDisplay();
  }

  if (m_lastStep != step) setNeedsDisplay();
  m_lastZoom = zoom;
  m_lastStep = step;
  if (viewSize != m_lastViewSize) m_lastViewSize = viewSize;

  // The pattern's origin lies one step before the phase of the world origin, so the first dot row
  // and column fall inside the view whatever the offset.
  auto phase = [step](double value) {
    double p = std::fmod(value, step);
    if (p > 0) p -= step;
    return p;
  };
  double x = phase(offset.x()) - step;
  double y = phase(offset.y()) - step;
  double marginX = 0, marginY = 0;
  if (!liveZoom) {
    x = std::round(scale * x) / scale;
    y = std::round(scale * y) / scale;
  } else {
    const double k = 1.0 / std::max(coverage, 0.0001) - 1.0;
    marginX = std::ceil(viewSize.width() * k / step) * step;
    marginY = std::ceil(viewSize.height() * k / step) * step;
    x -= marginX;
    y -= marginY;
  }
  setBounds(QRectF(0, 0, viewSize.width() + 2 * step + 2 * marginX, viewSize.height() + 2 * step + 2 * marginY));
  setTransform(QTransform());
  setAnchorPoint(QPointF(0, 0));
  setPosition(QPointF(x, y));
}

void CanvasGridPatternLayer::drawContent(QPainter& painter, double) const {
  if (m_tilePixmap.isNull() || m_lastStep <= 0) return;
  // The tile's pixels are drawn one step wide, so each dot lies at the centre of its cell.
  QPixmap tile = m_tilePixmap;
  tile.setDevicePixelRatio(m_lastStepPx / m_lastStep);
  painter.drawTiledPixmap(bounds(), tile);
}

}  // namespace vorn
