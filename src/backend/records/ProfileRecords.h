#pragma once

#include "model/JsonCoding.h"

#include <QString>

#include <optional>

namespace vorn {

// The bodies with which a signed-in user changes the account: PATCH "/v1/me" (rename), PATCH "/v1/me/notifications"
// (consents) and DELETE "/v1/me" (a DELETE with this body, sent even when it is {}). Only encoded; no validation.

struct UpdateProfileBody {
  QString displayName;
  void toJson(JsonObjectWriter& writer) const;
};

// A consent that is not set is left out, so the back end keeps its value.
struct NotificationConsentBody {
  std::optional<bool> transactional;
  std::optional<bool> marketing;
  void toJson(JsonObjectWriter& writer) const;
};

// The proofs the back end asks for before it deletes the account.
struct DeleteAccountBody {
  std::optional<QString> password;
  std::optional<QString> mfaCode;
  void toJson(JsonObjectWriter& writer) const;
};

}  // namespace vorn
