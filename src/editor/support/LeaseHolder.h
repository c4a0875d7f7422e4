#pragma once

#include <QDateTime>
#include <QString>

namespace vorn {

// The computer that holds a cloud project's edit lease, as the lease service reports it. The lease dialog and the
// read-only banner name it.
struct LeaseHolder {
  QString deviceId;
  // May be empty or padded with blanks.
  QString deviceName;
  // When the holder's lease runs out unless it renews it.
  QDateTime expiresAt;

  friend bool operator==(const LeaseHolder&, const LeaseHolder&) = default;
};

}  // namespace vorn
