#pragma once

#include "model/GenerationPropertyValue.h"
#include "model/JsonCoding.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <optional>

namespace vorn {

// The recipe of one AI generation. A card keeps the request it was generated from, and a library
// entry copies its fields into its generation provenance.
struct GenerationRequest {
  enum class Kind { image, text, video, audio, music };

  Kind kind = Kind::image;
  QString model;
  QString prompt;
  std::optional<QString> systemPrompt;
  QList<QString> attachedTextContents;
  QList<QUuid> referenceImageAssetIDs;
  std::optional<QUuid> videoStartFrameAssetID;
  std::optional<QUuid> videoEndFrameAssetID;
  QMap<QString, GenerationPropertyValue> skillConfig;

  static GenerationRequest fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
  void hash(Hasher& hasher) const;

  friend bool operator==(const GenerationRequest&, const GenerationRequest&) = default;
};

std::size_t qHash(const GenerationRequest& request, std::size_t seed = 0);
// Name, then value, for each entry in key order.
void hashSkillConfig(Hasher& hasher, const QMap<QString, GenerationPropertyValue>& config);

template <>
struct JsonEnumTraits<GenerationRequest::Kind> {
  static constexpr const char* typeName = "GenerationRequest.Kind";
  static std::optional<GenerationRequest::Kind> fromText(QStringView text);
  static QString toText(GenerationRequest::Kind kind);
};

}  // namespace vorn
