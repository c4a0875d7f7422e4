#include "billing/BillingRecords.h"

namespace vorn {

std::optional<QDateTime> BillingSubscription::cancellationDate() const {
  if (!cancelAtPeriodEnd) return std::nullopt;
  return cancelAt ? *cancelAt : currentPeriodEnd;
}

bool BillingSubscription::isScheduledToCancel() const {
  if (!cancellationDate()) return false;
  return status == BillingSubscriptionStatus::active || status == BillingSubscriptionStatus::trialing ||
         status == BillingSubscriptionStatus::pastDue;
}

}  // namespace vorn
