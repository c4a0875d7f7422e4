/*
 * Turns a pressure-sensitive pen stroke into one closed, fillable path. Each smoothed point gets a
 * tangent, and offsetting the point to both sides by its pressure's half-width gives two matching
 * lists of edge points. The path then runs along one edge, round the end cap, back along the other
 * edge and round the start cap, so each cap must use the same centre and half-width as the edge
 * points it joins.
 */
#include "canvas/layers/DoodleGeometry.h"

#include "editor/CanvasState.h"

#include <QList>
#include <QPointF>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace vorn {

namespace {

constexpr double kDoodleMinimumLength = 0.0001;

// A vector shorter than 0.0001 is divided by that floor instead, so a zero vector stays zero
// rather than becoming NaN.
QPointF doodleUnit(const QPointF& vector) {
  const double length = std::max(std::hypot(vector.x(), vector.y()), kDoodleMinimumLength);
  return vector / length;
}

double doodleHalfWidth(double baseThickness, double pressure) {
  return baseThickness * CanvasState::pressureWidthFactor(pressure) * 0.5;
}

// Appends an arc around `centre` from the angle of `from` to the angle of `to`, turning the way angles decrease
// (clockwise in y-up terms); both points lie on the circle, so the arc continues the path without a gap.
void addDecreasingArc(QPainterPath& path, const QPointF& centre, double radius, const QPointF& from,
                      const QPointF& to) {
  const double start = std::atan2(from.y() - centre.y(), from.x() - centre.x());
  const double end = std::atan2(to.y() - centre.y(), to.x() - centre.x());
  // Brings the sweep into 0 to 2π. For a stroke heading along +x, the end cap goes from 90° to
  // -90°, a sweep of 180°; the start cap goes from -90° to 90°, which gives -180° and becomes 180°
  // here.
  double sweep = std::fmod(start - end, 2 * std::numbers::pi);
  if (sweep < 0) sweep += 2 * std::numbers::pi;
  // Qt's arc angles run the other way round in this y-down space.
  const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
  path.arcTo(box, -start * 180 / std::numbers::pi, sweep * 180 / std::numbers::pi);
}

}  // namespace

QPainterPath doodleStrokeOutlinePath(const DoodleStroke& stroke, int smoothingPasses) {
  const QList<DoodlePoint> points = CanvasState::smoothStrokePoints(stroke.points, smoothingPasses);
  const qsizetype n = points.size();
  const double b = stroke.baseThickness;
  QPainterPath path;
  if (n == 0) return path;
  if (n == 1) {
    const DoodlePoint& p = points.first();
    const double r = doodleHalfWidth(b, p.pressure);
    path.addEllipse(QRectF(p.x - r, p.y - r, 2 * r, 2 * r));
    return path;
  }

  std::vector<QPointF> left;
  std::vector<QPointF> right;
  left.reserve(static_cast<std::size_t>(n));
  right.reserve(static_cast<std::size_t>(n));
  for (qsizetype i = 0; i < n; ++i) {
    const QPointF p(points.at(i).x, points.at(i).y);
    QPointF tangent;
    if (i == 0) {
      tangent = doodleUnit(QPointF(points.at(1).x, points.at(1).y) - p);
    } else if (i == n - 1) {
      tangent = doodleUnit(p - QPointF(points.at(i - 1).x, points.at(i - 1).y));
    } else {
      const QPointF previous = doodleUnit(p - QPointF(points.at(i - 1).x, points.at(i - 1).y));
      const QPointF next = doodleUnit(QPointF(points.at(i + 1).x, points.at(i + 1).y) - p);
      // Summing unit vectors lets both segments count equally whatever their length: (1, 0) and
      // (0, 1) give about (0.71, 0.71).
      tangent = doodleUnit(previous + next);
    }
    const double h = doodleHalfWidth(b, points.at(i).pressure);
    left.emplace_back(p.x() - h * tangent.y(), p.y() + h * tangent.x());
    right.emplace_back(p.x() + h * tangent.y(), p.y() - h * tangent.x());
  }

  path.moveTo(left.front());
  for (std::size_t i = 1; i < left.size(); ++i) path.lineTo(left[i]);
  const DoodlePoint& last = points.last();
  addDecreasingArc(path, QPointF(last.x, last.y), doodleHalfWidth(b, last.pressure), left.back(), right.back());
  // The arc already ended on right.back(), and the decrement inside the condition makes the first
  // point drawn the one before it.
  for (std::size_t i = right.size() - 1; i-- > 0;) path.lineTo(right[i]);
  const DoodlePoint& first = points.first();
  addDecreasingArc(path, QPointF(first.x, first.y), doodleHalfWidth(b, first.pressure), right.front(), left.front());
  path.closeSubpath();
  return path;
}

}  // namespace vorn
