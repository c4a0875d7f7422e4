/*
 * Decodes the model catalog, from the whole answer down to the input roles of one model, and
 * translates model kinds to and from their texts. Required members are read with get, the others
 * with a default or as an optional.
 */
#include "backend/records/ModelCatalogRecords.h"

#include <QHashFunctions>

namespace vorn {
namespace {

// The order must match both the enumerators and kBackendModelKinds: toText() uses the enumerator's
// value as index, fromText() uses the index found here in the other array. "audio" is at index 2,
// as is BackendModelKind::audio.
constexpr std::array<const char16_t*, 5> kKindTexts = {u"text", u"image", u"audio", u"music", u"video"};

}  // namespace

std::optional<BackendModelKind> JsonEnumTraits<BackendModelKind>::fromText(QStringView text) {
  for (size_t i = 0; i < kKindTexts.size(); ++i) {
    if (text == QStringView(kKindTexts[i])) return kBackendModelKinds[i];
  }
  return std::nullopt;
}

QString JsonEnumTraits<BackendModelKind>::toText(BackendModelKind kind) {
  return QString::fromUtf16(kKindTexts[static_cast<size_t>(kind)]);
}

ModelInputRole ModelInputRole::fromJson(const JsonObjectReader& reader) {
  ModelInputRole role;
  role.min = reader.getOr<qint64>("min", 0);
  role.max = reader.getOr<qint64>("max", 0);
  role.mime = reader.getOr<QStringList>("mime", {});
  role.requires_ = reader.getOr<QStringList>("requires", {});
  return role;
}

// Mixes in the same four members that the defaulted equality compares, so equal roles hash alike.
size_t qHash(const ModelInputRole& role, size_t seed) {
  return qHashMulti(seed, role.min, role.max, role.mime, role.requires_);
}

ModelDescriptor ModelDescriptor::fromJson(const JsonObjectReader& reader) {
  ModelDescriptor model;
  model.publicId = reader.get<QString>("publicId");
  model.displayName = reader.get<QString>("displayName");
  model.description = reader.getOptional<QString>("description");
  model.kind = reader.get<BackendModelKind>("kind");
  model.capabilities = reader.getOr<QMap<QString, BackendJSONValue>>("capabilities", {});
  // Read as an optional, since a default would make unpublished roles look like an empty map.
  model.inputRoles = reader.getOptional<QMap<QString, ModelInputRole>>("inputRoles");
  model.paramSchema = reader.getOr<BackendJSONValue>("paramSchema", BackendJSONValue::Object{});
  model.defaultParams = reader.getOptional<QMap<QString, BackendJSONValue>>("defaultParams");
  model.deprecated = reader.getOr<bool>("deprecated", false);
  model.fields = reader.getOr<QList<CanonicalField>>("fields", {});
  return model;
}

ModelsCatalogResponse ModelsCatalogResponse::fromJson(const JsonObjectReader& reader) {
  return {reader.getList<ModelDescriptor>("models")};
}

}  // namespace vorn
