#pragma once

#include <QRectF>

namespace vorn {

// A guide line shown while cards are dragged, where an edge or centre lines up with another card.
struct CanvasAlignmentGuide {
  enum class Axis { vertical, horizontal };

  Axis axis = Axis::vertical;
  double worldCoordinate = 0;
  double perpMin = 0;
  double perpMax = 0;
  QRectF draggingRect;
  bool snapped = false;

  friend bool operator==(const CanvasAlignmentGuide&, const CanvasAlignmentGuide&) = default;
};

}  // namespace vorn
