/*
 * Turns the JSON arguments of an agent tool call into typed C++ values and throws
 * AgentToolError::invalidParams at the first thing that does not fit. There are two ways in:
 * checkArgumentsAgainstSchema tests a whole call against a tool's input schema, while the readers
 * below it each fetch one key through present() and convert it. Both build on the small helpers of
 * the unnamed namespace, which hold the type tests and the wording of the refusals. No state is
 * kept between calls.
 */
#include "agent/AgentToolArguments.h"

#include "agent/AgentToolError.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace vorn {
namespace {

std::optional<QJsonValue> present(const QString& key, const QJsonValue& arguments) {
  if (!arguments.isObject()) return std::nullopt;
  const QJsonObject object = arguments.toObject();
  const auto it = object.constFind(key);
  if (it == object.constEnd() || it->isNull()) return std::nullopt;
  // Copied out, because the iterator points into the local `object`, which ends with this
  // function.
  return *it;
}

QString quoted(const QString& key) { return QLatin1Char('\'') + key + QLatin1Char('\''); }

// Being [[noreturn]], it lets callers write `if (!value) fail(...)` and use `*value` on the next
// line without an else.
[[noreturn]] void fail(const QString& text) { throw AgentToolError::invalidParams(text); }

QString stringValue(const QString& key, const QJsonValue& value) {
  // Tested first because toString() gives an empty string for any other JSON type instead of
  // reporting it.
  if (!value.isString()) fail(quoted(key) + QStringLiteral(" must be a string"));
  return value.toString();
}

double numberValue(const QString& key, const QJsonValue& value) {
  if (!value.isDouble()) fail(quoted(key) + QStringLiteral(" must be a number"));
  return value.toDouble();
}

bool isWholeInRange(double x) {
  // 2^63 is exact as a double; NaN fails every comparison and so lands in the error too.
  constexpr double kTwo63 = 9223372036854775808.0;
  // The lower bound is included and the upper one is not, as std::int64_t runs from -2^63 to 2^63
  // - 1. So 3.0 passes, while 3.5 fails because its truncation is 3.
  return x >= -kTwo63 && x < kTwo63 && x == std::trunc(x);
}

std::int64_t wholeValue(const QString& key, const QJsonValue& value) {
  const double x = numberValue(key, value);
  // Must come before the cast: converting a double outside the target's range to an integer is
  // undefined behaviour.
  if (!isWholeInRange(x)) fail(quoted(key) + QStringLiteral(" is not a whole number in range"));
  return static_cast<std::int64_t>(x);
}

QUuid uuidValue(const QString& key, const QJsonValue& value) {
  const QString text = stringValue(key, value);
  // The form is checked here because QUuid::fromString also takes other spellings, such as one in
  // braces, and answers unreadable text with a null UUID rather than an error.
  if (!isHyphenatedUUID(text)) fail(quoted(key) + QStringLiteral(" is not a UUID"));
  return QUuid::fromString(text);
}

// The JSON types a property schema declares under "type", as one name or a list; none means any value.
QStringList declaredTypes(const QJsonValue& propertySchema) {
  // A key without a property schema reads as an empty object here and so ends up with no types.
  const QJsonValue type = propertySchema.toObject().value(QStringLiteral("type"));
  if (type.isString()) return {type.toString()};
  QStringList types;
  for (const QJsonValue& item : type.toArray()) {
    if (item.isString()) types.append(item.toString());
  }
  return types;
}

bool hasType(const QJsonValue& value, const QString& type) {
  if (type == QLatin1String("string")) return value.isString();
  if (type == QLatin1String("number")) return value.isDouble();
  // The same range test as wholeValue, so a number accepted here as an integer can also be read by
  // requiredInt. A value written as 2.0 counts as whole.
  if (type == QLatin1String("integer")) return value.isDouble() && isWholeInRange(value.toDouble());
  if (type == QLatin1String("boolean")) return value.isBool();
  if (type == QLatin1String("array")) return value.isArray();
  if (type == QLatin1String("object")) return value.isObject();
  if (type == QLatin1String("null")) return value.isNull();
  // A type name JSON Schema does not define constrains nothing.
  return true;
}

// "a string", "an array", ...: how a type is named in the texts below; integers are numbers to the agent.
QString typeNoun(const QString& type) {
  if (type == QLatin1String("integer")) return QStringLiteral("a number");
  if (type == QLatin1String("array") || type == QLatin1String("object")) return QStringLiteral("an ") + type;
  if (type == QLatin1String("null")) return type;
  return QStringLiteral("a ") + type;
}

// Names the first declared type other than null: ["null", "integer"] for the key limit gives
// "missing number 'limit'", the text requiredInt uses. With no such type it is just "missing
// 'limit'".
[[noreturn]] void failMissing(const QString& key, const QStringList& types) {
  QString kind;
  for (const QString& type : types) {
    if (type == QLatin1String("null")) continue;
    kind = type == QLatin1String("integer") ? QStringLiteral("number") : type;
    break;
  }
  fail(QStringLiteral("missing ") + (kind.isEmpty() ? QString() : kind + QLatin1Char(' ')) + quoted(key));
}

[[noreturn]] void failType(const QString& key, const QJsonValue& value, const QStringList& types) {
  // A number refused by "integer" alone can only be fractional or out of range, so 2.5 gets
  // wholeValue's text instead of a misleading "must be a number".
  if (types == QStringList{QStringLiteral("integer")} && value.isDouble()) {
    fail(quoted(key) + QStringLiteral(" is not a whole number in range"));
  }
  QStringList nouns;
  for (const QString& type : types) nouns.append(typeNoun(type));
  // "integer" and "number" share a noun, so a schema allowing both would otherwise say "a number
  // or a number". ["string", "null"] becomes "a string or null".
  nouns.removeDuplicates();
  fail(quoted(key) + QStringLiteral(" must be ") + nouns.join(QStringLiteral(" or ")));
}

}  // namespace

