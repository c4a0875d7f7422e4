/*
 * Builds JSON Schema fragments as plain Qt JSON values. The property builders each return one
 * described property, callers gather these under names of their choice, and objectSchema wraps the
 * collection as a closed object that refuses unlisted keys.
 */
#include "agent/AgentToolSchema.h"

namespace vorn {

// Names in `required` are not checked against `properties`: one that is missing there makes a
// schema no arguments can satisfy, since unlisted keys are refused too.
QJsonObject objectSchema(const QJsonObject& properties, const QStringList& required) {
  return QJsonObject{{QStringLiteral("type"), QStringLiteral("object")},
                     {QStringLiteral("properties"), properties},
                     {QStringLiteral("required"), QJsonArray::fromStringList(required)},
                     {QStringLiteral("additionalProperties"), false}};
}

QJsonObject uuidProperty(const QString& description) {
  return QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                     {QStringLiteral("format"), QStringLiteral("uuid")},
                     {QStringLiteral("description"), description}};
}

QJsonObject arrayProperty(const QJsonValue& items, const QString& description) {
  return QJsonObject{{QStringLiteral("type"), QStringLiteral("array")},
                     {QStringLiteral("items"), items},
                     {QStringLiteral("description"), description}};
}

QJsonObject enumProperty(const QStringList& values, const QString& description) {
  return QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                     {QStringLiteral("enum"), QJsonArray::fromStringList(values)},
                     {QStringLiteral("description"), description}};
}

// Unlike objectSchema this lists no keys and accepts any, so the schema says nothing about what
// the object holds.
QJsonObject openObjectProperty(const QString& description) {
  return QJsonObject{{QStringLiteral("type"), QStringLiteral("object")},
                     {QStringLiteral("description"), description},
                     {QStringLiteral("additionalProperties"), true}};
}

}  // namespace vorn
