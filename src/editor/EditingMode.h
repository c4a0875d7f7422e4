#pragma once

#include "backend/records/CloudProjectRecords.h"

#include <QString>

#include <optional>

namespace vorn {

// The editing mode follows the edit lease of a cloud project; edits, undo and redo need `editable`. Two read-only
// modes are equal only when their holders agree in device id, name and expiry, so a renewed lease notifies.
struct EditingMode {
  // The device that holds the lease while read-only; none while editable.
  std::optional<LeaseHolder> holder;
  bool readOnly = false;

  static EditingMode editable() { return {}; }
  static EditingMode readOnlyHeldBy(const LeaseHolder& holder) { return {holder, true}; }
  // A holder known only by its name (pictures and tests that need no lease).
  static EditingMode readOnlyHeldBy(const QString& deviceName) { return {LeaseHolder{{}, deviceName, {}}, true}; }
  friend bool operator==(const EditingMode&, const EditingMode&) = default;
};

}  // namespace vorn
