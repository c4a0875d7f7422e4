/*
 * Holds one parameter value as a variant and converts it to and from display text, JSON and hash
 * words. The variant's index doubles as the case number, so the order of the alternatives must
 * match the enum used in the switches here. Equality and hashing are a pair: both go by case first
 * and both treat text by canonical equivalence, so a change to one needs the same change in the
 * other.
 */
#include "model/GenerationPropertyValue.h"

#include "model/ModifierValue.h"
#include "platform/CLocaleNumber.h"

#include <cmath>

namespace vorn {

bool operator==(const GenerationPropertyValue& a, const GenerationPropertyValue& b) {
  if (a.value.index() != b.value.index()) return false;
  // The variant's own comparison would tell apart texts that differ only in composition, so text
  // leaves before it.
  if (const QString* text = std::get_if<QString>(&a.value)) return canonicallyEqual(*text, std::get<QString>(b.value));
  return a.value == b.value;
}

QString GenerationPropertyValue::displayText() const {
  switch (valueCase()) {
    case Case::string:
      return std::get<QString>(value);
    case Case::double_: {
      const double number = std::get<double>(value);
      // A NaN differs from itself and so takes this branch too; 2.5 gives "2.50", while 7.0 goes
      // on to the whole-number form.
      if (number != std::round(number)) return formatFixed(number, 2);
      return wholeNumberText(number);
    }
    case Case::bool_:
      return std::get<bool>(value) ? QStringLiteral("On") : QStringLiteral("Off");
    case Case::int_:
      return QString::number(std::get<qint64>(value));
  }
  return {};
}

GenerationPropertyValue GenerationPropertyValue::fromJson(const JsonObjectReader& reader) {
  const QString name = reader.singleCase({"string", "double", "bool", "int"});
  if (name == QLatin1StringView("string")) return {reader.casePayload<QString>(name)};
  if (name == QLatin1StringView("double")) return {reader.casePayload<double>(name)};
  if (name == QLatin1StringView("bool")) return {reader.casePayload<bool>(name)};
  // singleCase has already thrown unless exactly one of the four names is there, so "int" is what
  // remains.
  return {reader.casePayload<qint64>(name)};
}

void GenerationPropertyValue::toJson(JsonObjectWriter& writer) const {
  switch (valueCase()) {
    case Case::string:
      writer.putCase("string", std::get<QString>(value));
      break;
    case Case::double_:
      writer.putCase("double", std::get<double>(value));
      break;
    case Case::bool_:
      writer.putCase("bool", std::get<bool>(value));
      break;
    case Case::int_:
      writer.putCase("int", std::get<qint64>(value));
      break;
  }
}

void GenerationPropertyValue::hash(Hasher& hasher) const {
  // Without the index, true and the integer 1 would feed the same word.
  hasher.addCount(static_cast<qsizetype>(value.index()));
  switch (valueCase()) {
    case Case::string:
      addCanonicalString(hasher, std::get<QString>(value));
      break;
    case Case::double_:
      hasher.addDouble(std::get<double>(value));
      break;
    case Case::bool_:
      hasher.addBool(std::get<bool>(value));
      break;
    case Case::int_:
      hasher.addInt64(std::get<qint64>(value));
      break;
  }
}

std::size_t qHash(const GenerationPropertyValue& value, std::size_t seed) { return hashOf(value, seed); }

}  // namespace vorn
