#pragma once

#include "billing/BillingRecords.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vorn {

// The account's plans as the application's flows use them: the tiers and packs on offer, the subscription, the
// state of a checkout or plan change, and the requests that move them. The root state keeps one and decides when
// to call it; the service itself talks to the back end. The observed fields live here so that every implementation
// notifies alike (an unchanged value is stored silently); the requests are the implementation's.
//
// Main thread.
class BillingService : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~BillingService() override;

  const QList<BillingTier>& availableTiers() const { return m_availableTiers; }
  const QList<BillingPack>& availablePacks() const { return m_availablePacks; }
  const std::optional<BillingSubscription>& subscription() const { return m_subscription; }
  const std::optional<BillingAccountSnapshot>& latestAccountSnapshot() const { return m_latestAccountSnapshot; }
  BillingStatus status() const { return m_status; }
  // A subscription request runs.
  bool isLoading() const { return m_isLoading; }
  // A plan change waiting to be settled.
  const std::optional<QString>& pendingSubscriptionChangeTierKey() const { return m_pendingSubscriptionChangeTierKey; }
  // The checkout session of the last payment.
  const std::optional<QString>& lastPaymentSessionID() const { return m_lastPaymentSessionID; }
  const std::optional<QString>& errorMessage() const { return m_errorMessage; }

  // Where the user goes once a payment or the portal is settled.
  const std::optional<BillingDeepLinkDestination>& requestedDeepLinkDestination() const {
    return m_requestedDeepLinkDestination;
  }
  void setRequestedDeepLinkDestination(const std::optional<BillingDeepLinkDestination>& destination);
  // The account the billing state belongs to.
  const std::optional<QString>& boundAccountID() const { return m_boundAccountID; }
  void setBoundAccountID(const std::optional<QString>& id);

  // Ties the state to an account, forgetting another account's first.
  virtual void bindAccount(const QString& id) = 0;
  // Forgets everything of the account but the binding.
  virtual void resetAccountState() = 0;
  // Writes what must survive a relaunch (the pending checkout and plan change).
  virtual void persistPendingState() = 0;
  virtual void clearErrorMessage() = 0;

  // Each request below settles its own failures into the fields above, unless it is said to throw.
  virtual QCoro::Task<bool> loadTiers() = 0;
  virtual QCoro::Task<void> loadPacks() = 0;
  virtual QCoro::Task<void> loadSubscription() = 0;
  // The checkout the browser opens; none when the back end settled it as a replay. Throws the request's error.
  virtual QCoro::Task<std::optional<BillingCheckoutSessionResponse>> startSubscriptionCheckout(
      QString tierKey, std::optional<QString> successURL, std::optional<QString> cancelURL) = 0;
  virtual QCoro::Task<std::optional<BillingCheckoutSessionResponse>> startPackCheckout(
      QString packKey, std::optional<QString> successURL, std::optional<QString> cancelURL) = 0;
  // The portal's address; none for a replay. Throws the request's error.
  virtual QCoro::Task<std::optional<QString>> createPortalSession(std::optional<QString> returnURL,
                                                                  BillingDeepLinkDestination destination) = 0;
  virtual QCoro::Task<void> confirmCheckout(std::optional<QString> sessionID,
                                            std::optional<BillingAccountSnapshot> baseline,
                                            std::optional<BillingCheckoutKind> kind) = 0;
  virtual QCoro::Task<std::optional<BillingSubscriptionChangeOutcome>> refreshPendingSubscriptionChange() = 0;
  // A checkout the browser reports cancelled: the status turns cancelled and a destination is requested (its own,
  // else the pricing), the pending checkout is forgotten and that persisted.
  virtual void markCheckoutCancelled() = 0;
  // The browser came back from the billing portal: re-reads the account, leaving the status confirmed or failed,
  // and requests a destination (its own, else the billing page). Never throws.
  virtual QCoro::Task<void> refreshAfterPortalReturn() = 0;
  virtual QCoro::Task<void> cancelSubscription(bool atPeriodEnd) = 0;
  virtual QCoro::Task<std::optional<BillingSubscriptionChangeOutcome>> changeSubscription(QString tierKey) = 0;

 Q_SIGNALS:
  // Any observed field changed.
  void stateChanged();

 protected:
  void setAvailableTiers(const QList<BillingTier>& tiers);
  void setAvailablePacks(const QList<BillingPack>& packs);
  void setSubscription(const std::optional<BillingSubscription>& subscription);
  void setLatestAccountSnapshot(const std::optional<BillingAccountSnapshot>& snapshot);
  void setStatus(BillingStatus status);
  void setLoading(bool value);
  void setPendingSubscriptionChangeTierKey(const std::optional<QString>& key);
  void setLastPaymentSessionID(const std::optional<QString>& id);
  void setErrorMessage(const std::optional<QString>& text);

 private:
  template <typename T>
  void assign(T& field, const T& value);

  QList<BillingTier> m_availableTiers;
  QList<BillingPack> m_availablePacks;
  std::optional<BillingSubscription> m_subscription;
  std::optional<BillingAccountSnapshot> m_latestAccountSnapshot;
  BillingStatus m_status = BillingStatus::idle;
  bool m_isLoading = false;
  std::optional<QString> m_pendingSubscriptionChangeTierKey;
  std::optional<QString> m_lastPaymentSessionID;
  std::optional<QString> m_errorMessage;
  std::optional<BillingDeepLinkDestination> m_requestedDeepLinkDestination;
  std::optional<QString> m_boundAccountID;
};

}  // namespace vorn
