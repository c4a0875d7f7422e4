#pragma once

#include "canvas/layers/CanvasAppearancePalette.h"
#include "canvas/layers/CanvasGridPatternLayer.h"
#include "platform/layers/Layer.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>

#include <memory>
#include <optional>

namespace vorn {

// What the grid's surface was last drawn for; a redraw is needed only when these change.
struct CanvasMetalGridInputs {
  double zoom = 1;
  QPointF offset;
  QSizeF viewSize;
  double backingScale = 1;
  double spacing = 40;
  CanvasAppearancePalette palette = CanvasAppearancePalette::studio;

  friend bool operator==(const CanvasMetalGridInputs&, const CanvasMetalGridInputs&) = default;
};

// The parameters of one drawing of the two-level dot lattice, in screen points.
struct CanvasGridUniforms {
  QSizeF viewportSize;
  QPointF primaryPhase;
  double primaryStep = 40;
  double primaryOpacity = 1;
  QPointF secondaryPhase;
  double secondaryStep = 80;
  double secondaryOpacity = 0;
  double dotRadius = 1.15;
  double backingScale = 1;
  // The dot colour with the grid dot alpha.
  QColor color;
};

namespace canvasgrid {

struct Levels {
  double primaryStep = 40;
  double secondaryStep = 80;
  double primaryOpacity = 1;
  double secondaryOpacity = 0;
};

// The tile pattern's world step: the first of 40, 80, 160 at least 8 points apart on screen, else 320.
double gridSpacing(double zoom);
// The two lattice levels: a level shows fully while its dots are at least 10 points apart and hands
// over to the double step as they close from 10 to 6 points.
Levels gridLevels(double zoom);
// The dots' alpha, rising smoothly with the zoom from 0.06 (≤ 0.15) to 0.34 (≥ 2).
double gridDotAlpha(double zoom);
// Whether the surface must be drawn again: no previous inputs, any change of size, scale, spacing
// or palette, or a change of zoom or offset of 0.001 or more.
bool needsRedraw(const std::optional<CanvasMetalGridInputs>& previous, const CanvasMetalGridInputs& next);

}  // namespace canvasgrid

// The canvas background's dot grid in screen space. Its surface draws the two lattice levels with
// their crossfade analytically from cached dot tiles, redrawing only when the camera moved enough to
// show; the tile pattern layer takes over when the surface cannot be used.
class CanvasMetalGridLayer : public Layer {
 public:
  CanvasMetalGridLayer();

  void update(double zoom, const QPointF& offset, const QSizeF& viewSize, double backingScale,
              CanvasAppearancePalette palette, bool isZooming, std::optional<QPointF> zoomAnchor);

  // False means the shader surface is unavailable (no GPU drawing on this system): the tile pattern
  // draws the grid instead, as the surface would have.
  void setSurfaceAvailable(bool available);
  bool isSurfaceAvailable() const { return m_surfaceAvailable; }

  const std::shared_ptr<CanvasGridPatternLayer>& fallbackLayer() const { return m_fallbackLayer; }
  const std::shared_ptr<Layer>& surfaceLayer() const { return m_surfaceLayer; }
  const std::optional<CanvasMetalGridInputs>& lastInputs() const { return m_lastInputs; }
  double lastStep() const { return m_lastStep; }
  double lastSpacing() const { return m_lastSpacing; }
  // The parameters of the surface's current drawing, and how many drawings there were.
  const std::optional<CanvasGridUniforms>& lastUniforms() const { return m_lastUniforms; }
  int surfaceRedrawCount() const { return m_surfaceRedraws; }

 private:
  void render(const CanvasGridUniforms& uniforms);
  void updateFallback(double zoom, const QPointF& offset, const QSizeF& viewSize, double backingScale,
                      CanvasAppearancePalette palette, bool isZooming, std::optional<QPointF> zoomAnchor,
                      double spacing);

  std::shared_ptr<CanvasGridPatternLayer> m_fallbackLayer;
  std::shared_ptr<Layer> m_surfaceLayer;
  bool m_surfaceAvailable = true;
  std::optional<CanvasMetalGridInputs> m_lastInputs;
  std::optional<CanvasGridUniforms> m_lastUniforms;
  double m_lastStep = 0;
  double m_lastSpacing = 0;
  int m_surfaceRedraws = 0;
};

}  // namespace vorn
