#pragma once

#include "model/Hasher.h"
#include "model/JsonCoding.h"

#include <QString>

#include <cstddef>
#include <variant>

namespace vorn {

// The value of one model parameter of a generation recipe: text, double, bool or int, in this order.
// Written as {"string": {"_0": …}}, {"double": …}, {"bool": …} or {"int": …}.
//
// Two values are equal only in the same case: texts that are canonically equivalent (a composed "é" and an "e"
// followed by a combining acute) are equal, doubles compare numerically (0 equals -0, a NaN equals nothing), and a
// double never equals an int of the same number. The hash agrees with that equality.
struct GenerationPropertyValue {
  enum class Case { string, double_, bool_, int_ };

  std::variant<QString, double, bool, qint64> value;

  static GenerationPropertyValue string(const QString& text) { return {text}; }
  static GenerationPropertyValue number(double number) { return {number}; }
  static GenerationPropertyValue boolean(bool flag) { return {flag}; }
  static GenerationPropertyValue integer(qint64 number) { return {number}; }

  Case valueCase() const { return static_cast<Case>(value.index()); }

  // The one-line text of a recorded value in the inspector: a text as it is, a double with a fraction (or a NaN)
  // as "%.2f", a whole double as its integer ("7"), "On" or "Off", an int in decimal. A whole double that no
  // 64-bit integer holds (an infinity, 1e300) is written with "%g" instead of being converted.
  QString displayText() const;

  static GenerationPropertyValue fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
  // Case index, then the payload (texts in one normalisation form, doubles with -0 folded to +0).
  void hash(Hasher& hasher) const;

  friend bool operator==(const GenerationPropertyValue& a, const GenerationPropertyValue& b);
};

std::size_t qHash(const GenerationPropertyValue& value, std::size_t seed = 0);

}  // namespace vorn
