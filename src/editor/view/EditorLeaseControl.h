#pragma once

#include "backend/records/CloudProjectRecords.h"

#include <QFuture>
#include <QObject>

#include <optional>

namespace vorn {

// The edit lease of one open cloud project as the editor view drives it: the collision found when the
// project opened, and the forced acquisitions behind "Take Back Editing" and "Take Over". The cloud
// subsystem implements it per editor; a local project has none. Main thread; the futures finish on it.
class EditorLeaseControl : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // Another device held the lease when the project opened; none once resolved.
  virtual std::optional<LeaseHolder> pendingCollision() const = 0;
  // Clears the collision and leaves the project read-only, held by that device.
  virtual void openReadOnlyFromCollision() = 0;
  // Acquire by force; the editor state follows the outcome (editable, or read-only with the new holder).
  virtual QFuture<void> takeBackEditLease() = 0;
  virtual QFuture<void> takeOverEditLease() = 0;

 Q_SIGNALS:
  void pendingCollisionChanged();
};

}  // namespace vorn
