#pragma once

#include <memory>

namespace vorn {

class AuthSessionCoordinator;
class CreditBalanceService;

// The process's credit balance service as the launch makes it: the back end through the signed-in session's
// authorised client, a fresh one for every call. The launch then points its authentication hook at sign-out. The
// session is the root's; none: the process's.
std::unique_ptr<CreditBalanceService> makeApplicationCreditBalanceService(AuthSessionCoordinator* session = nullptr);

}  // namespace vorn