void checkArgumentsAgainstSchema(const QJsonValue& schema, const QJsonValue& arguments) {
  // Returns before the required keys are looked at. AgentToolRegistry::run replaces undefined
  // arguments with an empty object first, so a call without arguments still has its required keys
  // checked there.
  if (arguments.isUndefined()) return;
  if (!arguments.isObject()) fail(QStringLiteral("arguments must be an object"));
  const QJsonObject given = arguments.toObject();
  const QJsonObject schemaObject = schema.toObject();
  const QJsonObject properties = schemaObject.value(QStringLiteral("properties")).toObject();
  // Only a literal false closes the schema. When the keyword is absent or holds a schema object,
  // undeclared keys are let through.
  const bool closed = schemaObject.value(QStringLiteral("additionalProperties")) == QJsonValue(false);

  // An undeclared key comes first: a misspelt key is the likeliest reason a required one is missing.
  if (closed) {
    for (auto it = given.constBegin(); it != given.constEnd(); ++it) {
      if (!properties.contains(it.key())) fail(QStringLiteral("unexpected argument ") + quoted(it.key()));
    }
  }
  for (const QJsonValue& name : schemaObject.value(QStringLiteral("required")).toArray()) {
    const QString key = name.toString();
    const QStringList types = declaredTypes(properties.value(key));
    const auto it = given.constFind(key);
    // A null counts as missing when the key declares types and null is not among them: {"id":
    // null} fails for "string" but passes for ["string", "null"], and also for a key with no
    // declared type.
    if (it == given.constEnd() || (it->isNull() && !types.isEmpty() && !types.contains(QStringLiteral("null")))) {
      failMissing(key, types);
    }
  }
  for (auto it = given.constBegin(); it != given.constEnd(); ++it) {
    if (!properties.contains(it.key())) continue;
    const QStringList types = declaredTypes(properties.value(it.key()));
    // Needed because none_of is true for an empty list, which would refuse every value of a key
    // that declares no type.
    if (types.isEmpty()) continue;
    // One matching type is enough. An optional key holding null is refused here unless its types
    // include null, which is stricter than the readers, who take null as absent.
    if (std::none_of(types.begin(), types.end(), [&](const QString& type) { return hasType(it.value(), type); })) {
      failType(it.key(), it.value(), types);
    }
  }
}

