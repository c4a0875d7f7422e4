/*
 * Turns a bundle's listing, its cloud link and its digest cache entries into JSON members and
 * back. Bytes read from disk go through the metadata coder and then `fromJson`, which calls the
 * nested types' own readers; writing runs the same path in reverse. The member names in each
 * `fromJson` and `toJson` pair are the stored format, so a name must change in both or old values
 * stop being found.
 */
#include "storage/ProjectListingMetadata.h"

#include "storage/BundleFiles.h"
#include "storage/DocumentCoders.h"

#include <QHash>

namespace vorn {

// What is read with `getOptional` here is written with `putIfPresent` below, so a link that has no
// base revision yet comes back without one.
CloudLinkage CloudLinkage::fromJson(const JsonObjectReader& reader) {
  CloudLinkage linkage;
  linkage.projectID = reader.get<QUuid>("projectID");
  linkage.baseRevisionID = reader.getOptional<QUuid>("baseRevisionID");
  linkage.lastPushedModifiedAt = reader.getOptional<QDateTime>("lastPushedModifiedAt");
  linkage.accountID = reader.getOptional<QString>("accountID");
  return linkage;
}

void CloudLinkage::toJson(JsonObjectWriter& writer) const {
  writer.put("projectID", projectID);
  writer.putIfPresent("baseRevisionID", baseRevisionID);
  writer.putIfPresent("lastPushedModifiedAt", lastPushedModifiedAt);
  writer.putIfPresent("accountID", accountID);
}

// An absent member hashes like a null UUID, 0 or an empty string, and the push time counts in
// whole seconds: 10.2 s and 10.9 s hash alike. Such overlaps only cause collisions, which the
// equality comparison settles.
std::size_t qHash(const CloudLinkage& linkage, std::size_t seed) {
  return qHashMulti(seed, linkage.projectID, linkage.baseRevisionID.value_or(QUuid()),
                    linkage.lastPushedModifiedAt ? linkage.lastPushedModifiedAt->toSecsSinceEpoch() : 0,
                    linkage.accountID.value_or(QString()));
}

ShaCacheEntry ShaCacheEntry::fromJson(const JsonObjectReader& reader) {
  ShaCacheEntry entry;
  entry.sha256 = reader.get<QString>("sha256");
  entry.size = reader.get<qint64>("size");
  entry.mtime = reader.get<double>("mtime");
  return entry;
}

void ShaCacheEntry::toJson(JsonObjectWriter& writer) const {
  writer.put("sha256", sha256);
  writer.put("size", size);
  writer.put("mtime", mtime);
}

ProjectListingMetadata ProjectListingMetadata::fromJson(const JsonObjectReader& reader) {
  ProjectListingMetadata listing;
  listing.id = reader.get<QUuid>("id");
  listing.name = reader.get<QString>("name");
  listing.shortID = reader.get<QString>("shortID");
  listing.createdAt = reader.get<QDateTime>("createdAt");
  listing.modifiedAt = reader.get<QDateTime>("modifiedAt");
  listing.tone = reader.get<Project::ProjectTone>("tone");
  listing.resolution = reader.get<ProjectResolution>("resolution");
  listing.cloud = reader.getOptional<CloudLinkage>("cloud");
  listing.shaCache = reader.getOptional<QMap<QString, ShaCacheEntry>>("shaCache");
  return listing;
}

void ProjectListingMetadata::toJson(JsonObjectWriter& writer) const {
  writer.put("id", id);
  writer.put("name", name);
  writer.put("shortID", shortID);
  writer.put("createdAt", createdAt);
  writer.put("modifiedAt", modifiedAt);
  writer.put("tone", tone);
  writer.put("resolution", resolution);
  writer.putIfPresent("cloud", cloud);
  writer.putIfPresent("shaCache", shaCache);
}

QByteArray ProjectListingMetadata::encode(const ProjectListingMetadata& listing) {
  return DocumentCoders::metadataEncoder(encodeJson(listing));
}

ProjectListingMetadata ProjectListingMetadata::decode(const QByteArray& bytes) {
  return decodeJson<ProjectListingMetadata>(DocumentCoders::metadataDecoder(bytes));
}

std::optional<ProjectListingMetadata> ProjectListingMetadata::readIfValid(const QString& path) {
  // The size limit applies before any decoding, and every outcome but a completed read gives
  // nothing.
  const BundleFiles::ReadFile read = BundleFiles::readFile(path, BundleFiles::kMaxListingBytes);
  if (read.outcome != BundleFiles::FileRead::read) return std::nullopt;
  try {
    // Malformed JSON or a wrong member surfaces as an exception; it is turned into the same empty
    // result as a missing file, so callers cannot tell the two apart.
    return decode(read.bytes);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace vorn
