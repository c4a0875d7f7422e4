/*
 * Draws a dot grid that follows a zooming and panning camera, by one of two paths. On the surface
 * path, update() compares its inputs with those last drawn, turns a real change into uniforms, and
 * render() hands them to a layer that repeats one cached tile over the viewport. On the other
 * path, updateFallback() drives a pattern layer, which is either rendered again or, during a live
 * zoom, only moved and scaled. The canvasgrid functions supply spacing, fading and alpha and keep
 * no state. Switching paths clears the remembered inputs, so the surface is drawn afresh when it
 * returns.
 */
#include "canvas/layers/CanvasMetalGridLayer.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <array>
#include <cmath>

namespace vorn {

namespace canvasgrid {

namespace {

// The slope is zero at both ends, so curve pieces joined end to end meet without a kink.
double smoothStep(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

}  // namespace

// At zoom 0.15 a step of 40 gives 6 points, which is too tight, and 80 gives 12, so the result is
// 80.
double gridSpacing(double zoom) {
  for (double step : {40.0, 80.0, 160.0}) {
    if (zoom * step >= 8) return step;
  }
  return 320;
}

// At zoom 0.2 the 40 step is 8 points wide, so handover is (10 - 8) * 0.25 = 0.5 and the 40 and 80
// levels each get half opacity. At 6 points the primary has faded out completely, and the next
// rung, then 12 points wide, takes over at full opacity, so changing rungs causes no jump.
Levels gridLevels(double zoom) {
  constexpr std::array<double, 6> kLadder = {40, 80, 160, 320, 640, 1280};
  const double z = std::max(zoom, 0.0001);
  // The loop stops one rung early because each rung needs a successor to fade into; 1280 has none
  // and is returned alone below.
  for (std::size_t i = 0; i + 1 < kLadder.size(); ++i) {
    const double p = z * kLadder[i];
    if (p >= 10) return {kLadder[i], kLadder[i + 1], 1, 0};
    if (p > 6) {
      const double handover = (10 - p) * 0.25;
      return {kLadder[i], kLadder[i + 1], 1 - handover, handover};
    }
  }
  return {1280, 1280, 1, 0};
}

// Each piece starts at the value where the one before it ends, for example 0.06 + 0.015 = 0.075 at
// zoom 0.2, so a changed constant must be carried into the next line. Zoom 0.3 is halfway through
// its piece and gives 0.075 + 0.045 * 0.5 = 0.0975.
double gridDotAlpha(double zoom) {
  if (zoom <= 0.15) return 0.06;
  if (zoom <= 0.2) return 0.06 + 0.015 * smoothStep((zoom - 0.15) / 0.05);
  if (zoom <= 0.4) return 0.075 + 0.045 * smoothStep((zoom - 0.2) / 0.2);
  if (zoom <= 0.8) return 0.12 + 0.06 * smoothStep((zoom - 0.4) / 0.4);
  if (zoom <= 1.0) return 0.18 + 0.04 * smoothStep((zoom - 0.8) / 0.2);
  if (zoom <= 1.5) return 0.22 + 0.06 * smoothStep((zoom - 1) / 0.5);
  return 0.28 + 0.06 * smoothStep((std::min(zoom, 2.0) - 1.5) / 0.5);
}

// The previous inputs are those of the last drawing, not of the last call, so a slow drift in
// steps below the tolerance adds up and triggers a redraw once it reaches 0.001.
bool needsRedraw(const std::optional<CanvasMetalGridInputs>& previous, const CanvasMetalGridInputs& next) {
  if (!previous) return true;
  if (previous->viewSize != next.viewSize || previous->backingScale != next.backingScale ||
      previous->spacing != next.spacing || previous->palette != next.palette) {
    return true;
  }
  constexpr double kTolerance = 0.001;
  return std::abs(previous->zoom - next.zoom) >= kTolerance ||
         std::abs(previous->offset.x() - next.offset.x()) >= kTolerance ||
         std::abs(previous->offset.y() - next.offset.y()) >= kTolerance;
}

}  // namespace canvasgrid

namespace {

// The grid's drawing surface: both lattice levels folded into one repeating tile, drawn with a single
// tiled blit. When the levels cross-fade, the tile spans one secondary step and holds four primary
// dots, one of which is also the secondary dot; summing their alphas there matches the analytic
// blend of the two levels exactly.
class CanvasGridSurfaceLayer : public Layer {
 public:
  // The uniforms are stored first because the tile rebuild reads them from the member.
  void setUniforms(const CanvasGridUniforms& uniforms) {
    m_uniforms = uniforms;
    rebuildTileIfNeeded();
    setNeedsDisplay();
  }

