/*
 * Decodes the set-up secret and the recovery codes, and encodes the proofs for confirming and
 * disabling.
 */
#include "backend/records/SecondFactorRecords.h"

namespace vorn {

MFATOTPSetupResponse MFATOTPSetupResponse::fromJson(const JsonObjectReader& reader) {
  // Filled by position: the struct must keep the URI before the secret, as both are strings.
  return {reader.get<QString>("provisioningUri"), reader.get<QString>("secretBase32")};
}

void MFAConfirmBody::toJson(JsonObjectWriter& writer) const { writer.put("code", code); }

MFARecoveryCodesResponse MFARecoveryCodesResponse::fromJson(const JsonObjectReader& reader) {
  return {reader.getList<QString>("recoveryCodes")};
}

void MFADisableBody::toJson(JsonObjectWriter& writer) const {
  writer.putIfPresent("code", code);
  writer.putIfPresent("recoveryCode", recoveryCode);
  writer.putIfPresent("password", password);
}

}  // namespace vorn
