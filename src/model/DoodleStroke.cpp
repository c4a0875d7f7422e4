/*
 * Reads, writes, hashes and measures freehand strokes. A stroke's hash takes in its colour as the
 * token text and then runs through the points in drawing order, so renaming a token or reordering
 * points changes the result.
 */
#include "model/DoodleStroke.h"

#include <algorithm>

namespace vorn {

// Searches through toText, so the two directions cannot disagree. The match is exact, case
// included, and a colour has to be listed in kAllDoodleColors to be read back.
std::optional<DoodleColor> JsonEnumTraits<DoodleColor>::fromText(QStringView text) {
  for (DoodleColor color : kAllDoodleColors) {
    if (text == toText(color)) return color;
  }
  return std::nullopt;
}

QString JsonEnumTraits<DoodleColor>::toText(DoodleColor color) {
  switch (color) {
    case DoodleColor::ink:
      return QStringLiteral("ink");
    case DoodleColor::vorn:
      return QStringLiteral("vorn");
    case DoodleColor::green:
      return QStringLiteral("green");
    case DoodleColor::amber:
      return QStringLiteral("amber");
    case DoodleColor::onSurface:
      return QStringLiteral("onSurface");
  }
  // Reached for a value outside the enumerators, such as one made by a cast.
  return QStringLiteral("ink");
}

DoodlePoint DoodlePoint::fromJson(const JsonObjectReader& reader) {
  DoodlePoint point;
  point.x = reader.get<double>("x");
  point.y = reader.get<double>("y");
  point.pressure = reader.get<double>("pressure");
  return point;
}

void DoodlePoint::toJson(JsonObjectWriter& writer) const {
  writer.put("x", x);
  writer.put("y", y);
  writer.put("pressure", pressure);
}

std::optional<QRectF> DoodleStroke::bounds() const {
  if (points.isEmpty()) return std::nullopt;
  // Starting from the first point rather than from zero keeps the origin out of the box.
  double minX = points.front().x, maxX = minX, minY = points.front().y, maxY = minY;
  for (const DoodlePoint& point : points) {
    minX = std::min(minX, point.x);
    maxX = std::max(maxX, point.x);
    minY = std::min(minY, point.y);
    maxY = std::max(maxY, point.y);
  }
  const double t = baseThickness;
  // With thickness 3, points (10, 10) and (20, 15) give left and top 4, width 22 and height 17; a
  // single point gives a 12 by 12 box.
  return QRectF(minX - 2 * t, minY - 2 * t, maxX - minX + 4 * t, maxY - minY + 4 * t);
}

DoodleStroke DoodleStroke::fromJson(const JsonObjectReader& reader) {
  DoodleStroke stroke;
  stroke.id = reader.get<QUuid>("id");
  stroke.color = reader.get<DoodleColor>("color");
  stroke.baseThickness = reader.get<double>("baseThickness");
  stroke.points = reader.getList<DoodlePoint>("points");
  return stroke;
}

void DoodleStroke::toJson(JsonObjectWriter& writer) const {
  writer.put("id", id);
  writer.put("color", color);
  writer.put("baseThickness", baseThickness);
  writer.put("points", points);
}

void DoodlePoint::hash(Hasher& hasher) const {
  hasher.addDouble(x);
  hasher.addDouble(y);
  hasher.addDouble(pressure);
}

void DoodleStroke::hash(Hasher& hasher) const {
  hasher.addUuid(id);
  hasher.addString(JsonEnumTraits<DoodleColor>::toText(color));
  hasher.addDouble(baseThickness);
  // The count marks where the points end when more values are hashed after this stroke.
  hasher.addCount(points.size());
  for (const DoodlePoint& point : points) point.hash(hasher);
}

}  // namespace vorn
