#pragma once

#include "model/Project.h"
#include "model/ProjectResolution.h"
#include "storage/CloudLinkage.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace vorn {

// The modification date and size of a project's thumbnail file, so the list notices a new thumbnail.
struct ProjectThumbnailFingerprint {
  std::optional<QDateTime> modificationDate;
  std::optional<qint64> fileSize;

  // Changes with any change of the date, however small: the raw bits of the seconds since 2001-01-01 UTC
  // as a double, then ":" and the size (-1 when unknown).
  QString sourceVersion() const;

  friend bool operator==(const ProjectThumbnailFingerprint&, const ProjectThumbnailFingerprint&) = default;
};

// The local thumbnail file of a stub and the version the image cache keys its decoded copy by.
struct ProjectThumbnailRequest {
  QUrl url;
  QString sourceVersion;

  friend bool operator==(const ProjectThumbnailRequest&, const ProjectThumbnailRequest&) = default;
};

// The device holding a cloud project's edit lease, as the project list keeps it.
struct ProjectLeaseHolder {
  QString deviceId;
  QString deviceName;
  QDateTime expiresAt;

  friend bool operator==(const ProjectLeaseHolder&, const ProjectLeaseHolder&) = default;
};

// The cloud's view of a project, built by the project list from the account's cloud project rows.
struct RemoteProjectSummary {
  QUuid projectID;
  QString name;
  qint64 bytesUsed = 0;
  std::optional<QUuid> headRevisionID;
  QDateTime updatedAt;
  std::optional<QUrl> thumbnailURL;
  std::optional<QString> shortID;
  std::optional<ProjectResolution> resolution;
  std::optional<Project::ProjectTone> tone;
  std::optional<ProjectLeaseHolder> lease;

  // The lease holder's device name trimmed, "another computer" when blank; nothing without a lease.
  std::optional<QString> leaseHolderName() const;

  friend bool operator==(const RemoteProjectSummary&, const RemoteProjectSummary&) = default;
};

// A project as the project list knows it, built from a bundle's listing without decoding the document.
// Equality and hashing cover every field, so a refreshed fingerprint or cloud summary makes two stubs of the
// same project unequal; code that means the same project compares `id` or `libraryID`.
struct ProjectStub {
  struct LibraryID {
    QUuid projectID;
    // For a local project, the location key of its bundle.
    std::optional<QString> locationKey;

    // The key is the bundle's canonical path (symbolic links resolved); absent without a URL.
    static LibraryID make(const QUuid& projectID, const std::optional<QUrl>& url);

    friend bool operator==(const LibraryID&, const LibraryID&) = default;
  };

  QUuid id;
  LibraryID libraryID;
  QString name;
  QString shortID;
  QString lastOpened;
  QDateTime createdAt;
  QDateTime modifiedAt;
  Project::ProjectTone tone = Project::ProjectTone::vorn;
  ProjectResolution resolution;
  std::optional<QUrl> url;
  std::optional<QUrl> thumbnailURL;
  std::optional<ProjectThumbnailFingerprint> thumbnailFingerprint;
  std::optional<CloudLinkage> cloudLinkage;
  // The cloud's summary when the account holds a cloud copy of this project.
  std::optional<RemoteProjectSummary> remote;

  bool isDownloaded() const { return url.has_value(); }
  // The local thumbnail file with its version; "legacy" when the file was listed without a fingerprint.
  std::optional<ProjectThumbnailRequest> thumbnailRequest() const;
  // Only a project without a local bundle loads its thumbnail from the cloud.
  std::optional<QUrl> remoteThumbnailURL() const;
  // Changes exactly when the card's thumbnail has to load again: "local:<path>:<version>", "remote:<path>"
  // (host and query left out, so a fresh signature keeps it) or "none".
  QString thumbnailIdentity() const;

  friend bool operator==(const ProjectStub&, const ProjectStub&) = default;
};

// "MMM dd" of a date in local time, upper-cased: the date text of list entries.
QString projectListDateText(const QDateTime& date);

std::size_t qHash(const ProjectThumbnailFingerprint& fingerprint, std::size_t seed = 0);
std::size_t qHash(const ProjectThumbnailRequest& request, std::size_t seed = 0);
std::size_t qHash(const ProjectLeaseHolder& lease, std::size_t seed = 0);
std::size_t qHash(const RemoteProjectSummary& summary, std::size_t seed = 0);
std::size_t qHash(const ProjectStub::LibraryID& id, std::size_t seed = 0);
std::size_t qHash(const ProjectStub& stub, std::size_t seed = 0);

}  // namespace vorn
