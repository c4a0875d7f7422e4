#pragma once

#include "model/DoodleStroke.h"

#include <QPainterPath>

namespace vorn {

// The shape of a freehand doodle: strokes are filled outlines whose half-width follows the pen pressure, with
// round caps, not stroked lines. A pure function; the doodle reconciler and the marker inspector card use it.

// The closed outline of a stroke after smoothing (CanvasState::smoothStrokePoints), with the half-width of
// CanvasState::pressureWidthFactor: the left edge forwards, a round cap at the end, the right edge
// backwards and a round cap at the start; a dot for one point; empty for none. Coincident points never divide
// by zero (every length is floored at 0.0001).
QPainterPath doodleStrokeOutlinePath(const DoodleStroke& stroke, int smoothingPasses);

}  // namespace vorn
