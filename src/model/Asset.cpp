/*
 * Turns an asset record into project JSON and back, and feeds it to a hash. fromJson and toJson
 * pair the same member names, so a key renamed in one must be renamed in the other or saved
 * projects lose that member. hash covers the same fields as the defaulted equality in the header,
 * and a field added to the record has to be added in all three methods.
 */
#include "model/Asset.h"

#include "model/ModelUrlCoding.h"
#include "platform/Logging.h"

namespace vorn {

namespace {

// A size below 0 measures nothing: it reads as not measured, as for an asset not yet probed, so the views,
// the export sizes and the card layout fall back as they do then rather than work from a negative size.
std::optional<qint64> readSize(const JsonObjectReader& reader, const char* key) {
  const std::optional<qint64> size = reader.getOptional<qint64>(key);
  // Zero is kept, and so is an absent size. A stored width of -1 becomes no width, and the rest of
  // the asset still loads.
  if (!size || *size >= 0) return size;
  qCWarning(logPersistence, "Project reader dropped the negative %s of an asset", key);
  return std::nullopt;
}

}  // namespace

std::optional<Asset::AssetType> JsonEnumTraits<Asset::AssetType>::fromText(QStringView text) {
  using T = Asset::AssetType;
  // Matching against toText keeps the spellings in one place. The match is exact, so "Video" gives
  // nothing. A new type must join this list or its own saved text will not be read back.
  for (T type : {T::video, T::image, T::audio}) {
    if (text == toText(type)) return type;
  }
  return std::nullopt;
}

QString JsonEnumTraits<Asset::AssetType>::toText(Asset::AssetType type) {
  switch (type) {
    case Asset::AssetType::video:
      return QStringLiteral("video");
    case Asset::AssetType::image:
      return QStringLiteral("image");
    case Asset::AssetType::audio:
      return QStringLiteral("audio");
  }
  // Reached only when the value is none of the enumerators, such as one cast from an integer.
  return QStringLiteral("video");
}

QList<QUrl> Asset::fileURLs() const {
  QList<QUrl> urls;
  if (url) urls.append(*url);
  if (thumbnailURL) urls.append(*thumbnailURL);
  return urls;
}

Asset Asset::fromJson(const JsonObjectReader& reader) {
  Asset asset;
  asset.id = reader.get<QUuid>("id");
  asset.type = reader.get<AssetType>("type");
  asset.name = reader.get<QString>("name");
  asset.url = readOptionalUrl(reader, "url");
  asset.thumbnailURL = readOptionalUrl(reader, "thumbnailURL");
  asset.duration = reader.getOptional<double>("duration");
  asset.width = readSize(reader, "width");
  asset.height = readSize(reader, "height");
  asset.createdAt = reader.get<QDateTime>("createdAt");
  asset.dateModified = reader.getOptional<QDateTime>("dateModified");
  asset.fileSize = readSize(reader, "fileSize");
  // A project without "metadata" or "tagIDs" loads with empty ones. toJson writes both even when
  // empty, so the next save adds them.
  asset.metadata = reader.getOr<QMap<QString, QString>>("metadata", {});
  asset.tagIDs = reader.getOr<QList<QUuid>>("tagIDs", {});
  return asset;
}

void Asset::toJson(JsonObjectWriter& writer) const {
  writer.put("id", id);
  writer.put("type", type);
  writer.put("name", name);
  putUrlIfPresent(writer, "url", url);
  putUrlIfPresent(writer, "thumbnailURL", thumbnailURL);
  writer.putIfPresent("duration", duration);
  writer.putIfPresent("width", width);
  writer.putIfPresent("height", height);
  writer.put("createdAt", createdAt);
  writer.putIfPresent("dateModified", dateModified);
  writer.putIfPresent("fileSize", fileSize);
  writer.put("metadata", metadata);
  writer.put("tagIDs", tagIDs);
}

void Asset::hash(Hasher& hasher) const {
  auto integer = [&](const std::optional<qint64>& value) {
    hasher.addOptional(value, [&](qint64 v) { hasher.addInt64(v); });
  };
  auto location = [&](const std::optional<QUrl>& value) {
    hasher.addOptional(value, [&](const QUrl& v) { hasher.addString(v.toString(QUrl::FullyEncoded)); });
  };
  hasher.addUuid(id);
  // Hashing the text rather than the number means that reordering the enumerators leaves this
  // input unchanged.
  hasher.addString(JsonEnumTraits<AssetType>::toText(type));
  hasher.addString(name);
  location(url);
  location(thumbnailURL);
  hasher.addOptional(duration, [&](double v) { hasher.addDouble(v); });
  integer(width);
  integer(height);
  hasher.addDate(createdAt);
  hasher.addOptional(dateModified, [&](const QDateTime& v) { hasher.addDate(v); });
  integer(fileSize);
  // QMap iterates in key order, so equal maps feed the same sequence whatever their JSON order was.
  hasher.addCount(metadata.size());
  for (auto it = metadata.begin(); it != metadata.end(); ++it) {
    hasher.addString(it.key());
    hasher.addString(it.value());
  }
  // Tags are fed in list order, in line with equality: the same tags in another order make a
  // different asset.
  hasher.addCount(tagIDs.size());
  for (const QUuid& tagID : tagIDs) hasher.addUuid(tagID);
}

std::size_t qHash(const Asset& asset, std::size_t seed) {
  Hasher hasher(seed);
  asset.hash(hasher);
  return hasher.finalize();
}

// Only the id counts, so renaming or retagging an asset leaves its key, and with it the place
// where runs are cut, unchanged. The fixed seed makes repeated calls agree.
std::size_t jsonRunKey(const Asset& asset) {
  constexpr std::size_t kSeed = 0x5BD1E9955BD1E995u;
  return qHash(asset.id, kSeed);
}

}  // namespace vorn
