/*
 * Turns a generation request into the prompt sent to a model, the list of assets it uses, JSON and
 * a hash, and maps request kinds to card kinds and back. The stored names of the kinds come from
 * one switch, which reading, writing and hashing share. The JSON methods mirror each other key by
 * key, and the hash covers the same fields, so a new field has to be added to all three.
 */
#include "model/GenerationRequest.h"

#include <QStringList>

namespace vorn {

std::optional<GenerationRequest::Kind> JsonEnumTraits<GenerationRequest::Kind>::fromText(QStringView text) {
  using K = GenerationRequest::Kind;
  // Compares against toText instead of keeping a second table of names, so the two directions
  // agree. A new kind must be added to this list, or its text will be written but not read back.
  for (K kind : {K::image, K::text, K::video, K::audio, K::music}) {
    if (text == toText(kind)) return kind;
  }
  return std::nullopt;
}

QString JsonEnumTraits<GenerationRequest::Kind>::toText(GenerationRequest::Kind kind) {
  switch (kind) {
    case GenerationRequest::Kind::image:
      return QStringLiteral("image");
    case GenerationRequest::Kind::text:
      return QStringLiteral("text");
    case GenerationRequest::Kind::video:
      return QStringLiteral("video");
    case GenerationRequest::Kind::audio:
      return QStringLiteral("audio");
    case GenerationRequest::Kind::music:
      return QStringLiteral("music");
  }
  return QStringLiteral("image");
}

QString GenerationRequest::composedPrompt() const {
  QStringList pieces;
  pieces.reserve(attachedTextContents.size() + 1);
  for (qsizetype i = 0; i < attachedTextContents.size(); ++i) {
    // The number is filled in before the attached text is joined on, so a "%1" inside that text
    // stays as it is. Blocks count from 1: the text at position 0 gets index="1".
    pieces.append(QStringLiteral("<context index=\"%1\">\n").arg(i + 1) + attachedTextContents.at(i) +
                  QStringLiteral("\n</context>"));
  }
  // Appended last and without a condition; with no attached texts the result is the prompt alone,
  // with no separator.
  pieces.append(prompt);
  return pieces.join(QStringLiteral("\n\n"));
}

QList<QUuid> GenerationRequest::inputAssetIDs() const {
  QList<QUuid> ids;
  // Room for the two optional frames besides the reference images.
  ids.reserve(referenceImageAssetIDs.size() + 2);
  if (videoStartFrameAssetID) ids.append(*videoStartFrameAssetID);
  if (videoEndFrameAssetID) ids.append(*videoEndFrameAssetID);
  ids.append(referenceImageAssetIDs);
  return ids;
}

GenerationRequest GenerationRequest::fromJson(const JsonObjectReader& reader) {
  GenerationRequest request;
  request.kind = reader.get<Kind>("kind");
  request.model = reader.get<QString>("model");
  request.prompt = reader.get<QString>("prompt");
  // Optional keys stay empty when absent, and the lists and the map below fall back to empty ones,
  // whereas a missing kind, model or prompt fails the read.
  request.systemPrompt = reader.getOptional<QString>("systemPrompt");
  request.attachedTextContents = reader.getOr<QList<QString>>("attachedTextContents", {});
  request.referenceImageAssetIDs = reader.getOr<QList<QUuid>>("referenceImageAssetIDs", {});
  request.videoStartFrameAssetID = reader.getOptional<QUuid>("videoStartFrameAssetID");
  request.videoEndFrameAssetID = reader.getOptional<QUuid>("videoEndFrameAssetID");
  request.skillConfig = reader.getOr<QMap<QString, GenerationPropertyValue>>("skillConfig", {});
  return request;
}

void GenerationRequest::toJson(JsonObjectWriter& writer) const {
  writer.put("kind", kind);
  writer.put("model", model);
  writer.put("prompt", prompt);
  writer.putIfPresent("systemPrompt", systemPrompt);
  // Written even when empty, unlike the optional fields around it, which leave out their key.
  writer.put("attachedTextContents", attachedTextContents);
  writer.put("referenceImageAssetIDs", referenceImageAssetIDs);
  writer.putIfPresent("videoStartFrameAssetID", videoStartFrameAssetID);
  writer.putIfPresent("videoEndFrameAssetID", videoEndFrameAssetID);
  writer.put("skillConfig", skillConfig);
}

// The leading count marks where the map ends in the word sequence. Values feed themselves through
// their own hash, so canonically equivalent texts count as equal here too, while keys are hashed
// exactly.
void hashSkillConfig(Hasher& hasher, const QMap<QString, GenerationPropertyValue>& config) {
  // QMap keeps its keys sorted, so equal maps feed the same sequence.
  hasher.addCount(config.size());
  for (auto it = config.begin(); it != config.end(); ++it) {
    hasher.addString(it.key());
    it.value().hash(hasher);
  }
}

void GenerationRequest::hash(Hasher& hasher) const {
  hasher.addString(JsonEnumTraits<Kind>::toText(kind));
  hasher.addString(model);
  hasher.addString(prompt);
  // The presence mark keeps an absent system prompt apart from an empty one.
  hasher.addOptional(systemPrompt, [&](const QString& text) { hasher.addString(text); });
  // The count fixes where the list ends, so a text or id cannot pass for part of the next field.
  hasher.addCount(attachedTextContents.size());
  for (const QString& text : attachedTextContents) hasher.addString(text);
  hasher.addCount(referenceImageAssetIDs.size());
  for (const QUuid& id : referenceImageAssetIDs) hasher.addUuid(id);
  hasher.addOptional(videoStartFrameAssetID, [&](const QUuid& id) { hasher.addUuid(id); });
  hasher.addOptional(videoEndFrameAssetID, [&](const QUuid& id) { hasher.addUuid(id); });
  hashSkillConfig(hasher, skillConfig);
}

std::size_t qHash(const GenerationRequest& request, std::size_t seed) {
  Hasher hasher(seed);
  request.hash(hasher);
  return hasher.finalize();
}

GenerationRequest::Kind generationKindOfCard(CardKind kind) {
  switch (kind) {
    case CardKind::video:
      return GenerationRequest::Kind::video;
    case CardKind::image:
      return GenerationRequest::Kind::image;
    case CardKind::audio:
      return GenerationRequest::Kind::audio;
    case CardKind::music:
      return GenerationRequest::Kind::music;
    case CardKind::text:
    // Both leave the switch for the shared text result below, which also answers for a value
    // outside the enum.
    case CardKind::stickyNote:
      break;
  }
  return GenerationRequest::Kind::text;
}

CardKind cardKindOfGeneration(GenerationRequest::Kind kind) {
  switch (kind) {
    case GenerationRequest::Kind::image:
      return CardKind::image;
    case GenerationRequest::Kind::video:
      return CardKind::video;
    case GenerationRequest::Kind::audio:
      return CardKind::audio;
    case GenerationRequest::Kind::music:
      return CardKind::music;
    case GenerationRequest::Kind::text:
      break;
  }
  // Not a full inverse of generationKindOfCard: a sticky note maps to text, and text maps back to
  // a text card.
  return CardKind::text;
}

}  // namespace vorn
