#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace vorn {

// One row of the account's cloud project list as the server sends it; the project list merges these with
// the local bundles. Only the fields the list reads so far.
struct CloudProjectDTO {
  QUuid id;
  QString name;
  qint64 bytesUsed = 0;
  std::optional<QUuid> headRevisionId;
  QDateTime updatedAt;
  std::optional<QDateTime> deletedAt;
  std::optional<QUrl> thumbnailUrl;
  std::optional<QString> shortId;
  // "<width>x<height>", as the editor uploaded it.
  std::optional<QString> resolution;
  std::optional<QString> tone;
  std::optional<QString> leaseDeviceId;
  std::optional<QString> leaseDeviceName;
  std::optional<QDateTime> leaseExpiresAt;

  // A reserved cloud copy whose first upload never finished.
  bool hasNoHeadRevision() const { return !headRevisionId.has_value(); }

  friend bool operator==(const CloudProjectDTO&, const CloudProjectDTO&) = default;
};

}  // namespace vorn
