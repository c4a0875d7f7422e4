#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace vorn {

// Builders of the JSON Schema objects that tools publish as their input schemas.
QJsonObject objectSchema(const QJsonObject& properties, const QStringList& required);
QJsonObject uuidProperty(const QString& description);
QJsonObject arrayProperty(const QJsonValue& items, const QString& description);
QJsonObject enumProperty(const QStringList& values, const QString& description);
QJsonObject openObjectProperty(const QString& description);

}  // namespace vorn