  void drawContent(QPainter& painter, double) const override {
    if (m_tile.isNull() || !m_uniforms) return;
    const double side = m_tileSide;
    // The tile's origin lies half a primary step before a secondary lattice point.
    auto origin = [&](double phase) {
      // Folds the start into (-side, 0], so the first tile covers the viewport's edge. With side
      // and primary step 40 and phase 10, the start is 10 - 20 = -10, and the dot at 20 inside the
      // tile lands on 10. The secondary phase also serves without a cross-fade, because the
      // secondary step is the primary step or its double.
      double p = std::fmod(phase - m_uniforms->primaryStep / 2, side);
      if (p > 0) p -= side;
      return p;
    };
    const QPointF start(origin(m_uniforms->secondaryPhase.x()), origin(m_uniforms->secondaryPhase.y()));
    painter.drawTiledPixmap(QRectF(QPointF(0, 0), m_uniforms->viewportSize), m_tile, -start);
  }

 private:
  // Everything that shapes the tile's pixels. Phase and viewport size are left out, so a pan
  // reuses the tile and only shifts where it starts.
  struct TileKey {
    double side, primaryStep, primaryOpacity, secondaryOpacity, dotRadius, backingScale;
    QColor color;
    friend bool operator==(const TileKey&, const TileKey&) = default;
  };

  void rebuildTileIfNeeded() {
    const CanvasGridUniforms& u = *m_uniforms;
    const bool crossFading = u.secondaryOpacity > 0 && u.secondaryStep != u.primaryStep;
    const double side = crossFading ? u.secondaryStep : u.primaryStep;
    // Secondary opacity counts as 0 outside a cross-fade, where it has no effect on the tile.
    const TileKey key{side,        u.primaryStep,  u.primaryOpacity, crossFading ? u.secondaryOpacity : 0,
                      u.dotRadius, u.backingScale, u.color};
    if (m_key && *m_key == key) return;
    m_key = key;
    m_tileSide = side;
    // The tile needs a whole number of pixels, at least one. A side of 33.3 at scale 2 gives 66.6,
    // rounded to 67; painting and the pixmap's ratio then both use 67 / 33.3 instead of 2, so the
    // tile's logical width is still 33.3.
    const int pixels = std::max(static_cast<int>(std::round(side * u.backingScale)), 1);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      // The inner scope ends the painter before the image is converted to a pixmap.
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing, true);
      painter.setPen(Qt::NoPen);
      painter.scale(pixels / side, pixels / side);
      const double s = u.primaryStep;
      const int count = crossFading ? 2 : 1;
      for (int row = 0; row < count; ++row) {
        for (int column = 0; column < count; ++column) {
          const bool sharedDot = row == 0 && column == 0;
          // With opacities 0.75 and 0.25, the shared dot gets 1 and the other three get 0.75, so
          // dots that survive the handover keep their strength while the rest fade.
          const double levelAlpha =
              std::clamp(u.primaryOpacity + (sharedDot && crossFading ? u.secondaryOpacity : 0.0), 0.0, 1.0);
          QColor dot = u.color;
          dot.setAlphaF(static_cast<float>(u.color.alphaF() * levelAlpha));
          painter.setBrush(dot);
          // Centres sit half a step inside the tile, so a dot is not cut at the tile's edge while
          // the step exceeds its diameter.
          painter.drawEllipse(QPointF(s / 2 + column * s, s / 2 + row * s), u.dotRadius, u.dotRadius);
        }
      }
    }
    m_tile = QPixmap::fromImage(image);
    m_tile.setDevicePixelRatio(pixels / side);
  }

