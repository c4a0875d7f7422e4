/*
 * Derives what a project list entry needs from its local and remote details: a stable identity, a
 * thumbnail source with a version, and display texts. A local thumbnail takes precedence over a
 * remote one, and its version comes from the file's date and size, so a changed file gives a new
 * identity. The hash functions build on one another, from fingerprint and lease up to the whole
 * stub.
 */
#include "storage/ProjectStub.h"

#include "platform/PlatformText.h"
#include "storage/ProjectsLibrary.h"

#include <QHashFunctions>
#include <QLocale>

#include <bit>
#include <cstdint>

namespace vorn {

namespace {

// The date the list's thumbnail versions count from: 2001-01-01 00:00:00 UTC.
const QDateTime& stubReferenceDate() {
  static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
  return date;
}

// Feeds an optional as a presence marker followed by its value, so hashing agrees with equality.
template <typename T>
std::size_t hashStubOptional(std::size_t seed, const std::optional<T>& value) {
  seed = qHashMulti(seed, value.has_value() ? 1 : 0);
  return value ? qHashMulti(seed, *value) : seed;
}

}  // namespace

// The version is the exact bit pattern of the seconds since the reference date, then the size. One
// second after that date with 2048 bytes gives "4607182418800017408:2048"; with neither value
// known it is "0:-1".
QString ProjectThumbnailFingerprint::sourceVersion() const {
  const double seconds =
      modificationDate ? static_cast<double>(stubReferenceDate().msecsTo(*modificationDate)) / 1000.0 : 0.0;
  const auto bits = std::bit_cast<std::uint64_t>(seconds);
  return QString::number(bits) + QLatin1Char(':') + QString::number(fileSize.value_or(-1));
}

// No lease gives no name, while a lease whose device name is blank still gives the generic text,
// so a held project never shows an empty holder.
std::optional<QString> RemoteProjectSummary::leaseHolderName() const {
  if (!lease) return std::nullopt;
  const QString trimmed = lease->deviceName.trimmed();
  return trimmed.isEmpty() ? PlatformText::anotherComputer() : trimmed;
}

// The location key lets two copies of a bundle with the same project ID count as separate entries;
// an entry without a URL is identified by its project ID alone.
ProjectStub::LibraryID ProjectStub::LibraryID::make(const QUuid& projectID, const std::optional<QUrl>& url) {
  if (!url) return {projectID, std::nullopt};
  return {projectID, ProjectsLibrary::locationKey(*url)};
}

std::optional<ProjectThumbnailRequest> ProjectStub::thumbnailRequest() const {
  if (!thumbnailURL) return std::nullopt;
  // Without a fingerprint the version is a constant, so it stays the same when the file at that
  // URL changes.
  return ProjectThumbnailRequest{
      *thumbnailURL, thumbnailFingerprint ? thumbnailFingerprint->sourceVersion() : QStringLiteral("legacy")};
}

std::optional<QUrl> ProjectStub::remoteThumbnailURL() const {
  // Any entry with a local URL is excluded, even when it has no local thumbnail.
  if (url || !remote) return std::nullopt;
  return remote->thumbnailURL;
}

// The prefixes keep local and remote paths from being confused. Only the path of a remote URL
// counts, so a different query string leaves the identity as it was.
QString ProjectStub::thumbnailIdentity() const {
  if (const auto request = thumbnailRequest()) {
    return QStringLiteral("local:") + request->url.path(QUrl::FullyDecoded) + QLatin1Char(':') + request->sourceVersion;
  }
  if (const auto remoteURL = remoteThumbnailURL())
    return QStringLiteral("remote:") + remoteURL->path(QUrl::FullyDecoded);
  return QStringLiteral("none");
}

QString projectListDateText(const QDateTime& date) {
  // The conversion to local time comes first because it can move the date to a neighbouring day.
  // The month name follows the default locale, as in "MAR 07" for English.
  return QLocale().toString(date.toLocalTime(), QStringLiteral("MMM dd")).toUpper();
}

std::size_t qHash(const ProjectThumbnailFingerprint& fingerprint, std::size_t seed) {
  seed = hashStubOptional(seed, fingerprint.modificationDate);
  return hashStubOptional(seed, fingerprint.fileSize);
}

std::size_t qHash(const ProjectThumbnailRequest& request, std::size_t seed) {
  return qHashMulti(seed, request.url, request.sourceVersion);
}

std::size_t qHash(const ProjectLeaseHolder& lease, std::size_t seed) {
  return qHashMulti(seed, lease.deviceId, lease.deviceName, lease.expiresAt);
}

std::size_t qHash(const RemoteProjectSummary& summary, std::size_t seed) {
  seed = qHashMulti(seed, summary.projectID, summary.name, summary.bytesUsed);
  seed = hashStubOptional(seed, summary.headRevisionID);
  seed = qHashMulti(seed, summary.updatedAt);
  seed = hashStubOptional(seed, summary.thumbnailURL);
  seed = hashStubOptional(seed, summary.shortID);
  seed = hashStubOptional(seed, summary.resolution);
  // The tone is hashed as its integer, wrapped in an optional again so that an absent tone still
  // differs from the one numbered 0.
  seed = hashStubOptional(seed, summary.tone ? std::optional<int>(static_cast<int>(*summary.tone)) : std::nullopt);
  return hashStubOptional(seed, summary.lease);
}

std::size_t qHash(const ProjectStub::LibraryID& id, std::size_t seed) {
  seed = qHashMulti(seed, id.projectID);
  return hashStubOptional(seed, id.locationKey);
}

// Each step seeds the next. A field fed in here must also take part in equality, or equal stubs
// could hash differently and be missed in lookups.
std::size_t qHash(const ProjectStub& stub, std::size_t seed) {
  seed = qHashMulti(seed, stub.id, stub.libraryID, stub.name, stub.shortID, stub.lastOpened, stub.createdAt,
                    stub.modifiedAt, static_cast<int>(stub.tone), stub.resolution);
  seed = hashStubOptional(seed, stub.url);
  seed = hashStubOptional(seed, stub.thumbnailURL);
  seed = hashStubOptional(seed, stub.thumbnailFingerprint);
  seed = hashStubOptional(seed, stub.cloudLinkage);
  return hashStubOptional(seed, stub.remote);
}

}  // namespace vorn
