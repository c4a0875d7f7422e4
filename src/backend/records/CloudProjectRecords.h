#pragma once

#include "model/JsonCoding.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace vorn {

// The records of the cloud-projects endpoints under "/v1/projects": the listing, the edit lease, creation, the
// two-phase push (prepare, then finalise), the head revision and the asset download links. Answers are decoded by
// the back-end decoder (strict; dates by its rule, UUIDs in either letter case, absolute URLs). Bodies write every
// UUID in lower case, as the paths do, and write an optional revision UUID as null rather than leaving it out.

// The computer that holds a cloud project's edit lease: the answer of acquiring it, project events, and the editor's
// lease dialog and read-only banner.
struct LeaseHolder {
  QString deviceId;
  // May be empty or padded with blanks.
  QString deviceName;
  // When the holder's lease runs out unless it renews it.
  QDateTime expiresAt;

  static LeaseHolder fromJson(const JsonObjectReader& reader);
  friend bool operator==(const LeaseHolder&, const LeaseHolder&) = default;
  friend size_t qHash(const LeaseHolder& holder, size_t seed = 0) {
    return qHashMulti(seed, holder.deviceId, holder.deviceName, holder.expiresAt);
  }
};

// One asset file of a revision's manifest; the sync engine builds these from the bundle and the head carries them.
struct ManifestEntry {
  // Relative to the project bundle.
  QString path;
  // Lower-case hexadecimal SHA-256 of the file.
  QString sha256;
  qint64 size = 0;

  static ManifestEntry fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
  friend bool operator==(const ManifestEntry&, const ManifestEntry&) = default;
};

// One row of the account's cloud project list; the project list merges these with the local bundles and drops the
// deleted ones.
struct CloudProjectDTO {
  QUuid id;
  QString name;
  qint64 bytesUsed = 0;
  std::optional<QUuid> headRevisionId{};
  QDateTime updatedAt{};
  // Set on a tombstone.
  std::optional<QDateTime> deletedAt{};
  std::optional<QUrl> thumbnailUrl{};
  std::optional<QString> shortId{};
  // "<width>x<height>", as the editor uploaded it.
  std::optional<QString> resolution{};
  std::optional<QString> tone{};
  std::optional<QString> leaseDeviceId{};
  std::optional<QString> leaseDeviceName{};
  std::optional<QDateTime> leaseExpiresAt{};

  // A reserved cloud copy whose first upload never finished.
  bool hasNoHeadRevision() const { return !headRevisionId.has_value(); }

  static CloudProjectDTO fromJson(const JsonObjectReader& reader);
  friend bool operator==(const CloudProjectDTO&, const CloudProjectDTO&) = default;
};

// GET "/v1/projects"; one project that does not decode fails the list.
struct ListProjectsResponse {
  QList<CloudProjectDTO> projects;

  static ListProjectsResponse fromJson(const JsonObjectReader& reader);
};

// POST "/v1/projects"; the client chooses the identifier.
struct CreateProjectRequestBody {
  QUuid id;
  QString name;
  // The size the client expects the project to occupy.
  qint64 declaredBytes = 0;

  void toJson(JsonObjectWriter& writer) const;
};

struct CreateProjectResponse {
  QUuid id;

  static CreateProjectResponse fromJson(const JsonObjectReader& reader);
};

// Tells the server that an asset with this hash is already uploaded as a file it can copy.
struct CopyHintBody {
  QString sha256;
  QUuid fileId;

  void toJson(JsonObjectWriter& writer) const;
};

// POST "/v1/projects/<project>/push/prepare": the first phase of a push. "parentRevisionId" is null on a first
// push; "copyHints" is left out when there are none.
struct PreparePushRequestBody {
  // Every file of the project: too long to encode on the main thread.
  static constexpr bool kEncodedInBackground = true;

  std::optional<QUuid> parentRevisionId;
  QList<ManifestEntry> manifest;
  QList<CopyHintBody> copyHints;

  void toJson(JsonObjectWriter& writer) const;
};

// An asset the server lacks after prepare: its upload link, or `copied` when a copy hint satisfied it.
struct PrepareMissingDTO {
  QString sha256;
  std::optional<QUrl> uploadUrl;
  bool copied = false;

  static PrepareMissingDTO fromJson(const JsonObjectReader& reader);
  friend bool operator==(const PrepareMissingDTO&, const PrepareMissingDTO&) = default;
};

struct PreparePushResponse {
  QList<PrepareMissingDTO> missing;
  // When the upload links stop working.
  QDateTime expiresAt;

  static PreparePushResponse fromJson(const JsonObjectReader& reader);
};

// PUT "/v1/projects/<project>/revisions/<revision>": the second phase, which makes the revision the head.
struct FinalizeRevisionRequestBody {
  // Every file of the project and its document: too long to encode on the main thread.
  static constexpr bool kEncodedInBackground = true;

  std::optional<QUuid> parentRevisionId;
  QList<ManifestEntry> manifest;
  // The project document, gzip-compressed, then standard Base64 without line breaks.
  QString documentGzipBase64;
  QString deviceName;

  void toJson(JsonObjectWriter& writer) const;
};

struct FinalizeRevisionResponse {
  QUuid headRevisionId;

  static FinalizeRevisionResponse fromJson(const JsonObjectReader& reader);
};

// GET "/v1/projects/<project>/revisions/head": what download, pull and conflict recovery start from.
struct HeadRevisionDTO {
  QUuid revisionId;
  std::optional<QUuid> parentRevisionId;
  QList<ManifestEntry> manifest;
  QString documentGzipBase64;

  static HeadRevisionDTO fromJson(const JsonObjectReader& reader);
};

// POST "/v1/projects/<project>/assets/download-urls".
struct AssetDownloadUrlsRequestBody {
  QStringList sha256s;

  void toJson(JsonObjectWriter& writer) const;
};

// A presigned GET link for each asset hash.
struct AssetDownloadUrlsResponse {
  QMap<QString, QUrl> urls;

  static AssetDownloadUrlsResponse fromJson(const JsonObjectReader& reader);
};

// POST "/v1/projects/<project>/lease": acquire or renew the edit lease; `force` takes it from another device.
struct AcquireLeaseRequestBody {
  QString deviceId;
  QString deviceName;
  bool force = false;

  void toJson(JsonObjectWriter& writer) const;
};

// DELETE "/v1/projects/<project>/lease", a DELETE with this body.
struct ReleaseLeaseRequestBody {
  QString deviceId;

  void toJson(JsonObjectWriter& writer) const;
};

}  // namespace vorn
