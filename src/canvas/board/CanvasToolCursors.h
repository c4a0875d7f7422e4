#pragma once

#include "model/CanvasPlanningHandles.h"

#include <QCursor>
#include <QString>

namespace vorn {

// The side of the square image every tool cursor is drawn on, in points.
inline constexpr int kToolCursorSide = 30;

// A cursor drawn from one of the application's symbols: the glyph in white with a soft dark shadow,
// centred on a 30 × 30 image, so it reads on light and dark canvases alike. The hot spot is the image
// centre, or 2 points inside the glyph's top-left corner where the glyph's tip is. A symbol the
// application does not have gives the arrow.
QCursor makeToolCursor(const QString& symbolName, bool centeredHotSpot);

// The marker at rest, the marker while it draws, and the eraser; each drawn once, on first use.
const QCursor& doodleIdleCursor();
const QCursor& doodleDrawingCursor();
const QCursor& eraserCursor();

// The frame-resize cursor of a region-board handle: one shape for each pair of opposite handles.
Qt::CursorShape regionBoardResizeCursor(CanvasRegionBoardResizeHandle handle);

}  // namespace vorn
