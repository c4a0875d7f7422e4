#pragma once

#include <QHash>
#include <QUuid>

#include <optional>

namespace vorn {

// The cloud state of one project entry, derived by the project list and drawn by its cards and rows.
struct ProjectCloudBadge {
  enum class Kind {
    syncing,
    downloading,
    local,
    synced,
    offlinePending,
    overQuota,
    failed,
    notDownloaded,
    downloadFailed
  };

  Kind kind = Kind::local;
  // The transfer's fraction for syncing and downloading; 0 otherwise.
  double progress = 0;

  static ProjectCloudBadge of(Kind kind, double progress = 0) { return {kind, progress}; }

  friend bool operator==(const ProjectCloudBadge&, const ProjectCloudBadge&) = default;
};

// The account-wide values one badge needs, gathered from the cloud projects service.
struct CloudBadgeInputs {
  qint64 accountBytesUsed = 0;
  // Absent when the server gave no limit; 0 or less when the plan has no cloud storage.
  std::optional<qint64> storageLimitBytes;
  QHash<QUuid, double> moveProgress;
  // The running download of the stub's project, if any.
  QHash<QUuid, double> downloadProgress;
};

}  // namespace vorn
