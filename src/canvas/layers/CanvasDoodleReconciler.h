#pragma once

#include "model/DoodleStroke.h"
#include "platform/layers/ShapeLayer.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QUuid>

#include <cstddef>
#include <memory>
#include <optional>

namespace vorn {

// Keeps the canvas's freehand strokes on screen: one filled shape layer per stroke under the render view's
// doodle layer, in list order, holding the stroke's outline in world coordinates. It remembers what it mounted
// and skips unchanged input; while a stroke is being drawn only that stroke's layer is rebuilt (smoothed), and
// an unchanged active stroke costs one sampled hash. The renderer coordinator calls it while the canvas is not
// zooming. Main thread only.
class CanvasDoodleReconciler {
 public:
  static QColor fillColor(DoodleColor color);
  // Samples the colour, thickness, point count, the first, middle and last points and the bounds.
  static std::size_t renderHash(const DoodleStroke& stroke);

  explicit CanvasDoodleReconciler(std::shared_ptr<Layer> doodleLayer);

  void reconcile(const QList<DoodleStroke>& strokes, const std::optional<QUuid>& activeStrokeID);

  // ---- Inspection ----
  std::shared_ptr<ShapeLayer> mountedLayer(const QUuid& strokeID) const { return m_mounted.value(strokeID); }
  const QList<QUuid>& mountedOrder() const { return m_mountedOrder; }

 private:
  std::shared_ptr<Layer> m_doodleLayer;
  QHash<QUuid, std::shared_ptr<ShapeLayer>> m_mounted;
  QHash<QUuid, std::size_t> m_mountedRenderHashes;
  std::size_t m_lastInputHash = 0;
  QList<QUuid> m_mountedOrder;
  std::optional<QUuid> m_lastActiveStrokeID;
  std::optional<std::size_t> m_lastActiveRenderHash;
};

}  // namespace vorn
