#pragma once

#include "model/Hasher.h"
#include "model/JsonCoding.h"

#include <QList>
#include <QRectF>
#include <QUuid>

#include <array>
#include <optional>

namespace vorn {

// Colour tokens of doodle strokes; the renderer picks the actual colour from the palette.
enum class DoodleColor { ink, vorn, green, amber, onSurface };

inline constexpr std::array<DoodleColor, 5> kAllDoodleColors = {DoodleColor::ink, DoodleColor::vorn, DoodleColor::green,
                                                                DoodleColor::amber, DoodleColor::onSurface};

template <>
struct JsonEnumTraits<DoodleColor> {
  static constexpr const char* typeName = "DoodleColor";
  static std::optional<DoodleColor> fromText(QStringView text);
  static QString toText(DoodleColor color);
};

// One sample of a freehand stroke, in world coordinates.
struct DoodlePoint {
  double x = 0;
  double y = 0;
  double pressure = 0;

  static DoodlePoint fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
  void hash(Hasher& hasher) const;

  friend bool operator==(const DoodlePoint&, const DoodlePoint&) = default;
};

// A freehand stroke drawn on the canvas.
struct DoodleStroke {
  QUuid id;
  DoodleColor color = DoodleColor::ink;
  double baseThickness = 0;  // world units
  QList<DoodlePoint> points;

  // The points' bounding box grown by twice the thickness on every side; none without points.
  std::optional<QRectF> bounds() const;

  static DoodleStroke fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
  void hash(Hasher& hasher) const;

  friend bool operator==(const DoodleStroke&, const DoodleStroke&) = default;
};

}  // namespace vorn
