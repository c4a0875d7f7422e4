/*
 * Turns library entries and their generation recipes into JSON and back, feeds them to a hash and
 * builds a preview card from an entry. The enum words at the top serve both the JSON and the hash,
 * so the two share one spelling. An entry passes its recipe to the nested type's own hash on the
 * same hasher. The defaulted operator== takes in a new member at once, but fromJson, toJson and
 * hash list their fields by hand and must each be extended with it.
 */
#include "model/LibraryItem.h"

#include "model/ModelUrlCoding.h"

namespace vorn {

// Compares the text with toText of each listed kind, so the spelling lives in toText alone. The
// match is exact: "music" gives Kind::music, while "Music" gives nullopt. A new kind must be added
// to this list too, or its text could be written but not read back.
std::optional<LibraryItem::Kind> JsonEnumTraits<LibraryItem::Kind>::fromText(QStringView text) {
  using K = LibraryItem::Kind;
  for (K kind : {K::image, K::audio, K::music, K::video, K::text}) {
    if (text == toText(kind)) return kind;
  }
  return std::nullopt;
}

// These words are what fromText accepts, so changing one makes JSON written with the old word
// unreadable as a kind.
QString JsonEnumTraits<LibraryItem::Kind>::toText(LibraryItem::Kind kind) {
  switch (kind) {
    case LibraryItem::Kind::image:
      return QStringLiteral("image");
    case LibraryItem::Kind::audio:
      return QStringLiteral("audio");
    case LibraryItem::Kind::music:
      return QStringLiteral("music");
    case LibraryItem::Kind::video:
      return QStringLiteral("video");
    case LibraryItem::Kind::text:
      return QStringLiteral("text");
  }
  // Reached only by a value outside the enum, since each enumerator returns above.
  return QStringLiteral("image");
}

// Searches in the same way as the kind's fromText, so a new origin needs an entry here as well as
// in toText.
std::optional<LibraryItem::Origin> JsonEnumTraits<LibraryItem::Origin>::fromText(QStringView text) {
  using O = LibraryItem::Origin;
  for (O origin : {O::userImport, O::savedFromCanvas, O::generatedContent, O::vornPreset}) {
    if (text == toText(origin)) return origin;
  }
  return std::nullopt;
}

QString JsonEnumTraits<LibraryItem::Origin>::toText(LibraryItem::Origin origin) {
  switch (origin) {
    case LibraryItem::Origin::userImport:
      return QStringLiteral("userImport");
    case LibraryItem::Origin::savedFromCanvas:
      return QStringLiteral("savedFromCanvas");
    case LibraryItem::Origin::generatedContent:
      return QStringLiteral("generatedContent");
    case LibraryItem::Origin::vornPreset:
      return QStringLiteral("vornPreset");
  }
  // The fallback for a value outside the enum is the same origin that a new LibraryItem starts
  // with.
  return QStringLiteral("userImport");
}

using Provenance = LibraryItem::GenerationProvenance;

// The keys must match those in toJson letter for letter. Members held as std::optional are read
// with getOptional, which keeps a missing value apart from an empty string or a null id.
Provenance Provenance::fromJson(const JsonObjectReader& reader) {
  Provenance p;
  p.sourceProjectID = reader.get<QUuid>("sourceProjectID");
  p.sourceCardID = reader.get<QUuid>("sourceCardID");
  p.sourceAssetID = reader.getOptional<QUuid>("sourceAssetID");
  p.generationKind = reader.get<GenerationRequest::Kind>("generationKind");
  p.prompt = reader.get<QString>("prompt");
  p.model = reader.get<QString>("model");
  p.systemPrompt = reader.getOptional<QString>("systemPrompt");
  p.skillConfig = reader.get<QMap<QString, GenerationPropertyValue>>("skillConfig");
  p.attachedTextContents = reader.getList<QString>("attachedTextContents");
  p.referenceImageAssetIDs = reader.getList<QUuid>("referenceImageAssetIDs");
  p.videoStartFrameAssetID = reader.getOptional<QUuid>("videoStartFrameAssetID");
  p.videoEndFrameAssetID = reader.getOptional<QUuid>("videoEndFrameAssetID");
  return p;
}

void Provenance::toJson(JsonObjectWriter& writer) const {
  writer.put("sourceProjectID", sourceProjectID);
  writer.put("sourceCardID", sourceCardID);
  writer.putIfPresent("sourceAssetID", sourceAssetID);
  writer.put("generationKind", generationKind);
  writer.put("prompt", prompt);
  writer.put("model", model);
  writer.putIfPresent("systemPrompt", systemPrompt);
  writer.put("skillConfig", skillConfig);
  writer.put("attachedTextContents", attachedTextContents);
  writer.put("referenceImageAssetIDs", referenceImageAssetIDs);
  writer.putIfPresent("videoStartFrameAssetID", videoStartFrameAssetID);
  writer.putIfPresent("videoEndFrameAssetID", videoEndFrameAssetID);
}

// Feeds the members in a fixed order, so two equal recipes give the hasher the same sequence.
void Provenance::hash(Hasher& hasher) const {
  auto uuid = [&](const std::optional<QUuid>& value) {
    hasher.addOptional(value, [&](const QUuid& v) { hasher.addUuid(v); });
  };
  hasher.addUuid(sourceProjectID);
  hasher.addUuid(sourceCardID);
  uuid(sourceAssetID);
  // The word goes in rather than the enumerator's number, so reordering the enum leaves the hash
  // input unchanged.
  hasher.addString(JsonEnumTraits<GenerationRequest::Kind>::toText(generationKind));
  hasher.addString(prompt);
  hasher.addString(model);
  hasher.addOptional(systemPrompt, [&](const QString& v) { hasher.addString(v); });
  hashSkillConfig(hasher, skillConfig);
  // The count goes in ahead of the elements, so the end of one list can't be confused with the
  // start of what follows.
  hasher.addCount(attachedTextContents.size());
  for (const QString& text : attachedTextContents) hasher.addString(text);
  hasher.addCount(referenceImageAssetIDs.size());
  for (const QUuid& id : referenceImageAssetIDs) hasher.addUuid(id);
  uuid(videoStartFrameAssetID);
  uuid(videoEndFrameAssetID);
}

// Each call creates a new assetID, so two cards made from the same entry share their id but differ
// in assetID.
CanvasCard LibraryItem::makePreviewCard() const {
  CanvasCard card;
  card.id = id;
  card.assetID = QUuid::createUuid();
  card.worldPosition = {0, 0};
  card.worldSize = {240, 160};
  switch (kind) {
    case Kind::image:
      card.kind = CardKind::image;
      break;
    case Kind::audio:
      card.kind = CardKind::audio;
      break;
    case Kind::music:
      card.kind = CardKind::music;
      break;
    case Kind::video:
      card.kind = CardKind::video;
      break;
    case Kind::text:
      card.kind = CardKind::text;
      break;
  }
  card.label = name;
  // Presence is tested before the values are dereferenced. A width of 1920 and a height of 1080
  // give "1920 × 1080"; if either is missing or below 1, the resolution keeps its default.
  if (width && height && *width >= 1 && *height >= 1) {
    card.metadata.resolution = QStringLiteral("%1 \u00D7 %2").arg(*width).arg(*height);
  }
  card.metadata.scriptText = textBody;
  return card;
}

LibraryItem LibraryItem::fromJson(const JsonObjectReader& reader) {
  LibraryItem item;
  item.id = reader.get<QUuid>("id");
  item.kind = reader.get<Kind>("kind");
  item.name = reader.get<QString>("name");
  item.url = readOptionalUrl(reader, "url");
  item.thumbnailURL = readOptionalUrl(reader, "thumbnailURL");
  item.duration = reader.getOptional<double>("duration");
  item.width = reader.getOptional<qint64>("width");
  item.height = reader.getOptional<qint64>("height");
  item.fileSize = reader.getOptional<qint64>("fileSize");
  item.textBody = reader.getOptional<QString>("textBody");
  item.textLength = reader.getOptional<qint64>("textLength");
  // An entry without the key gets a different time on each read, so two reads of the same JSON can
  // compare unequal until the entry is written back.
  item.addedAt = reader.getOptional<QDateTime>("addedAt").value_or(QDateTime::currentDateTimeUtc());
  // An entry with no origin counts as a user import.
  item.origin = reader.getOr<Origin>("origin", Origin::userImport);
  item.sourceProjectID = reader.getOptional<QUuid>("sourceProjectID");
  item.generationProvenance = reader.getOptional<GenerationProvenance>("generationProvenance");
  item.category = reader.getOptional<QString>("category");
  return item;
}

void LibraryItem::toJson(JsonObjectWriter& writer) const {
  writer.put("id", id);
  writer.put("kind", kind);
  writer.put("name", name);
  putUrlIfPresent(writer, "url", url);
  putUrlIfPresent(writer, "thumbnailURL", thumbnailURL);
  writer.putIfPresent("duration", duration);
  writer.putIfPresent("width", width);
  writer.putIfPresent("height", height);
  writer.putIfPresent("fileSize", fileSize);
  writer.putIfPresent("textBody", textBody);
  writer.putIfPresent("textLength", textLength);
  // Written unconditionally, as is the origin, so a value that fromJson filled in becomes fixed
  // once the entry is saved.
  writer.put("addedAt", addedAt);
  writer.put("origin", origin);
  writer.putIfPresent("sourceProjectID", sourceProjectID);
  writer.putIfPresent("generationProvenance", generationProvenance);
  writer.putIfPresent("category", category);
}

void LibraryItem::hash(Hasher& hasher) const {
  auto text = [&](const std::optional<QString>& value) {
    hasher.addOptional(value, [&](const QString& v) { hasher.addString(v); });
  };
  auto integer = [&](const std::optional<qint64>& value) {
    hasher.addOptional(value, [&](qint64 v) { hasher.addInt64(v); });
  };
  auto url = [&](const std::optional<QUrl>& value) {
    // The encoded form makes the text independent of display formatting: a space in a path goes in
    // as %20.
    hasher.addOptional(value, [&](const QUrl& v) { hasher.addString(v.toString(QUrl::FullyEncoded)); });
  };
  hasher.addUuid(id);
  hasher.addString(JsonEnumTraits<Kind>::toText(kind));
  hasher.addString(name);
  // The lambda named url hides the member here, so this-> is needed to reach it.
  url(this->url);
  url(thumbnailURL);
  hasher.addOptional(duration, [&](double v) { hasher.addDouble(v); });
  integer(width);
  integer(height);
  integer(fileSize);
  text(textBody);
  integer(textLength);
  hasher.addDate(addedAt);
  hasher.addString(JsonEnumTraits<Origin>::toText(origin));
  hasher.addOptional(sourceProjectID, [&](const QUuid& v) { hasher.addUuid(v); });
  hasher.addOptional(generationProvenance, [&](const GenerationProvenance& p) { p.hash(hasher); });
  text(category);
}

// The seed starts the hasher, so hashes are comparable only under the same seed. Qt's hash
// containers find this function by argument-dependent lookup and pair it with operator==.
std::size_t qHash(const LibraryItem& item, std::size_t seed) {
  Hasher hasher(seed);
  item.hash(hasher);
  return hasher.finalize();
}

}  // namespace vorn
