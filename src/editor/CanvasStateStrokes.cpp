// Tools and doodle strokes of CanvasState.
#include "editor/CanvasGeometry.h"
#include "editor/CanvasState.h"
#include "platform/MainThread.h"

#include <algorithm>

namespace vorn {

namespace {

// Keeps stored pressure within 0 to 1: 1.7 becomes 1 and -0.2 becomes 0. The negated test also
// catches NaN, which a plain "less than or equal to 0" would let through.
double clampPressure(double pressure) {
  if (!(pressure > 0)) return 0;  // also NaN
  return pressure > 1 ? 1 : pressure;
}

}  // namespace

// Two straight pieces that meet at pressure 0.5, where 1.5 * 0.5 + 0.25 = 1. Pressure 0 still
// gives 0.25, so the faintest point keeps some width, and pressure 1 gives 2.
double CanvasState::pressureWidthFactor(double p) {
  if (p <= 0) return 0.25;
  if (p <= 0.5) return 1.5 * p + 0.25;
  if (p <= 1) return 2 * (p - 0.5) + 1;
  return 2.0;
}

// Each pass replaces an inner point by a weighted mean of itself (2) and its neighbours (1 each):
// x values 0, 4, 0 become 0, 2, 0 and after a second pass 0, 1, 0. The two end points stay fixed,
// so the stroke keeps its length in points and its start and end.
QList<DoodlePoint> CanvasState::smoothStrokePoints(const QList<DoodlePoint>& points, int passes) {
  if (points.size() <= 2 || passes <= 0) return points;
  QList<DoodlePoint> current = points;
  for (int pass = 0; pass < passes; ++pass) {
    // Results go into a copy, so every mean is taken from the values before this pass; writing
    // into current would feed an already smoothed neighbour into the next point.
    QList<DoodlePoint> next = current;
    for (qsizetype i = 1; i + 1 < current.size(); ++i) {
      const DoodlePoint& a = current.at(i - 1);
      const DoodlePoint& b = current.at(i);
      const DoodlePoint& c = current.at(i + 1);
      next[i] = DoodlePoint{(a.x + 2 * b.x + c.x) / 4, (a.y + 2 * b.y + c.y) / 4,
                            (a.pressure + 2 * b.pressure + c.pressure) / 4};
    }
    current = next;
  }
  return current;
}

void CanvasState::setActiveTool(CanvasTool tool) {
  assertMainThread();
  if (tool != m_activeTool) {
    m_activeTool = tool;
    Q_EMIT activeToolChanged();
  }
  if (m_activeTool != CanvasTool::select) {
    commitRegionBoardTitleEdit();
    setHoveredRegionBoardTitleID(std::nullopt);
  }
  if (m_activeTool == CanvasTool::doodle || m_activeTool == CanvasTool::eraser) {
    setActiveTool(CanvasTool::select);
    return;
  }
  // The halo probe survives only a switch to the arrow tool; the other tools clear it.
  if (m_activeTool == CanvasTool::arrow) return;
  setPlanningHaloProbe(std::nullopt);
}

// Replaces the list without asking willMutate and leaves m_activeStrokeID alone, so
// activeStrokeIndex may find no match afterwards and return -1.
void CanvasState::setStrokes(const QList<DoodleStroke>& strokes) {
  assertMainThread();
  if (strokes == m_strokes) return;
  m_strokes = strokes;
  Q_EMIT strokesChanged();
}

void CanvasState::setActiveStrokeID(const std::optional<QUuid>& id) {
  if (id == m_activeStrokeID) return;
  m_activeStrokeID = id;
  Q_EMIT activeStrokeIDChanged();
}

void CanvasState::setDoodleColor(DoodleColor color) {
  if (color == m_doodleColor) return;
  m_doodleColor = color;
  Q_EMIT doodleColorChanged();
}

void CanvasState::setDoodleBaseThickness(double thickness) {
  if (thickness == m_doodleBaseThickness) return;
  m_doodleBaseThickness = thickness;
  Q_EMIT doodleBaseThicknessChanged();
}

qsizetype CanvasState::activeStrokeIndex() const {
  if (!m_activeStrokeID) return -1;
  // Searched from the end because beginStroke appends the active stroke last.
  for (qsizetype i = m_strokes.size() - 1; i >= 0; --i) {
    if (m_strokes.at(i).id == *m_activeStrokeID) return i;
  }
  return -1;
}

void CanvasState::beginStroke(const QPointF& at, std::optional<double> pressure) {
  assertMainThread();
  // Asked once per stroke: extendStroke, endStroke and cancelActiveStroke change the same stroke
  // without asking again.
  if (!willMutate()) return;
  DoodleStroke stroke;
  stroke.id = QUuid::createUuid();
  stroke.color = m_doodleColor;
  stroke.baseThickness = m_doodleBaseThickness;
  // Without a pressure reading the point gets 0.5, the value at which the width factor is exactly
  // 1.
  stroke.points.append(DoodlePoint{at.x(), at.y(), pressure ? clampPressure(*pressure) : 0.5});
  m_strokes.append(stroke);
  Q_EMIT strokesChanged();
  setActiveStrokeID(stroke.id);
}

void CanvasState::extendStroke(const QPointF& to, double pressure) {
  assertMainThread();
  const qsizetype index = activeStrokeIndex();
  if (index < 0) return;
  const QList<DoodlePoint>& points = m_strokes.at(index).points;
  if (!points.isEmpty()) {
    const double dx = to.x() - points.last().x;
    const double dy = to.y() - points.last().y;
    // Squared distance, so points closer than 0.5 to the last one are not added. A move by (0.3,
    // 0.3) gives 0.18 and only updates the last point's pressure.
    if (dx * dx + dy * dy < 0.25) {
      updateActiveStrokePressure(pressure);
      return;
    }
  }
  m_strokes[index].points.append(DoodlePoint{to.x(), to.y(), clampPressure(pressure)});
  Q_EMIT strokesChanged();
}

void CanvasState::updateActiveStrokePressure(double pressure) {
  assertMainThread();
  const qsizetype index = activeStrokeIndex();
  if (index < 0 || m_strokes.at(index).points.isEmpty()) return;
  m_strokes[index].points.last().pressure = clampPressure(pressure);
  Q_EMIT strokesChanged();
}

void CanvasState::endStroke() {
  assertMainThread();
  if (!m_activeStrokeID) return;
  const qsizetype index = activeStrokeIndex();
  if (index >= 0) {
    // A stroke that never got a second point is removed, so a mere tap leaves nothing behind.
    if (m_strokes.at(index).points.size() > 1) {
      m_strokes[index].points = smoothStrokePoints(m_strokes.at(index).points, 2);
    } else {
      m_strokes.removeAt(index);
    }
    Q_EMIT strokesChanged();
  }
  setActiveStrokeID(std::nullopt);
}

void CanvasState::cancelActiveStroke() {
  assertMainThread();
  const qsizetype index = activeStrokeIndex();
  if (index >= 0) {
    m_strokes.removeAt(index);
    Q_EMIT strokesChanged();
  }
  setActiveStrokeID(std::nullopt);
}

// Cuts the stroke at the points the eraser covers and returns the remaining runs in order. Runs of
// fewer than two points are dropped, so the result may be empty.
QList<QList<DoodlePoint>> CanvasState::splitStroke(const DoodleStroke& stroke, const QPointF& erasingAt,
                                                   double radius) {
  QList<QList<DoodlePoint>> runs;
  QList<DoodlePoint> run;
  auto closeRun = [&] {
    if (run.size() >= 2) runs.append(run);
    run.clear();
  };
  for (const DoodlePoint& point : stroke.points) {
    // The eraser hits the drawn edge, not just the centre line: radius 5, thickness 4 and pressure
    // 0.5 give a reach of 5 + 4 * 1 * 0.5 = 7.
    const double reach = radius + stroke.baseThickness * pressureWidthFactor(point.pressure) * 0.5;
    const double dx = point.x - erasingAt.x();
    const double dy = point.y - erasingAt.y();
    if (dx * dx + dy * dy <= reach * reach) {
      closeRun();
    } else {
      run.append(point);
    }
  }
  closeRun();
  return runs;
}

void CanvasState::eraseStrokes(const QPointF& at, double radius) {
  assertMainThread();
  radius = std::max(radius, 0.0);
  if (m_strokes.isEmpty()) return;
  QList<DoodleStroke> result;
  result.reserve(m_strokes.size());
  bool changed = false;
  for (const DoodleStroke& stroke : m_strokes) {
    // The stroke being drawn must keep its id, or extendStroke and endStroke could no longer find
    // it.
    if (m_activeStrokeID && stroke.id == *m_activeStrokeID) {
      result.append(stroke);
      continue;
    }
    double widest = 0;
    for (const DoodlePoint& point : stroke.points) {
      widest = std::max(widest, stroke.baseThickness * pressureWidthFactor(point.pressure) * 0.5);
    }
    const std::optional<QRectF> bounds = stroke.bounds();
    if (bounds) {
      // Cheap rejection before the point-by-point split. The box grows by the widest half-width of
      // the stroke, since a smaller margin could skip a thick point that splitStroke would hit.
      const double grow = radius + widest;
      const QRectF reach = bounds->adjusted(-grow, -grow, grow, grow);
      if (!canvasgeometry::containsHalfOpen(reach, at)) {
        result.append(stroke);
        continue;
      }
    }
    const QList<QList<DoodlePoint>> runs = splitStroke(stroke, at, radius);
    // One run equal to the original means no point was hit, so the stroke keeps its id.
    if (runs.size() == 1 && runs.first() == stroke.points) {
      result.append(stroke);
      continue;
    }
    changed = true;
    for (const QList<DoodlePoint>& run : runs) {
      DoodleStroke piece;
      piece.id = QUuid::createUuid();
      piece.color = stroke.color;
      piece.baseThickness = stroke.baseThickness;
      piece.points = run;
      result.append(piece);
    }
  }
  // Checked before willMutate, so an eraser move that hits nothing does not ask for a change.
  if (!changed) return;
  if (!willMutate()) return;
  m_strokes = result;
  Q_EMIT strokesChanged();
}

}  // namespace vorn
