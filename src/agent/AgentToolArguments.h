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
// The most ids any list argument takes: as many as a canvas holds cards. A tool with a tighter bound
// says so in its description and passes it as `maximum`.
inline constexpr qsizetype kMaximumIDListLength = 10000;
// A longer list is refused with "'<key>' may list at most <maximum> ids" before any id is read.
QList<QUuid> requiredUUIDArray(const QString& key, const QJsonValue& arguments,
                               qsizetype maximum = kMaximumIDListLength);

// Checks a call's arguments against the tool's own input schema before any reader sees them: they must be
// an object; every required key present and not null; no key the schema does not declare when it says
// "additionalProperties": false; each declared key's value of its declared JSON type, null only where
// that type allows it. Throws AgentToolError::invalidParams naming the key, with the readers' texts
// where a reader has one. Nested schemas (array items, object members) are left to the tools.
void checkArgumentsAgainstSchema(const QJsonValue& schema, const QJsonValue& arguments);

// True for the standard 36-character hyphenated form of 32 hexadecimal digits, in either case.
bool isHyphenatedUUID(const QString& text);

}  // namespace vorn
