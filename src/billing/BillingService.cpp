#include "billing/BillingService.h"

#include "platform/MainThread.h"

namespace vorn {

BillingService::~BillingService() = default;

template <typename T>
void BillingService::assign(T& field, const T& value) {
  assertMainThread();
  if (field == value) return;
  field = value;
  Q_EMIT stateChanged();
}

void BillingService::setRequestedDeepLinkDestination(const std::optional<BillingDeepLinkDestination>& destination) {
  assign(m_requestedDeepLinkDestination, destination);
}
void BillingService::setBoundAccountID(const std::optional<QString>& id) { assign(m_boundAccountID, id); }
void BillingService::setAvailableTiers(const QList<BillingTier>& tiers) { assign(m_availableTiers, tiers); }
void BillingService::setAvailablePacks(const QList<BillingPack>& packs) { assign(m_availablePacks, packs); }
void BillingService::setSubscription(const std::optional<BillingSubscription>& subscription) {
  assign(m_subscription, subscription);
}
void BillingService::setLatestAccountSnapshot(const std::optional<BillingAccountSnapshot>& snapshot) {
  assign(m_latestAccountSnapshot, snapshot);
}
void BillingService::setStatus(BillingStatus status) { assign(m_status, status); }
void BillingService::setLoading(bool value) { assign(m_isLoading, value); }
void BillingService::setPendingSubscriptionChangeTierKey(const std::optional<QString>& key) {
  assign(m_pendingSubscriptionChangeTierKey, key);
}
void BillingService::setLastPaymentSessionID(const std::optional<QString>& id) { assign(m_lastPaymentSessionID, id); }
void BillingService::setErrorMessage(const std::optional<QString>& text) { assign(m_errorMessage, text); }

}  // namespace vorn
