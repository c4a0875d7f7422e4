/*
 * Reads, writes and hashes the optional facts of a canvas card. The metadata's methods go through
 * the same fields in the same order and hand nested values, such as the generation phase, to those
 * values' own methods. The phase is stored as an object whose single key names the case, and only
 * the data belonging to that case is written or hashed. Equality is defaulted in the header and so
 * takes in a new field by itself, while reading, writing and hashing here must each be extended by
 * hand.
 */
#include "model/CanvasCardMetadata.h"

namespace vorn {

// The match is exact and case-sensitive: "normal" gives a style, "Normal" gives none. The words
// must stay the same as those toText writes, or saved notes would no longer read back.
std::optional<CanvasCardMetadata::StickyNoteFontStyle>
JsonEnumTraits<CanvasCardMetadata::StickyNoteFontStyle>::fromText(QStringView text) {
  using S = CanvasCardMetadata::StickyNoteFontStyle;
  if (text == QLatin1StringView("handwritten")) return S::handwritten;
  if (text == QLatin1StringView("normal")) return S::normal;
  return std::nullopt;
}

// Tests for one style only, so a style added to the enum would be written as "normal" until it
// gets a branch here and in fromText.
QString JsonEnumTraits<CanvasCardMetadata::StickyNoteFontStyle>::toText(CanvasCardMetadata::StickyNoteFontStyle style) {
  return style == CanvasCardMetadata::StickyNoteFontStyle::handwritten ? QStringLiteral("handwritten")
                                                                       : QStringLiteral("normal");
}

// Picks the case by its key, then reads that case's payload. For example {"generating":
// {"progress": 0.4}} becomes generating(0.4). The factories leave the field of the other cases at
// its default, so a phase that was read never carries a stale message or progress.
CanvasCardMetadata::GenerationPhase CanvasCardMetadata::GenerationPhase::fromJson(const JsonObjectReader& reader) {
  const QString name = reader.singleCase({"generating", "failed", "complete"});
  // Read before the case is known to need it, so "complete" too must hold an object, although
  // nothing is taken from it.
  const JsonObjectReader payload = reader.at(name).readObject();
  if (name == QLatin1StringView("generating")) return generating(payload.get<double>("progress"));
  if (name == QLatin1StringView("failed")) return failed(payload.get<QString>("message"));
  return complete();
}

// Writes only the field that belongs to the kind. A failed phase that still holds a progress of
// 0.7 loses it here, which does no harm, as equality ignores it too. The switch has no default, so
// a new kind would write nothing until it gets a case.
void CanvasCardMetadata::GenerationPhase::toJson(JsonObjectWriter& writer) const {
  switch (kind) {
    case Kind::generating:
      writer.putObject("generating", [&](JsonObjectWriter& inner) { inner.put("progress", progress); });
      break;
    case Kind::failed:
      writer.putObject("failed", [&](JsonObjectWriter& inner) { inner.put("message", message); });
      break;
    case Kind::complete:
      writer.putEmptyCase("complete");
      break;
  }
}

// A field whose key is missing stays absent instead of getting a default, so absent and empty
// remain different states. Nothing is checked across fields: a failure code may stand beside a
// phase that is not failed, for example.
CanvasCardMetadata CanvasCardMetadata::fromJson(const JsonObjectReader& reader) {
  CanvasCardMetadata m;
  m.prompt = reader.getOptional<QString>("prompt");
  m.resolution = reader.getOptional<QString>("resolution");
  m.scriptText = reader.getOptional<QString>("scriptText");
  m.textVersions = reader.getOptional<QList<TextCardVersion>>("textVersions");
  m.stickyNoteFontSize = reader.getOptional<double>("stickyNoteFontSize");
  m.stickyNoteFontStyle = reader.getOptional<StickyNoteFontStyle>("stickyNoteFontStyle");
  m.resourceName = reader.getOptional<QString>("resourceName");
  m.resourceExtension = reader.getOptional<QString>("resourceExtension");
  m.generationPhase = reader.getOptional<GenerationPhase>("generationPhase");
  m.generationFailureCode = reader.getOptional<QString>("generationFailureCode");
  m.generationFailureDetail = reader.getOptional<QString>("generationFailureDetail");
  m.extractedFromAssetID = reader.getOptional<QUuid>("extractedFromAssetID");
  m.extractedFrameSeconds = reader.getOptional<double>("extractedFrameSeconds");
  m.pendingRequest = reader.getOptional<GenerationRequest>("pendingRequest");
  m.jobID = reader.getOptional<QString>("jobID");
  m.estimatedGenerationCredits = reader.getOptional<qint64>("estimatedGenerationCredits");
  m.settledGenerationCredits = reader.getOptional<qint64>("settledGenerationCredits");
  m.generationTokenCount = reader.getOptional<qint64>("generationTokenCount");
  m.generationSubmittedAt = reader.getOptional<QDateTime>("generationSubmittedAt");
  m.generationCreatedAt = reader.getOptional<QDateTime>("generationCreatedAt");
  m.generationFinishedAt = reader.getOptional<QDateTime>("generationFinishedAt");
  m.generationInspectorFirstOpenedAt = reader.getOptional<QDateTime>("generationInspectorFirstOpenedAt");
  return m;
}

// Writes only the fields that are set, so a plain imported card adds few keys. Each key must match
// the one in fromJson letter for letter, or the value would be lost on the next load.
void CanvasCardMetadata::toJson(JsonObjectWriter& writer) const {
  writer.putIfPresent("prompt", prompt);
  writer.putIfPresent("resolution", resolution);
  writer.putIfPresent("scriptText", scriptText);
  writer.putIfPresent("textVersions", textVersions);
  writer.putIfPresent("stickyNoteFontSize", stickyNoteFontSize);
  writer.putIfPresent("stickyNoteFontStyle", stickyNoteFontStyle);
  writer.putIfPresent("resourceName", resourceName);
  writer.putIfPresent("resourceExtension", resourceExtension);
  writer.putIfPresent("generationPhase", generationPhase);
  writer.putIfPresent("generationFailureCode", generationFailureCode);
  writer.putIfPresent("generationFailureDetail", generationFailureDetail);
  writer.putIfPresent("extractedFromAssetID", extractedFromAssetID);
  writer.putIfPresent("extractedFrameSeconds", extractedFrameSeconds);
  writer.putIfPresent("pendingRequest", pendingRequest);
  writer.putIfPresent("jobID", jobID);
  writer.putIfPresent("estimatedGenerationCredits", estimatedGenerationCredits);
  writer.putIfPresent("settledGenerationCredits", settledGenerationCredits);
  writer.putIfPresent("generationTokenCount", generationTokenCount);
  writer.putIfPresent("generationSubmittedAt", generationSubmittedAt);
  writer.putIfPresent("generationCreatedAt", generationCreatedAt);
  writer.putIfPresent("generationFinishedAt", generationFinishedAt);
  writer.putIfPresent("generationInspectorFirstOpenedAt", generationInspectorFirstOpenedAt);
}

// Follows the phase's operator==: the kind, then only the field that counts for it. Two failed
// phases with the same message but progress 0 and 0.3 are equal, and hashing progress for both
// would give them different hashes.
void CanvasCardMetadata::GenerationPhase::hash(Hasher& hasher) const {
  // Uses the enumerator's position (generating 0, failed 1, complete 2), so reordering the enum
  // changes the hashes.
  hasher.addCount(static_cast<qsizetype>(kind));
  if (kind == Kind::generating) hasher.addDouble(progress);
  if (kind == Kind::failed) hasher.addString(message);
}

// Feeds every field that the defaulted equality compares, so a change to any one of them reaches
// the hash. The four lambdas below only shorten the calls for the common optional types.
void CanvasCardMetadata::hash(Hasher& hasher) const {
  auto text = [&](const std::optional<QString>& value) {
    hasher.addOptional(value, [&](const QString& v) { hasher.addString(v); });
  };
  auto number = [&](const std::optional<double>& value) {
    hasher.addOptional(value, [&](double v) { hasher.addDouble(v); });
  };
  auto count = [&](const std::optional<qint64>& value) {
    hasher.addOptional(value, [&](qint64 v) { hasher.addInt64(v); });
  };
  auto date = [&](const std::optional<QDateTime>& value) {
    hasher.addOptional(value, [&](const QDateTime& v) { hasher.addDate(v); });
  };
  text(prompt);
  text(resolution);
  text(scriptText);
  hasher.addOptional(textVersions, [&](const QList<TextCardVersion>& versions) {
    // The length goes in ahead of the items, so the end of the list is marked and its items cannot
    // be taken for the fields that follow. A list that is present but empty still adds its 0.
    hasher.addCount(versions.size());
    for (const TextCardVersion& version : versions) version.hash(hasher);
  });
  number(stickyNoteFontSize);
  hasher.addOptional(stickyNoteFontStyle, [&](StickyNoteFontStyle style) {
    // Hashed by its stored word, so unlike the phase's kind it does not depend on the order of the
    // enumerators.
    hasher.addString(JsonEnumTraits<StickyNoteFontStyle>::toText(style));
  });
  text(resourceName);
  text(resourceExtension);
  hasher.addOptional(generationPhase, [&](const GenerationPhase& phase) { phase.hash(hasher); });
  text(generationFailureCode);
  text(generationFailureDetail);
  hasher.addOptional(extractedFromAssetID, [&](const QUuid& id) { hasher.addUuid(id); });
  number(extractedFrameSeconds);
  hasher.addOptional(pendingRequest, [&](const GenerationRequest& request) { request.hash(hasher); });
  text(jobID);
  count(estimatedGenerationCredits);
  count(settledGenerationCredits);
  count(generationTokenCount);
  date(generationSubmittedAt);
  date(generationCreatedAt);
  date(generationFinishedAt);
  date(generationInspectorFirstOpenedAt);
}

}  // namespace vorn