  std::optional<CanvasGridUniforms> m_uniforms;
  std::optional<TileKey> m_key;
  QPixmap m_tile;
  double m_tileSide = 0;
};

// The result keeps the sign of the offset, so it may be negative. The step must not be 0, which
// would give NaN.
QPointF phaseOf(const QPointF& offset, double step) {
  return QPointF(std::fmod(offset.x(), step), std::fmod(offset.y(), step));
}

}  // namespace

CanvasMetalGridLayer::CanvasMetalGridLayer()
    : m_fallbackLayer(std::make_shared<CanvasGridPatternLayer>()),
      m_surfaceLayer(std::make_shared<CanvasGridSurfaceLayer>()) {
  // The initial visibility matches m_surfaceAvailable, which starts as true.
  setAllowsEdgeAntialiasing(true);
  m_surfaceLayer->setAnchorPoint(QPointF(0, 0));
  m_fallbackLayer->setHidden(true);
  addSublayer(m_surfaceLayer);
  addSublayer(m_fallbackLayer);
}

// Visibility flips at once, but new content comes only with the next update().
void CanvasMetalGridLayer::setSurfaceAvailable(bool available) {
  if (available == m_surfaceAvailable) return;
  m_surfaceAvailable = available;
  m_surfaceLayer->setHidden(!available);
  m_fallbackLayer->setHidden(available);
  // The other path draws from scratch at the next update.
  m_lastInputs.reset();
}

void CanvasMetalGridLayer::update(double zoom, const QPointF& offset, const QSizeF& viewSize, double backingScale,
                                  CanvasAppearancePalette palette, bool isZooming, std::optional<QPointF> zoomAnchor) {
  // A NaN or infinite camera leaves the previous drawing and all recorded state as they were.
  if (!std::isfinite(zoom) || !std::isfinite(offset.x()) || !std::isfinite(offset.y()) ||
      !std::isfinite(backingScale)) {
    return;
  }
  const double spacing = canvasgrid::gridSpacing(zoom);
  setAnchorPoint(QPointF(0, 0));
  setBounds(QRectF(QPointF(0, 0), viewSize));
  setPosition(QPointF(0, 0));
  m_surfaceLayer->setFrame(QRectF(QPointF(0, 0), viewSize));
  m_surfaceLayer->setContentsScale(backingScale);
  // Recorded before the paths split, so both values stay current even when no redraw follows.
  m_lastStep = zoom * spacing;
  m_lastSpacing = spacing;

  if (m_surfaceAvailable) {
    m_fallbackLayer->setHidden(true);
    m_surfaceLayer->setHidden(false);
    const CanvasMetalGridInputs inputs{zoom, offset, viewSize, backingScale, spacing, palette};
    if (!canvasgrid::needsRedraw(m_lastInputs, inputs)) return;
    m_lastInputs = inputs;
    const canvasgrid::Levels levels = canvasgrid::gridLevels(zoom);
    // The floor keeps the step positive for a zero or negative zoom, as phaseOf() and the tile's
    // scale divide by it.
    const double primaryStep = std::max(zoom * levels.primaryStep, 0.0001);
    const double secondaryStep = std::max(zoom * levels.secondaryStep, 0.0001);
    QColor color = canvasGridDotColor(palette);
    // Replaces whatever alpha the palette colour had.
    color.setAlphaF(static_cast<float>(canvasgrid::gridDotAlpha(zoom)));
    CanvasGridUniforms uniforms;
    uniforms.viewportSize = viewSize;
    uniforms.primaryPhase = phaseOf(offset, primaryStep);
    uniforms.primaryStep = primaryStep;
    uniforms.primaryOpacity = levels.primaryOpacity;
    uniforms.secondaryPhase = phaseOf(offset, secondaryStep);
    uniforms.secondaryStep = secondaryStep;
    uniforms.secondaryOpacity = levels.secondaryOpacity;
    uniforms.dotRadius = zoom < 0.65 ? 0.989 : 1.15;
    uniforms.backingScale = std::max(backingScale, 1.0);
    uniforms.color = color;
    render(uniforms);
    return;
  }
  updateFallback(zoom, offset, viewSize, backingScale, palette, isZooming, zoomAnchor, spacing);
}

