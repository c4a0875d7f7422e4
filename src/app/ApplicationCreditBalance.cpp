#include "app/ApplicationCreditBalance.h"

#include "app/ApplicationAuthorizedClient.h"
#include "billing/CreditBalanceService.h"

namespace vorn {

std::unique_ptr<CreditBalanceService> makeApplicationCreditBalanceService() {
  return std::make_unique<CreditBalanceService>(CreditBalanceService::Dependencies::live(&applicationAuthorizedClient));
}

}  // namespace vorn
