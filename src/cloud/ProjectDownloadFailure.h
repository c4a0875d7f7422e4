#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace vorn {

// Why downloading a cloud project failed; the project list remembers the last one per project.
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

  friend bool operator==(const ProjectDownloadFailure&, const ProjectDownloadFailure&) = default;
};

}  // namespace vorn
