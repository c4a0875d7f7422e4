#pragma once

#include "backend/UserDTO.h"

#include <optional>

namespace vorn {

// Keeps the crash reporter's user context in step with the signed-in account: the account id only
// (no e-mail or name) and the tags "tier_key", "email_verified" and "mfa_enabled" when known.
void updateCrashReporterUser(const std::optional<UserDTO>& user);

}  // namespace vorn
