#pragma once

#include <QHashFunctions>
#include <QUuid>

#include <array>
#include <utility>

namespace vorn {

// The draggable points of a selected planning arrow.
enum class CanvasPlanningArrowHandle { start, control, end };

// The eight resize handles of a region board, clockwise from the top-left corner.
enum class CanvasRegionBoardResizeHandle { topLeft, top, topRight, right, bottomRight, bottom, bottomLeft, left };

inline constexpr std::array<CanvasRegionBoardResizeHandle, 8> kAllRegionBoardResizeHandles = {
    CanvasRegionBoardResizeHandle::topLeft,     CanvasRegionBoardResizeHandle::top,
    CanvasRegionBoardResizeHandle::topRight,    CanvasRegionBoardResizeHandle::right,
    CanvasRegionBoardResizeHandle::bottomRight, CanvasRegionBoardResizeHandle::bottom,
    CanvasRegionBoardResizeHandle::bottomLeft,  CanvasRegionBoardResizeHandle::left};

// Where a handle sits on the board's standardised rectangle, as fractions of width (from the left) and
// height (from the top).
std::pair<double, double> handleFractions(CanvasRegionBoardResizeHandle handle);

// What the pointer is over among the planning marks; kept by the interaction router for a whole drag.
struct CanvasPlanningHitTarget {
  enum class Kind { regionBoard, regionBoardResizeHandle, arrow, arrowHandle };

  Kind kind = Kind::regionBoard;
  QUuid id;
  // Meaningful only for regionBoardResizeHandle.
  CanvasRegionBoardResizeHandle boardHandle = CanvasRegionBoardResizeHandle::topLeft;
  // Meaningful only for arrowHandle.
  CanvasPlanningArrowHandle arrowHandle = CanvasPlanningArrowHandle::start;

  static CanvasPlanningHitTarget regionBoard(const QUuid& boardID) { return {Kind::regionBoard, boardID}; }
  static CanvasPlanningHitTarget regionBoardResizeHandle(const QUuid& boardID, CanvasRegionBoardResizeHandle handle) {
    return {Kind::regionBoardResizeHandle, boardID, handle};
  }
  static CanvasPlanningHitTarget arrow(const QUuid& arrowID) { return {Kind::arrow, arrowID}; }
  static CanvasPlanningHitTarget arrowHandleTarget(const QUuid& arrowID, CanvasPlanningArrowHandle handle) {
    CanvasPlanningHitTarget target{Kind::arrowHandle, arrowID};
    target.arrowHandle = handle;
    return target;
  }

  friend bool operator==(const CanvasPlanningHitTarget& a, const CanvasPlanningHitTarget& b) {
    if (a.kind != b.kind || a.id != b.id) return false;
    if (a.kind == Kind::regionBoardResizeHandle) return a.boardHandle == b.boardHandle;
    if (a.kind == Kind::arrowHandle) return a.arrowHandle == b.arrowHandle;
    return true;
  }
};

inline std::size_t qHash(const CanvasPlanningHitTarget& target, std::size_t seed = 0) {
  int handle = -1;
  if (target.kind == CanvasPlanningHitTarget::Kind::regionBoardResizeHandle)
    handle = static_cast<int>(target.boardHandle);
  if (target.kind == CanvasPlanningHitTarget::Kind::arrowHandle) handle = static_cast<int>(target.arrowHandle);
  return qHashMulti(seed, static_cast<int>(target.kind), target.id, handle);
}

}  // namespace vorn