bool isHyphenatedUUID(const QString& text) {
  // Checked first, so that every at(i) below stays within the text.
  if (text.size() != 36) return false;
  for (int i = 0; i < 36; ++i) {
    const QChar c = text.at(i);
    // The hyphens split the digits into groups of 8, 4, 4, 4 and 12; the second, for instance,
    // sits at 8 + 1 + 4 = 13. Only the shape is tested, not the UUID's version or variant.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != QLatin1Char('-')) return false;
    } else if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                 (c >= QLatin1Char('A') && c <= QLatin1Char('F')))) {
      return false;
    }
  }
  return true;
}

QString requiredString(const QString& key, const QJsonValue& arguments) {
  const auto value = present(key, arguments);
  if (!value) fail(QStringLiteral("missing string ") + quoted(key));
  return stringValue(key, *value);
}

// Like the other optional readers, it returns nullopt only for an absent key; a value of the wrong
// type still throws, so a mistake is not taken for a default.
std::optional<QString> optionalString(const QString& key, const QJsonValue& arguments) {
  const auto value = present(key, arguments);
  if (!value) return std::nullopt;
  return stringValue(key, *value);
}

double requiredNumber(const QString& key, const QJsonValue& arguments) {
  const auto value = present(key, arguments);
  if (!value) fail(QStringLiteral("missing number ") + quoted(key));
  return numberValue(key, *value);
}

std::optional<double> optionalNumber(const QString& key, const QJsonValue& arguments) {
  const auto value = present(key, arguments);
  if (!value) return std::nullopt;
  return numberValue(key, *value);
}

std::int64_t requiredInt(const QString& key, const QJsonValue& arguments) {
  const auto value = present(key, arguments);
  if (!value) fail(QStringLiteral("missing number ") + quoted(key));
  return wholeValue(key, *value);
}

std::optional<std::int64_t> optionalInt(const QString& key, const QJsonValue& arguments) {
  const auto value = present(key, arguments);
  if (!value) return std::nullopt;
  return wholeValue(key, *value);
}

std::optional<bool> optionalBool(const QString& key, const QJsonValue& arguments) {
  const auto value = present(key, arguments);
  if (!value) return std::nullopt;
  // toBool() gives false for anything that is not a boolean, so without this test the string
  // "true" would read as false.
  if (!value->isBool()) fail(quoted(key) + QStringLiteral(" must be a boolean"));
  return value->toBool();
}

QUuid requiredUUID(const QString& key, const QJsonValue& arguments) {
  const auto value = present(key, arguments);
  // Says "string" because that is the JSON type a UUID travels as.
  if (!value) fail(QStringLiteral("missing string ") + quoted(key));
  return uuidValue(key, *value);
}

std::optional<QUuid> optionalUUID(const QString& key, const QJsonValue& arguments) {
  const auto value = present(key, arguments);
  if (!value) return std::nullopt;
  return uuidValue(key, *value);
}

QList<QUuid> requiredUUIDArray(const QString& key, const QJsonValue& arguments, qsizetype maximum) {
  const auto value = present(key, arguments);
  // A value that is present but not an array gets the same text as an absent one. An empty array
  // passes and gives an empty list.
  if (!value || !value->isArray()) fail(QStringLiteral("missing array ") + quoted(key));
  const QJsonArray items = value->toArray();
  // A list of exactly `maximum` items is accepted.
  if (items.size() > maximum) {
    fail(quoted(key) + QStringLiteral(" may list at most ") + QString::number(maximum) + QStringLiteral(" ids"));
  }
  QList<QUuid> ids;
  ids.reserve(items.size());
  for (const QJsonValue& item : items) {
    if (!item.isString() || !isHyphenatedUUID(item.toString())) {
      fail(quoted(key) + QStringLiteral(" items must be UUID strings"));
    }
    // The ids keep the order of the array, and duplicates are not removed.
    ids.append(QUuid::fromString(item.toString()));
  }
  return ids;
}

}  // namespace vorn
