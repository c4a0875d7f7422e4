#pragma once

#include "backend/records/CloudProjectRecords.h"

#include <QString>

#include <optional>

namespace vorn {

// The editing mode follows the edit lease of a cloud project; edits, undo and redo need `editable`. Two read-only
// modes are equal only when their holders agree in device id, name and expiry, so a renewed lease notifies. A
// bundle linked to another account's cloud project is read-only too, with no holder: what the account signed in
// does to it would reach the owner's cloud at the owner's next open, so it makes a copy of its own instead.
struct EditingMode {
  // The device that holds the lease while read-only; none while editable.
  std::optional<LeaseHolder> holder;
  bool readOnly = false;
  // Read-only because the project is another account's cloud project, not because of a lease.
  bool anotherAccounts = false;
  // With `anotherAccounts`: a link that names no account, to a project the signed-in account's cloud neither holds
  // nor lets it have, so that whose it is is not known. Kept apart the same way, and said without naming an owner.
  bool ownerUnknown = false;
  // With `ownerUnknown`: the cloud gave no answer for the project (offline, or not in time) before any list of the
  // account's had come, so that whether it is the account's own is not known yet either.
  bool ownerUnanswered = false;

  static EditingMode editable() { return {}; }
  static EditingMode readOnlyHeldBy(const LeaseHolder& holder) { return {holder, true}; }
  // A holder known only by its name (pictures and tests that need no lease).
  static EditingMode readOnlyHeldBy(const QString& deviceName) { return {LeaseHolder{{}, deviceName, {}}, true}; }
  static EditingMode readOnlyForAnotherAccount() { return {std::nullopt, true, true}; }
  static EditingMode readOnlyForUnknownOwner() { return {std::nullopt, true, true, true}; }
  static EditingMode readOnlyUntilTheCloudAnswers() { return {std::nullopt, true, true, true, true}; }
  friend bool operator==(const EditingMode&, const EditingMode&) = default;
};

}  // namespace vorn
