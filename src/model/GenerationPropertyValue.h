#pragma once

#include "model/Hasher.h"
#include "model/JsonCoding.h"

#include <QString>

#include <variant>

namespace vorn {

// The value of one model parameter of a generation recipe: text, double, bool or int, in this order.
// Written as {"string": {"_0": …}}, {"double": …}, {"bool": …} or {"int": …}.
struct GenerationPropertyValue {
  enum class Case { string, double_, bool_, int_ };

  std::variant<QString, double, bool, qint64> value;

  static GenerationPropertyValue string(const QString& text) { return {text}; }
  static GenerationPropertyValue number(double number) { return {number}; }
  static GenerationPropertyValue boolean(bool flag) { return {flag}; }
  static GenerationPropertyValue integer(qint64 number) { return {number}; }

  Case valueCase() const { return static_cast<Case>(value.index()); }

  static GenerationPropertyValue fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
  // Case index, then the payload (doubles with -0 folded to +0).
  void hash(Hasher& hasher) const;

  friend bool operator==(const GenerationPropertyValue&, const GenerationPropertyValue&) = default;
};

}  // namespace vorn
