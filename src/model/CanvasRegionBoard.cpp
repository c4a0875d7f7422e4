/*
 * Moves the edges of a board's rectangle for a handle drag, and converts the board to and from
 * JSON and into a hash. A resize works on the standardised edges, takes the horizontal and the
 * vertical axis in turn, and returns a changed copy, so the board it is called on stays as it was.
 * The fractions name the same eight handles by position, with 0.5 for the middle of a side.
 * Reading, writing and hashing cover the same five fields and have to be extended together.
 */
#include "model/CanvasRegionBoard.h"

#include <cmath>

namespace vorn {

std::pair<double, double> handleFractions(CanvasRegionBoardResizeHandle handle) {
  switch (handle) {
    case CanvasRegionBoardResizeHandle::topLeft:
      return {0, 0};
    case CanvasRegionBoardResizeHandle::top:
      return {0.5, 0};
    case CanvasRegionBoardResizeHandle::topRight:
      return {1, 0};
    case CanvasRegionBoardResizeHandle::right:
      return {1, 0.5};
    case CanvasRegionBoardResizeHandle::bottomRight:
      return {1, 1};
    case CanvasRegionBoardResizeHandle::bottom:
      return {0.5, 1};
    case CanvasRegionBoardResizeHandle::bottomLeft:
      return {0, 1};
    case CanvasRegionBoardResizeHandle::left:
      return {0, 0.5};
  }
  return {0, 0};
}

CanvasRegionBoard CanvasRegionBoard::resized(CanvasRegionBoardResizeHandle handle, WorldPoint point) const {
  // A NaN fails both limit comparisons below and would end up as an edge, so such a point is
  // turned away first.
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) return *this;
  // A negative size is unfolded into proper edges: origin 100 with width -60 gives minX 40 and
  // maxX 100.
  double minX = std::min(worldOrigin.x, worldOrigin.x + worldSize.width);
  double maxX = std::max(worldOrigin.x, worldOrigin.x + worldSize.width);
  double minY = std::min(worldOrigin.y, worldOrigin.y + worldSize.height);
  double maxY = std::max(worldOrigin.y, worldOrigin.y + worldSize.height);
  constexpr double m = kMinimumSide;
  using H = CanvasRegionBoardResizeHandle;
  // The edge opposite the handle stays put and limits the moved one. With minX 0, dragging the
  // right edge to 30 stops it at 40; with maxX 100, dragging the left edge to 80 stops it at 60.
  switch (handle) {
    case H::topRight:
    case H::right:
    case H::bottomRight:
      maxX = point.x <= minX + m ? minX + m : point.x;
      break;
    case H::topLeft:
    case H::bottomLeft:
    case H::left:
      minX = maxX - m < point.x ? maxX - m : point.x;
      break;
    // These handles leave the width alone, even one already below the minimum.
    case H::top:
    case H::bottom:
      break;
  }
  switch (handle) {
    case H::bottomRight:
    case H::bottom:
    case H::bottomLeft:
      maxY = point.y <= minY + m ? minY + m : point.y;
      break;
    case H::topLeft:
    case H::top:
    case H::topRight:
      minY = maxY - m < point.y ? maxY - m : point.y;
      break;
    case H::right:
    case H::left:
      break;
  }
  // The id, title and member cards come along unchanged; a resize does not regroup cards.
  CanvasRegionBoard board = *this;
  board.worldOrigin = {minX, minY};
  board.worldSize = {maxX - minX, maxY - minY};
  return board;
}

CanvasRegionBoard CanvasRegionBoard::fromJson(const JsonObjectReader& reader) {
  CanvasRegionBoard board;
  board.id = reader.get<QUuid>("id");
  board.title = reader.get<QString>("title");
  board.worldOrigin = reader.get<WorldPoint>("worldOrigin");
  board.worldSize = reader.get<WorldSize>("worldSize");
  board.memberCardIDs = reader.getList<QUuid>("memberCardIDs");
  return board;
}

void CanvasRegionBoard::toJson(JsonObjectWriter& writer) const {
  writer.put("id", id);
  writer.put("title", title);
  writer.put("worldOrigin", worldOrigin);
  writer.put("worldSize", worldSize);
  writer.put("memberCardIDs", memberCardIDs);
}

void CanvasRegionBoard::hash(Hasher& hasher) const {
  hasher.addUuid(id);
  hasher.addString(title);
  worldOrigin.hash(hasher);
  worldSize.hash(hasher);
  hasher.addCount(memberCardIDs.size());
  for (const QUuid& cardID : memberCardIDs) hasher.addUuid(cardID);
}

}  // namespace vorn
