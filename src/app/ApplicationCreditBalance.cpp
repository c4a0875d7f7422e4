/*
 * Builds the credit balance service over a client maker bound to the given session, or to the
 * shared one when `session` is null.
 */
#include "app/ApplicationCreditBalance.h"

#include "app/ApplicationAuthorizedClient.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "billing/CreditBalanceService.h"

namespace vorn {

std::unique_ptr<CreditBalanceService> makeApplicationCreditBalanceService(AuthSessionCoordinator* session) {
  AuthSessionCoordinator& signedIn = AuthSessionCoordinator::orShared(session);
  return std::make_unique<CreditBalanceService>(
      CreditBalanceService::Dependencies::live(applicationAuthorizedClient(signedIn)));
}

}  // namespace vorn
