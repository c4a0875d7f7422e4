#pragma once

#include "model/Hasher.h"
#include "model/JsonCoding.h"

#include <QHashFunctions>

namespace vorn {

// A point on the unbounded canvas plane, in world units (x grows to the right).
struct WorldPoint {
  double x = 0;
  double y = 0;

  static WorldPoint fromJson(const JsonObjectReader& reader) {
    return {reader.get<double>("x"), reader.get<double>("y")};
  }
  void toJson(JsonObjectWriter& writer) const {
    writer.put("x", x);
    writer.put("y", y);
  }
  void hash(Hasher& hasher) const {
    hasher.addDouble(x);
    hasher.addDouble(y);
  }

  friend bool operator==(const WorldPoint&, const WorldPoint&) = default;
};

// An extent on the canvas plane, in world units.
struct WorldSize {
  double width = 0;
  double height = 0;

  static WorldSize fromJson(const JsonObjectReader& reader) {
    return {reader.get<double>("width"), reader.get<double>("height")};
  }
  void toJson(JsonObjectWriter& writer) const {
    writer.put("width", width);
    writer.put("height", height);
  }
  void hash(Hasher& hasher) const {
    hasher.addDouble(width);
    hasher.addDouble(height);
  }

  friend bool operator==(const WorldSize&, const WorldSize&) = default;
};

// Zeros of either sign hash alike, as they compare equal.
inline std::size_t qHash(const WorldPoint& point, std::size_t seed = 0) {
  return qHashMulti(seed, point.x + 0.0, point.y + 0.0);
}

inline std::size_t qHash(const WorldSize& size, std::size_t seed = 0) {
  return qHashMulti(seed, size.width + 0.0, size.height + 0.0);
}

}  // namespace vorn
