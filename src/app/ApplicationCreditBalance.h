#pragma once

#include <memory>

namespace vorn {

class CreditBalanceService;

// The process's credit balance service as the launch makes it: the back end through the signed-in session's
// authorised client, a fresh one for every call. The launch then points its authentication hook at sign-out.
std::unique_ptr<CreditBalanceService> makeApplicationCreditBalanceService();

}  // namespace vorn
