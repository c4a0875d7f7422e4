/*
 * Converts the versions of a text card to and from JSON, feeds them to a hash and trims a long
 * history. An origin travels as text in both the JSON and the hash, and toStoredText is the one
 * place that spells it.
 */
#include "model/TextCardVersion.h"

namespace vorn {

QString toStoredText(TextCardVersion::Origin origin) {
  switch (origin) {
    case TextCardVersion::Origin::generated:
      return QStringLiteral("generated");
    case TextCardVersion::Origin::rewrite:
      return QStringLiteral("rewrite");
    case TextCardVersion::Origin::manual:
      return QStringLiteral("manual");
  }
  return QStringLiteral("manual");
}

// Compares with the output of toStoredText, so both directions agree; the match is exact, and text
// in another case gives nothing.
std::optional<TextCardVersion::Origin> textCardVersionOriginFromStoredText(QStringView text) {
  for (TextCardVersion::Origin origin :
       {TextCardVersion::Origin::generated, TextCardVersion::Origin::rewrite, TextCardVersion::Origin::manual}) {
    if (text == toStoredText(origin)) return origin;
  }
  return std::nullopt;
}

// With 30 versions and the first generated one at index 2, the window is 6 to 29; index 6 is
// dropped and index 2 put in front, leaving 24. The list stays oldest first, because a version
// outside the window is older than all in it.
QList<TextCardVersion> TextCardVersion::pruneHistory(const QList<TextCardVersion>& versions) {
  if (versions.size() <= kMaximumHistory) return versions;
  const TextCardVersion* firstGenerated = nullptr;
  for (const TextCardVersion& version : versions) {
    if (version.origin == Origin::generated) {
      firstGenerated = &version;
      break;
    }
  }
  QList<TextCardVersion> newest = versions.mid(versions.size() - kMaximumHistory);
  if (firstGenerated == nullptr) return newest;
  for (const TextCardVersion& version : newest) {
    // Compared by id, since newest holds copies and addresses would not match.
    if (version.id == firstGenerated->id) return newest;
  }
  newest.removeFirst();
  newest.prepend(*firstGenerated);
  return newest;
}

TextCardVersion TextCardVersion::fromJson(const JsonObjectReader& r) {
  TextCardVersion v;
  v.id = r.get<QUuid>("id");
  v.text = r.get<QString>("text");
  v.createdAt = r.get<QDateTime>("createdAt");
  v.origin = r.get<Origin>("origin");
  v.summary = r.get<QString>("summary");
  v.modelID = r.getOptional<QString>("modelID");
  v.credits = r.getOptional<qint64>("credits");
  return v;
}

void TextCardVersion::toJson(JsonObjectWriter& w) const {
  w.put("id", id);
  w.put("text", text);
  w.put("createdAt", createdAt);
  w.put("origin", origin);
  w.put("summary", summary);
  w.putIfPresent("modelID", modelID);
  w.putIfPresent("credits", credits);
}

void TextCardVersion::hash(Hasher& h) const {
  h.addUuid(id);
  h.addString(text);
  h.addDate(createdAt);
  h.addString(toStoredText(origin));
  h.addString(summary);
  h.addOptional(modelID, [&](const QString& model) { h.addString(model); });
  h.addOptional(credits, [&](qint64 value) { h.addInt64(value); });
}

std::size_t qHash(const TextCardVersion& value, std::size_t seed) { return hashOf(value, seed); }

}  // namespace vorn
