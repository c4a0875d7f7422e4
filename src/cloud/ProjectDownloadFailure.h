#pragma once

#include <QString>
#include <QUrl>

#include <exception>
#include <optional>

namespace vorn {

// Why downloading a cloud project failed, or why the puller could not bring a head's assets; the project list
// remembers the last one per project and words each kind itself. Thrown as it is by the asset fetcher and the
// downloader; `mapping` turns anything else they catch into one.
struct ProjectDownloadFailure {
  enum class Kind {
    insufficientDiskSpace,
    assetUnavailable,
    corruptAsset,
    unsafeManifestPath,
    bundleBusy,
    documentUnreadable,
    transport,
    noCloudCopy,
    notFound,
    cancelled
  };

  Kind kind = Kind::transport;
  qint64 neededBytes = 0;     // insufficientDiskSpace
  qint64 availableBytes = 0;  // insufficientDiskSpace
  // The asset's sha256 (assetUnavailable, corruptAsset), the manifest path, or the error's description.
  QString text;
  QUrl bundleURL;                         // bundleBusy
  std::optional<int> newerSchemaVersion;  // documentUnreadable

  static ProjectDownloadFailure of(Kind kind) {
    ProjectDownloadFailure failure;
    failure.kind = kind;
    return failure;
  }

  static ProjectDownloadFailure insufficientDiskSpace(qint64 needed, qint64 available);
  static ProjectDownloadFailure assetUnavailable(QString sha256);
  static ProjectDownloadFailure corruptAsset(QString sha256);
  static ProjectDownloadFailure unsafeManifestPath(QString path);
  static ProjectDownloadFailure bundleBusy(QUrl bundleURL);
  static ProjectDownloadFailure documentUnreadable(std::optional<int> newerSchemaVersion);
  static ProjectDownloadFailure transport(QString description);

  // A failure stays as it is; a cancellation (OperationCancelled) is `cancelled`; a projects API failure (as
  // caught, or as ProjectsAPIError::mapping makes it) that says the project is gone is `notFound`, one that says it
  // has no head `noCloudCopy`; anything else is `transport` with the caught error's own description.
  static ProjectDownloadFailure mapping(const std::exception_ptr& error);
  // The failure as a developer reads it in a log line: the kind and its payload. Not for people: the project list
  // has its own sentences.
  QString description() const;

  friend bool operator==(const ProjectDownloadFailure&, const ProjectDownloadFailure&) = default;
};

}  // namespace vorn
