#pragma once

#include "model/JsonCoding.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vorn {

// The records of the account's authenticator-app second factor: starting and confirming its setup, the recovery
// codes, turning it off. The secrets and codes are values of the running exchange, never built in.

// The answer of starting the setup: the same new secret for an authenticator app and for typing by hand.
struct MFATOTPSetupResponse {
  QString provisioningUri;
  QString secretBase32;

  static MFATOTPSetupResponse fromJson(const JsonObjectReader& reader);
  friend bool operator==(const MFATOTPSetupResponse&, const MFATOTPSetupResponse&) = default;
};

// Confirms the setup with the first code the app shows.
struct MFAConfirmBody {
  QString code;
  void toJson(JsonObjectWriter& writer) const;
};

// The answer of the confirmation and of the regeneration, in the order the back end sent them.
struct MFARecoveryCodesResponse {
  QStringList recoveryCodes;

  static MFARecoveryCodesResponse fromJson(const JsonObjectReader& reader);
  friend bool operator==(const MFARecoveryCodesResponse&, const MFARecoveryCodesResponse&) = default;
};

// The body of the DELETE that turns the second factor off: whichever proofs the user gave; none given is {}.
struct MFADisableBody {
  std::optional<QString> code;
  std::optional<QString> recoveryCode;
  std::optional<QString> password;
  void toJson(JsonObjectWriter& writer) const;
};

}  // namespace vorn
