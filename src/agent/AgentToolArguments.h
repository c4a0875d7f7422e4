#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace vorn {

// Readers of tool arguments. Each validates one key and throws AgentToolError::invalidParams with a
// fixed text naming the key. A key counts as absent when the arguments are not an object, lack the
// key, or hold JSON null under it. No reader converts between JSON types.
QString requiredString(const QString& key, const QJsonValue& arguments);
std::optional<QString> optionalString(const QString& key, const QJsonValue& arguments);
double requiredNumber(const QString& key, const QJsonValue& arguments);
std::optional<double> optionalNumber(const QString& key, const QJsonValue& arguments);
std::int64_t requiredInt(const QString& key, const QJsonValue& arguments);
std::optional<std::int64_t> optionalInt(const QString& key, const QJsonValue& arguments);
std::optional<bool> optionalBool(const QString& key, const QJsonValue& arguments);
QUuid requiredUUID(const QString& key, const QJsonValue& arguments);
std::optional<QUuid> optionalUUID(const QString& key, const QJsonValue& arguments);
QList<QUuid> requiredUUIDArray(const QString& key, const QJsonValue& arguments);

// True for the standard 36-character hyphenated form of 32 hexadecimal digits, in either case.
bool isHyphenatedUUID(const QString& text);

}  // namespace vorn
