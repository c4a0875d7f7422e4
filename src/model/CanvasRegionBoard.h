#pragma once

#include "model/CanvasPlanningHandles.h"
#include "model/JsonCoding.h"
#include "model/WorldGeometry.h"

#include <QList>
#include <QString>
#include <QUuid>

namespace vorn {

// A titled rectangle on the canvas that groups cards. Code that uses the rectangle standardises it first,
// so a stored negative size still describes a proper rectangle.
struct CanvasRegionBoard {
  QUuid id;
  QString title;
  WorldPoint worldOrigin;
  WorldSize worldSize;
  QList<QUuid> memberCardIDs;

  // Smallest side a resize leaves, in world units.
  static constexpr double kMinimumSide = 40;

  // A copy whose rectangle follows the handle to the point, keeping at least kMinimumSide on each moved
  // axis; unchanged when the point is not finite.
  CanvasRegionBoard resized(CanvasRegionBoardResizeHandle handle, WorldPoint point) const;

  static CanvasRegionBoard fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
  void hash(Hasher& hasher) const;

  friend bool operator==(const CanvasRegionBoard&, const CanvasRegionBoard&) = default;
};

}  // namespace vorn
