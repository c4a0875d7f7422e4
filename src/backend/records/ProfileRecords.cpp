/*
 * Encodes the account changes. The name is written unconditionally, consents and proofs only when
 * present; the optional keeps an unset consent apart from one set to false.
 */
#include "backend/records/ProfileRecords.h"

namespace vorn {

void UpdateProfileBody::toJson(JsonObjectWriter& writer) const { writer.put("displayName", displayName); }

void NotificationConsentBody::toJson(JsonObjectWriter& writer) const {
  writer.putIfPresent("transactional", transactional);
  writer.putIfPresent("marketing", marketing);
}

void DeleteAccountBody::toJson(JsonObjectWriter& writer) const {
  writer.putIfPresent("password", password);
  writer.putIfPresent("mfaCode", mfaCode);
}

}  // namespace vorn
