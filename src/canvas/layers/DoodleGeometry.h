#pragma once

#include "model/DoodleStroke.h"

#include <QList>
#include <QPainterPath>

namespace vorn {

// The shape of a freehand doodle: strokes are filled outlines whose half-width follows the pen pressure, with
// round caps, not stroked lines. Pure functions; the doodle reconciler, the canvas board and the canvas state use
// them.

// The width factor of a pressure: 0.25 at or below 0, rising to 1 at 0.5 and 2 at 1, and 2 above.
double doodleWidthFactor(double pressure);

// Repeated 1-2-1 averaging of the interior points (x, y and pressure), each pass computed from the previous
// pass's values; the end points stay. Lists of two points or fewer, and zero passes, come back unchanged.
QList<DoodlePoint> smoothDoodlePoints(const QList<DoodlePoint>& points, int passes);

// The closed outline of a stroke after smoothing: the left edge forwards, a round cap at the end, the right edge
// backwards and a round cap at the start; a dot for one point; empty for none. Coincident points never divide
// by zero (every length is floored at 0.0001).
QPainterPath doodleStrokeOutlinePath(const DoodleStroke& stroke, int smoothingPasses);

}  // namespace vorn
