#include "billing/CreditBalanceService.h"

#include "platform/MainThread.h"

namespace vorn {

CreditBalanceService::~CreditBalanceService() = default;

void CreditBalanceService::setBalance(std::optional<qint64> balance) {
  assertMainThread();
  if (m_balance == balance) return;
  m_balance = balance;
  Q_EMIT balanceChanged();
}

QCoro::Task<void> UnavailableCreditBalanceService::refresh() { co_return; }

}  // namespace vorn
