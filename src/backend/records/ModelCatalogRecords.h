#pragma once

#include "backend/BackendJSONValue.h"
#include "model/CanonicalField.h"
#include "model/JsonCoding.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace vorn {

// The records of GET "/v1/models", the AI models the signed-in account may use. The generation service's model
// catalog keeps the list, filters it by kind and looks models up by `publicId`; the generation panels build their
// controls from the models' fields. Only decoded. Sparse or older answers still decode: every optional member has a
// default, applied when the member is absent or null.

// What a model generates; the stored texts are the case names. Any other text fails the model holding it.
enum class BackendModelKind { text, image, audio, music, video };

inline constexpr std::array<BackendModelKind, 5> kBackendModelKinds = {
    BackendModelKind::text, BackendModelKind::image, BackendModelKind::audio, BackendModelKind::music,
    BackendModelKind::video};

template <>
struct JsonEnumTraits<BackendModelKind> {
  static constexpr const char* typeName = "BackendModelKind";
  static std::optional<BackendModelKind> fromText(QStringView text);
  static QString toText(BackendModelKind kind);
};

// The limits of one input file slot of a model ("start_frame", "attachment", ...). Every member is optional with a
// default: none given is {min 0, max 0, no media types, no companions}.
struct ModelInputRole {
  qint64 min = 0;
  qint64 max = 0;
  // Media types accepted for this role.
  QStringList mime{};
  // "requires": other roles that must be supplied together with this one (the key is a C++ keyword).
  QStringList requires_{};

  static ModelInputRole fromJson(const JsonObjectReader& reader);
  friend bool operator==(const ModelInputRole&, const ModelInputRole&) = default;
};

size_t qHash(const ModelInputRole& role, size_t seed = 0);

// One model of the catalog.
struct ModelDescriptor {
  QString publicId;
  QString displayName;
  std::optional<QString> description{};
  BackendModelKind kind = BackendModelKind::text;
  // Display hints only; what a model accepts is `inputRoles` and `fields`.
  QMap<QString, BackendJSONValue> capabilities{};
  // None when the back end publishes no roles, which is not the same as an empty map.
  std::optional<QMap<QString, ModelInputRole>> inputRoles{};
  // The JSON Schema of the generation parameters, any JSON value; an empty object when absent.
  BackendJSONValue paramSchema = BackendJSONValue::Object{};
  std::optional<QMap<QString, BackendJSONValue>> defaultParams{};
  // The catalog service leaves deprecated models out of the lists it offers.
  bool deprecated = false;
  // The parameters as the generation controls show them.
  QList<CanonicalField> fields{};

  static ModelDescriptor fromJson(const JsonObjectReader& reader);
  friend bool operator==(const ModelDescriptor&, const ModelDescriptor&) = default;
};

// The answer of GET "/v1/models", in the order received; one model that does not decode fails the whole catalog.
struct ModelsCatalogResponse {
  QList<ModelDescriptor> models;

  static ModelsCatalogResponse fromJson(const JsonObjectReader& reader);
  friend bool operator==(const ModelsCatalogResponse&, const ModelsCatalogResponse&) = default;
};

}  // namespace vorn
