#pragma once

#include "model/JsonCoding.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <type_traits>

namespace vorn {

// Builders of the JSON Schema objects that tools publish as their input schemas.
QJsonObject objectSchema(const QJsonObject& properties, const QStringList& required);
QJsonObject uuidProperty(const QString& description);
QJsonObject arrayProperty(const QJsonValue& items, const QString& description);
QJsonObject enumProperty(const QStringList& values, const QString& description);
QJsonObject openObjectProperty(const QString& description);

// The stored texts of these enum cases, in this order, as the enum's own coding writes them: its JSON
// traits, or its header's toStoredText where it has none. A schema's list and a refusal's "one of" then
// name exactly the texts the tool reads back.
template <typename Cases>
QStringList storedTexts(const Cases& cases) {
  QStringList texts;
  for (const auto value : cases) {
    using Enum = std::remove_cvref_t<decltype(value)>;
    if constexpr (JsonStoredTextEnum<Enum>) {
      texts.append(JsonEnumTraits<Enum>::toText(value));
    } else {
      texts.append(toStoredText(value));
    }
  }
  return texts;
}

}  // namespace vorn
