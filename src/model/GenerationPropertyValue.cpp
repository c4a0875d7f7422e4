#include "model/GenerationPropertyValue.h"

namespace vorn {

GenerationPropertyValue GenerationPropertyValue::fromJson(const JsonObjectReader& reader) {
  const QString name = reader.singleCase({"string", "double", "bool", "int"});
  if (name == QLatin1StringView("string")) return {reader.casePayload<QString>(name)};
  if (name == QLatin1StringView("double")) return {reader.casePayload<double>(name)};
  if (name == QLatin1StringView("bool")) return {reader.casePayload<bool>(name)};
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
  hasher.addCount(static_cast<qsizetype>(value.index()));
  switch (valueCase()) {
    case Case::string:
      hasher.addString(std::get<QString>(value));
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

}  // namespace vorn
