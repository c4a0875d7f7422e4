#include "app/ApplicationBilling.h"

#include "app/ApplicationAuthorizedClient.h"
#include "billing/BillingService.h"

namespace vorn {

std::unique_ptr<BillingService> makeApplicationBillingService(std::shared_ptr<QSettings> defaults) {
  return std::make_unique<BillingService>(
      BillingService::Dependencies::live(&applicationAuthorizedClient, std::move(defaults)));
}

}  // namespace vorn
