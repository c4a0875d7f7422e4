#include "agent/AgentToolArguments.h"

#include "agent/AgentToolError.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace vorn {
namespace {

std::optional<QJsonValue> present(const QString& key, const QJsonValue& arguments) {
  if (!arguments.isObject()) return std::nullopt;
  const QJsonObject object = arguments.toObject();
  const auto it = object.constFind(key);
  if (it == object.constEnd() || it->isNull()) return std::nullopt;
  return *it;
}

QString quoted(const QString& key) { return QLatin1Char('\'') + key + QLatin1Char('\''); }

[[noreturn]] void fail(const QString& text) { throw AgentToolError::invalidParams(text); }

QString stringValue(const QString& key, const QJsonValue& value) {
  if (!value.isString()) fail(quoted(key) + QStringLiteral(" must be a string"));
  return value.toString();
}

double numberValue(const QString& key, const QJsonValue& value) {
  if (!value.isDouble()) fail(quoted(key) + QStringLiteral(" must be a number"));
  return value.toDouble();
}

std::int64_t wholeValue(const QString& key, const QJsonValue& value) {
  const double x = numberValue(key, value);
  // 2^63 is exact as a double; NaN fails every comparison and so lands in the error too.
  constexpr double kTwo63 = 9223372036854775808.0;
  if (!(x >= -kTwo63 && x < kTwo63 && x == std::trunc(x))) {
    fail(quoted(key) + QStringLiteral(" is not a whole number in range"));
  }
  return static_cast<std::int64_t>(x);
}

QUuid uuidValue(const QString& key, const QJsonValue& value) {
  const QString text = stringValue(key, value);
  if (!isHyphenatedUUID(text)) fail(quoted(key) + QStringLiteral(" is not a UUID"));
  return QUuid::fromString(text);
}

}  // namespace

bool isHyphenatedUUID(const QString& text) {
  if (text.size() != 36) return false;
  for (int i = 0; i < 36; ++i) {
    const QChar c = text.at(i);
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
  if (!value->isBool()) fail(quoted(key) + QStringLiteral(" must be a boolean"));
  return value->toBool();
}

QUuid requiredUUID(const QString& key, const QJsonValue& arguments) {
  const auto value = present(key, arguments);
  if (!value) fail(QStringLiteral("missing string ") + quoted(key));
  return uuidValue(key, *value);
}

std::optional<QUuid> optionalUUID(const QString& key, const QJsonValue& arguments) {
  const auto value = present(key, arguments);
  if (!value) return std::nullopt;
  return uuidValue(key, *value);
}

QList<QUuid> requiredUUIDArray(const QString& key, const QJsonValue& arguments) {
  const auto value = present(key, arguments);
  if (!value || !value->isArray()) fail(QStringLiteral("missing array ") + quoted(key));
  QList<QUuid> ids;
  for (const QJsonValue& item : value->toArray()) {
    if (!item.isString() || !isHyphenatedUUID(item.toString())) {
      fail(quoted(key) + QStringLiteral(" items must be UUID strings"));
    }
    ids.append(QUuid::fromString(item.toString()));
  }
  return ids;
}

}  // namespace vorn
