#pragma once

#include "model/Hasher.h"
#include "model/JsonCoding.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <optional>
#include <variant>

namespace vorn {

// An RGBA colour of a modifier parameter; components nominally 0 to 1, no range enforced.
struct ModifierColor {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;

  // "#RGB", "RGB", "#RRGGBB" or "#RRGGBBAA" (blanks around it allowed); anything else gives nothing.
  static std::optional<ModifierColor> fromHex(QStringView text);

  static ModifierColor fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
  void hash(Hasher& hasher) const;

  friend bool operator==(const ModifierColor&, const ModifierColor&) = default;
};

// One control point of a tone curve.
struct CurvePoint {
  double x = 0;
  double y = 0;

  static CurvePoint fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
  void hash(Hasher& hasher) const;

  friend bool operator==(const CurvePoint&, const CurvePoint&) = default;
};

// The tone curves of the curves modifier: one for all channels, then one per channel.
struct CurveData {
  QList<CurvePoint> master;
  QList<CurvePoint> red;
  QList<CurvePoint> green;
  QList<CurvePoint> blue;

  // Each curve from (0, 0) to (1, 1): changes nothing.
  static CurveData identity();

  static CurveData fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
  void hash(Hasher& hasher) const;

  friend bool operator==(const CurveData&, const CurveData&) = default;
};

struct CodableRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  static CodableRect fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
  void hash(Hasher& hasher) const;

  friend bool operator==(const CodableRect&, const CodableRect&) = default;
};

struct CodablePoint {
  double x = 0;
  double y = 0;

  static CodablePoint fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
  void hash(Hasher& hasher) const;

  friend bool operator==(const CodablePoint&, const CodablePoint&) = default;
};

// The typed value of one modifier parameter. The case belongs to the value: double 1.0 and int 1
// differ, and nothing converts one case into another. Written as {"<case>": {"_0": payload}}.
class ModifierValue {
 public:
  enum class Case { double_, int_, bool_, string, color, curve, url, rect, point };

  ModifierValue() : m_value(0.0) {}
  static ModifierValue makeDouble(double value) { return ModifierValue(Storage(std::in_place_index<0>, value)); }
  static ModifierValue makeInt(qint64 value) { return ModifierValue(Storage(std::in_place_index<1>, value)); }
  static ModifierValue makeBool(bool value) { return ModifierValue(Storage(std::in_place_index<2>, value)); }
  static ModifierValue makeString(QString value) {
    return ModifierValue(Storage(std::in_place_index<3>, std::move(value)));
  }
  static ModifierValue makeColor(ModifierColor value) { return ModifierValue(Storage(std::in_place_index<4>, value)); }
  static ModifierValue makeCurve(CurveData value) {
    return ModifierValue(Storage(std::in_place_index<5>, std::move(value)));
  }
  static ModifierValue makeUrl(QUrl value) { return ModifierValue(Storage(std::in_place_index<6>, std::move(value))); }
  static ModifierValue makeRect(CodableRect value) { return ModifierValue(Storage(std::in_place_index<7>, value)); }
  static ModifierValue makePoint(CodablePoint value) { return ModifierValue(Storage(std::in_place_index<8>, value)); }

  Case valueCase() const { return static_cast<Case>(m_value.index()); }

  // The payload when the value holds that case; nothing otherwise (never converted).
  std::optional<double> doubleValue() const { return get<0>(); }
  std::optional<qint64> intValue() const { return get<1>(); }
  std::optional<bool> boolValue() const { return get<2>(); }
  std::optional<QString> stringValue() const { return get<3>(); }
  std::optional<ModifierColor> colorValue() const { return get<4>(); }
  std::optional<CurveData> curveValue() const { return get<5>(); }
  std::optional<QUrl> urlValue() const { return get<6>(); }
  std::optional<CodableRect> rectValue() const { return get<7>(); }
  std::optional<CodablePoint> pointValue() const { return get<8>(); }

  static ModifierValue fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
  // The case index, then the payload.
  void hash(Hasher& hasher) const;

  // Same case and equal payloads: doubles as IEEE numbers, texts under canonical equivalence, URLs
  // by their text.
  friend bool operator==(const ModifierValue& a, const ModifierValue& b);

 private:
  using Storage =
      std::variant<double, qint64, bool, QString, ModifierColor, CurveData, QUrl, CodableRect, CodablePoint>;
  explicit ModifierValue(Storage value) : m_value(std::move(value)) {}
  template <std::size_t I>
  std::optional<std::variant_alternative_t<I, Storage>> get() const {
    if (m_value.index() != I) return std::nullopt;
    return std::get<I>(m_value);
  }
  Storage m_value;
};

// Text equality under Unicode canonical equivalence, and a hash that agrees with it.
bool canonicallyEqual(const QString& a, const QString& b);
void addCanonicalString(Hasher& hasher, const QString& text);

std::size_t qHash(const ModifierColor& value, std::size_t seed = 0);
std::size_t qHash(const CurvePoint& value, std::size_t seed = 0);
std::size_t qHash(const CurveData& value, std::size_t seed = 0);
std::size_t qHash(const CodableRect& value, std::size_t seed = 0);
std::size_t qHash(const CodablePoint& value, std::size_t seed = 0);
std::size_t qHash(const ModifierValue& value, std::size_t seed = 0);

}  // namespace vorn
