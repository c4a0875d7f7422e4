#pragma once

#include "model/CardKind.h"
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

  // The prompt the model receives: each attached text as a numbered <context index="N"> block, then the prompt, the
  // pieces separated by an empty line. Nothing is trimmed or escaped, so the model sees the texts as attached; the
  // system prompt is not part of it (the parameters builder places it).
  QString composedPrompt() const;
  // The assets the request feeds the model: start frame, end frame, then the reference images in order. Duplicates
  // stay, so an asset used as both frames is listed twice; callers that upload or describe files dedupe themselves.
  QList<QUuid> inputAssetIDs() const;

  static GenerationRequest fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
  void hash(Hasher& hasher) const;

  friend bool operator==(const GenerationRequest&, const GenerationRequest&) = default;
};

std::size_t qHash(const GenerationRequest& request, std::size_t seed = 0);
// What a card of the kind is generated as: each media kind as itself, text and sticky notes as text.
GenerationRequest::Kind generationKindOfCard(CardKind kind);
// The card a generation of the kind fills.
CardKind cardKindOfGeneration(GenerationRequest::Kind kind);
// Name, then value, for each entry in key order.
void hashSkillConfig(Hasher& hasher, const QMap<QString, GenerationPropertyValue>& config);

template <>
struct JsonEnumTraits<GenerationRequest::Kind> {
  static constexpr const char* typeName = "GenerationRequest.Kind";
  static std::optional<GenerationRequest::Kind> fromText(QStringView text);
  static QString toText(GenerationRequest::Kind kind);
};

}  // namespace vorn
