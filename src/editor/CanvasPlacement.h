#pragma once

#include "model/WorldGeometry.h"

#include <QRectF>
#include <QUuid>

#include <optional>

namespace vorn {

// Where the placement search puts a new card, and the board it grows to hold it.
struct CanvasPlacement {
  struct Resolution {
    WorldPoint center;
    std::optional<QUuid> boardID;
    std::optional<QRectF> boardRect;

    friend bool operator==(const Resolution&, const Resolution&) = default;
  };
};

}  // namespace vorn
