/*
 * Turns the back end's pack description and the archive's manifest from JSON into plain records,
 * and builds the errors of the install steps. Decoding is nested: an outer record asks the reader
 * for its inner records by type. An error is made only through its named factories, which fill in
 * the details of one kind and then compose the log text once.
 */
#include "library/service/assetpacks/AssetPackRecords.h"

namespace vorn {

DefaultAssetPackResponse::Zip DefaultAssetPackResponse::Zip::fromJson(const JsonObjectReader& reader) {
  Zip zip;
  zip.downloadUrl = reader.get<QString>("downloadUrl");
  zip.sizeBytes = reader.get<qint64>("sizeBytes");
  zip.sha256 = reader.get<QString>("sha256");
  return zip;
}

DefaultAssetPackResponse DefaultAssetPackResponse::fromJson(const JsonObjectReader& reader) {
  DefaultAssetPackResponse response;
  response.id = reader.get<QString>("id");
  response.slug = reader.get<QString>("slug");
  response.name = reader.get<QString>("name");
  response.description = reader.get<QString>("description");
  response.version = reader.get<qint64>("version");
  response.zip = reader.get<Zip>("zip");
  return response;
}

AssetPackManifest::Pack AssetPackManifest::Pack::fromJson(const JsonObjectReader& reader) {
  Pack pack;
  pack.slug = reader.get<QString>("slug");
  pack.name = reader.get<QString>("name");
  pack.description = reader.get<QString>("description");
  pack.version = reader.get<qint64>("version");
  return pack;
}

// No member is required here, so an object that names none of the three still decodes, to a record
// of empty optionals.
AssetPackManifest::Metadata AssetPackManifest::Metadata::fromJson(const JsonObjectReader& reader) {
  Metadata metadata;
  metadata.durationSec = reader.getOptional<double>("durationSec");
  metadata.width = reader.getOptional<qint64>("width");
  metadata.height = reader.getOptional<qint64>("height");
  return metadata;
}

AssetPackManifest::Asset AssetPackManifest::Asset::fromJson(const JsonObjectReader& reader) {
  Asset asset;
  asset.id = reader.get<QString>("id");
  asset.name = reader.get<QString>("name");
  asset.type = reader.get<QString>("type");
  asset.category = reader.getOptional<QString>("category");
  asset.file = reader.get<QString>("file");
  asset.mime = reader.get<QString>("mime");
  asset.sizeBytes = reader.get<qint64>("sizeBytes");
  // Optional as a whole, apart from the optional members inside it: an asset may come without any
  // metadata object.
  asset.metadata = reader.getOptional<Metadata>("metadata");
  asset.sha256 = reader.get<QString>("sha256");
  return asset;
}

AssetPackManifest AssetPackManifest::fromJson(const JsonObjectReader& reader) {
  AssetPackManifest manifest;
  manifest.pack = reader.get<Pack>("pack");
  manifest.assets = reader.get<QList<Asset>>("assets");
  return manifest;
}

// Works in two steps, text to JSON value and then value to record, so malformed text and a missing
// member both end in an exception here.
AssetPackManifest AssetPackManifest::decode(const QByteArray& json) {
  return decodeJson<AssetPackManifest>(parseJsonValueText(json));
}

// Leaves the text empty. A factory must call describe() after setting its details, or what()
// returns an empty string.
AssetPackError::AssetPackError(Kind kind) : m_kind(kind) {}

// Composes the text ahead of time because what() is noexcept and returns a pointer, which needs a
// string that lives as long as the error.
void AssetPackError::describe() {
  switch (m_kind) {
    case Kind::sha256Mismatch:
      // Both values go in with one arg() call, so a percent sign inside the first is not taken for
      // the place of the second.
      m_what = QStringLiteral("The archive's SHA-256 digest %1 does not match the expected %2")
                   .arg(m_actual, m_expected)
                   .toStdString();
      break;
    case Kind::extractionFailed:
      // The message goes in last, so markers such as %1 inside it stay as they are. Status 5 with
      // "bad header" gives "Extraction failed with status 5: bad header".
      m_what = QStringLiteral("Extraction failed with status %1: %2").arg(m_status).arg(m_message).toStdString();
      break;
    case Kind::downloadFailed:
      m_what = QStringLiteral("The archive download answered HTTP %1").arg(m_status).toStdString();
      break;
    case Kind::manifestMissing:
      m_what = "The archive holds no manifest.json";
      break;
    case Kind::noSupportedAssets:
      m_what = "The pack holds no supported assets";
      break;
    case Kind::packNotAvailable:
      m_what = "No asset pack is offered";
      break;
  }
}

// Takes the expected digest first, while the text names the actual one first; swapped arguments
// would still compile.
AssetPackError AssetPackError::sha256Mismatch(QString expected, QString actual) {
  AssetPackError error(Kind::sha256Mismatch);
  error.m_expected = std::move(expected);
  error.m_actual = std::move(actual);
  error.describe();
  return error;
}

AssetPackError AssetPackError::extractionFailed(std::int32_t status, QString message) {
  AssetPackError error(Kind::extractionFailed);
  error.m_status = status;
  error.m_message = std::move(message);
  error.describe();
  return error;
}

AssetPackError AssetPackError::downloadFailed(int status) {
  AssetPackError error(Kind::downloadFailed);
  error.m_status = status;
  error.describe();
  return error;
}

// Like the two factories after it, this sets no details, so two such errors compare equal whenever
// their kinds do.
AssetPackError AssetPackError::manifestMissing() {
  AssetPackError error(Kind::manifestMissing);
  error.describe();
  return error;
}

AssetPackError AssetPackError::noSupportedAssets() {
  AssetPackError error(Kind::noSupportedAssets);
  error.describe();
  return error;
}

AssetPackError AssetPackError::packNotAvailable() {
  AssetPackError error(Kind::packNotAvailable);
  error.describe();
  return error;
}

}  // namespace vorn
