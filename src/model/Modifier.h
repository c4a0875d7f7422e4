#pragma once

#include "model/Hasher.h"
#include "model/JsonCoding.h"
#include "model/ModifierValue.h"

#include <QMap>
#include <QString>
#include <QUuid>

#include <cstddef>
#include <optional>

namespace vorn {

// The parameter values of one modifier by name. Entries have no order: equality and hashing ignore
// how they were added.
struct ModifierParameterBag {
  QMap<QString, ModifierValue> values;

  std::optional<ModifierValue> value(const QString& name) const;
  // Stores the value under the name, or removes the entry when given nothing.
  void setValue(const QString& name, std::optional<ModifierValue> value);
  // The curve stored under the name when that entry holds the curve case; never converts.
  std::optional<CurveData> curve(const QString& name) const;

  static ModifierParameterBag fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
  void hash(Hasher& hasher) const;

  friend bool operator==(const ModifierParameterBag&, const ModifierParameterBag&) = default;
};

// One applied effect of a clip's or card's modifier stack: which kind, whether it is on, and its
// parameters. The kind's meaning lives in the modifier framework; the model only stores it.
struct Modifier {
  QUuid id;
  QString kindID;
  bool isEnabled = true;
  ModifierParameterBag parameters;

  static Modifier fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
  void hash(Hasher& hasher) const;

  friend bool operator==(const Modifier&, const Modifier&) = default;
};

std::size_t qHash(const ModifierParameterBag& value, std::size_t seed = 0);
std::size_t qHash(const Modifier& value, std::size_t seed = 0);

}  // namespace vorn
