#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

namespace vorn {

// Three per-channel values of a grade.
struct ColorTriplet {
  float r = 0;
  float g = 0;
  float b = 0;

  static ColorTriplet zero() { return {0, 0, 0}; }
  static ColorTriplet one() { return {1, 1, 1}; }
  static ColorTriplet fromVector(const std::array<float, 3>& v) { return {v[0], v[1], v[2]}; }
  std::array<float, 3> vector() const { return {r, g, b}; }

  // {"r", "g", "b"}; decoding needs all three numbers.
  QJsonObject toJson() const;
  static std::optional<ColorTriplet> fromJson(const QJsonObject& object);

  friend bool operator==(const ColorTriplet&, const ColorTriplet&) = default;
};

// One step of a colour grade: lift, gamma, gain and offset per channel, then contrast about 0.5,
// saturation about Rec. 709 luma, and a white balance shift (temperature 1.0 = +2000 K, tint 1.0 =
// 150 tint units).
struct ColorGradingNode {
  QUuid id;
  QString name;
  bool isEnabled = true;
  ColorTriplet lift = ColorTriplet::zero();
  ColorTriplet gamma = ColorTriplet::one();
  ColorTriplet gain = ColorTriplet::one();
  ColorTriplet offset = ColorTriplet::zero();
  float contrast = 1;
  float saturation = 1;
  float temperature = 0;
  float tint = 0;

  // Every grading value at its identity (id, name and enabled state play no part).
  bool isIdentity() const;
  // "Grade", enabled, identity values; its id is made once per run.
  static const ColorGradingNode& identity();

  // An object keyed by the field names; decoding needs every key.
  QJsonObject toJson() const;
  static std::optional<ColorGradingNode> fromJson(const QJsonObject& object);

  friend bool operator==(const ColorGradingNode&, const ColorGradingNode&) = default;
};

}  // namespace vorn
