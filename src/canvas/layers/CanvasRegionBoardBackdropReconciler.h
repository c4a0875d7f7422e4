#pragma once

#include "model/CanvasRegionBoard.h"
#include "platform/layers/ShapeLayer.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QUuid>

#include <cstddef>
#include <memory>
#include <optional>

namespace vorn {

// Draws the backdrop of every region board, a dashed rounded rectangle with a faint tint, as one shape layer per
// board inside the render view's region-board layer (world space, under the cards). Sizes are divided by the zoom
// so that the corner (12), the line (1, or 1.5 for the selected or active board) and the dashes (7 on, 5 off)
// keep their size on screen. The renderer coordinator calls it from its full pass and when only the boards
// changed; a call whose boards, selection, active board and zoom are unchanged does nothing. Main thread only.
class CanvasRegionBoardBackdropReconciler {
 public:
  static const QColor& selectedBoardColor();
  static const QColor& boardColor();

  explicit CanvasRegionBoardBackdropReconciler(std::shared_ptr<Layer> regionBoardsLayer);

  void reconcile(const QList<CanvasRegionBoard>& boards, const std::optional<QUuid>& selectedID,
                 const std::optional<QUuid>& activeID, double zoom);

  // Over the ids and rectangles of the boards (not titles or members), both ids and the zoom as given.
  static std::size_t inputHash(const QList<CanvasRegionBoard>& boards, const std::optional<QUuid>& selectedID,
                               const std::optional<QUuid>& activeID, double zoom);
  // A backdrop layer named "canvas-region-board-" and the board's id, not yet in the tree.
  static std::shared_ptr<ShapeLayer> makeLayer(const CanvasRegionBoard& board);

  // ---- Inspection ----
  std::shared_ptr<ShapeLayer> mountedLayer(const QUuid& boardID) const { return m_mounted.value(boardID); }
  const QList<QUuid>& mountedOrder() const { return m_mountedOrder; }

 private:
  std::shared_ptr<Layer> m_regionBoardsLayer;
  QHash<QUuid, std::shared_ptr<ShapeLayer>> m_mounted;
  QList<QUuid> m_mountedOrder;
  std::optional<std::size_t> m_lastInputHash;
};

}  // namespace vorn