// The cast holds because the constructor creates m_surfaceLayer as a CanvasGridSurfaceLayer and
// nothing reassigns it.
void CanvasMetalGridLayer::render(const CanvasGridUniforms& uniforms) {
  m_lastUniforms = uniforms;
  ++m_surfaceRedraws;
  static_cast<CanvasGridSurfaceLayer&>(*m_surfaceLayer).setUniforms(uniforms);
}

void CanvasMetalGridLayer::updateFallback(double zoom, const QPointF& offset, const QSizeF& viewSize,
                                          double backingScale, CanvasAppearancePalette palette, bool isZooming,
                                          std::optional<QPointF> zoomAnchor, double spacing) {
  CanvasGridPatternLayer& pattern = *m_fallbackLayer;
  m_surfaceLayer->setHidden(true);
  pattern.setHidden(false);
  // The tile's dots carry alpha 0.34, so this opacity makes their product the grid dot alpha.
  pattern.setOpacity(canvasgrid::gridDotAlpha(zoom) / 0.34);

  if (!isZooming) {
    // Without a baseline, the first frame of the next live zoom renders the pattern again.
    pattern.liveZoomBaselineZoom.reset();
    pattern.setTransform(QTransform());
    pattern.updatePattern(false, palette, zoom, offset, viewSize, backingScale, spacing, 1);
    return;
  }

  // Both baseline points are scaled about the anchor and then subtracted, so it cancels out of the
  // final position and (0, 0) serves when none is given.
  const QPointF anchor = zoomAnchor.value_or(QPointF(0, 0));
  const std::optional<double> baseline = pattern.liveZoomBaselineZoom;
  const double ratio = baseline ? zoom / std::max(*baseline, 0.0001) : 1.0;
  // The old rendering is stretched only between half and double its size; beyond that, or when
  // anything but the camera changed, it is rendered anew and becomes the next baseline.
  const bool rebaseline = !baseline || ratio < 0.5 || ratio > 2 || viewSize != pattern.liveZoomBaselineViewSize ||
                          backingScale != pattern.lastBackingScale() || spacing != pattern.lastSpacing() ||
                          palette != pattern.lastPalette();
  if (rebaseline) {
    pattern.updatePattern(true, palette, zoom, offset, viewSize, backingScale, spacing, 0.5);
    pattern.liveZoomBaselineZoom = zoom;
    pattern.liveZoomBaselineOffset = offset;
    // Read after updatePattern(), so that it is the origin belonging to the new rendering.
    pattern.liveZoomBaselineOrigin = pattern.position();
    pattern.liveZoomBaselineViewSize = viewSize;
    pattern.setTransform(QTransform());
    return;
  }
  // Keep the rendered pattern and carry it with the camera: scaled by the ratio about the anchor and
  // shifted by the pan since the baseline.
  pattern.setAnchorPoint(QPointF(0, 0));
  // With anchor 100, ratio 1.5, baseline origin -40 and baseline offset 20, the scaled values are
  // -110 and -20. An offset of -20 is then pure zoom and puts the layer at -110; an offset of -15
  // adds a pan of 5 and puts it at -105.
  const QPointF scaledOrigin = anchor + ratio * (pattern.liveZoomBaselineOrigin - anchor);
  const QPointF scaledOffset = anchor + ratio * (pattern.liveZoomBaselineOffset - anchor);
  pattern.setPosition(scaledOrigin + (offset - scaledOffset));
  pattern.setTransform(QTransform::fromScale(ratio, ratio));
}

}  // namespace vorn
