/*
 * Joins the signed-in session's client to the live billing dependencies: the given session, or the
 * shared one when it is null, renews the tokens while `defaults` moves into the service.
 */
#include "app/ApplicationBilling.h"

#include "app/ApplicationAuthorizedClient.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "billing/BillingService.h"

namespace vorn {

std::unique_ptr<BillingService> makeApplicationBillingService(std::shared_ptr<QSettings> defaults,
                                                              AuthSessionCoordinator* session) {
  AuthSessionCoordinator& signedIn = AuthSessionCoordinator::orShared(session);
  return std::make_unique<BillingService>(
      BillingService::Dependencies::live(applicationAuthorizedClient(signedIn), std::move(defaults)));
}

}  // namespace vorn
