#pragma once

#include "billing/BillingRecords.h"
#include "billing/CreditRecords.h"
#include "platform/CancellationToken.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace vorn {

// The account's plans as the application knows them: the tiers and credit packs on sale, the subscription, the
// account's plan and balance as billing last read them, and the state of every billing flow (a checkout or the
// customer portal in the browser, a cancellation, a plan change). The root state holds the one instance for the
// process, binds it to the signed-in account and drives it from the plans dialog, the billing links and the return
// to the application; the plans views read it.
//
// Every back-end read goes through an injected fetcher and every pause through an injected sleep, so the flows run
// in tests against a fake back end without real waits. The pending intents (the return destination, the checkout's
// baseline, a plan change's idempotency key and an accepted upgrade not yet visible) are kept under "vorn.billing.*"
// in the settings store and read back at construction.
//
// Flows that suspend read `accountSessionGeneration` when they start and write nothing once a sign-out or another
// account raised it, nor once the service has gone (its pauses end with it): the flow then answers as one whose
// account changed, and a checkout or the portal throws OperationCancelled. Those that set `isLoading` refuse to start while it is set. The operations settle their own
// failures into `status` and the messages unless said to throw. The operations are virtual only so that the root
// state's tests can script them. Main thread.
class BillingService : public QObject {
  Q_OBJECT

 public:
  using SubscriptionFetcher = std::function<QCoro::Task<BillingSubscriptionResponse>()>;
  using SubscriptionCanceller = std::function<QCoro::Task<BillingSubscriptionResponse>(bool atPeriodEnd)>;
  using SubscriptionChanger =
      std::function<QCoro::Task<BillingSubscriptionResponse>(QString tierKey, QString idempotencyKey)>;
  using AccountFetcher = std::function<QCoro::Task<BillingAccountSnapshot>()>;
  using CreditBalanceFetcher = std::function<QCoro::Task<CreditBalance>()>;
  using TiersFetcher = std::function<QCoro::Task<BillingTiersResponse>()>;
  using PacksFetcher = std::function<QCoro::Task<BillingPacksResponse>()>;
  // Waits a duration on the monotonic clock. The wait ends early, by returning or by throwing OperationCancelled,
  // once `cancel` is cancelled, and then resumes its waiter from the event loop, never inside cancel(): the service
  // cancels its waits as it is destroyed, so that none is left suspended for good.
  using Sleep = std::function<QCoro::Task<void>(std::chrono::milliseconds duration, CancellationToken cancel)>;
  // The authorised client of the checkout and portal requests; throws VornError::notAuthenticated with nobody signed
  // in.
  using ClientFactory = std::function<APIClient()>;

  struct Dependencies {
    SubscriptionFetcher subscriptionFetcher;
    SubscriptionCanceller subscriptionCanceller;
    SubscriptionChanger subscriptionChanger;
    AccountFetcher accountFetcher;
    CreditBalanceFetcher creditBalanceFetcher;
    TiersFetcher tiersFetcher;
    PacksFetcher packsFetcher;
    Sleep sleep;
    ClientFactory makeClient;
    // Where the pending intents are kept; none keeps them in memory only.
    std::shared_ptr<QSettings> pendingIntentDefaults;

    // The back end through a client made afresh for every call, a main-thread timer, and `defaults`.
    static Dependencies live(ClientFactory makeClient, std::shared_ptr<QSettings> defaults);
  };

  // The settings keys of the pending intents.
  static constexpr char kDestinationKey[] = "vorn.billing.pending.destination";
  static constexpr char kCheckoutKindKey[] = "vorn.billing.pending.checkout-kind";
  static constexpr char kPackBalanceKey[] = "vorn.billing.pending.pack-balance";
  static constexpr char kAccountTierKeyKey[] = "vorn.billing.pending.account-tier-key";
  static constexpr char kAccountBalanceKey[] = "vorn.billing.pending.account-balance";
  static constexpr char kChangeIntentTierKey[] = "vorn.billing.change.intent-tier";
  static constexpr char kChangeIntentKeyKey[] = "vorn.billing.change.intent-key";
  static constexpr char kChangePendingTierKey[] = "vorn.billing.change.pending-tier";
  static constexpr char kAccountIDKey[] = "vorn.billing.account-id";

  // Reads after the first one in a bounded wait, and the pause before each.
  static constexpr int kCheckoutPollRepeats = 10;
  static constexpr int kUpgradePollReads = 10;
  static constexpr std::chrono::milliseconds kPollPause{1000};

  // A fetcher left out fails with VornError::configuration: a state made without a back end (tests of other flows)
  // offers nothing and pretends nothing.
  explicit BillingService(Dependencies dependencies = {}, QObject* parent = nullptr);
  ~BillingService() override;

  const QList<BillingTier>& availableTiers() const { return m_availableTiers; }
  const QList<BillingPack>& availablePacks() const { return m_availablePacks; }
  const std::optional<BillingSubscription>& subscription() const { return m_subscription; }
  const std::optional<BillingAccountSnapshot>& latestAccountSnapshot() const { return m_latestAccountSnapshot; }
  BillingStatus status() const { return m_status; }
  // An account-level flow runs (a plan change, a cancellation, a subscription refresh, a return from the browser).
  bool isLoading() const { return m_isLoading; }
  bool isLoadingPacks() const { return m_isLoadingPacks; }
  const std::optional<QString>& errorMessage() const { return m_errorMessage; }
  const std::optional<QString>& packsErrorMessage() const { return m_packsErrorMessage; }
  const std::optional<QString>& successMessage() const { return m_successMessage; }
  // An accepted upgrade the subscription does not show yet.
  const std::optional<QString>& pendingSubscriptionChangeTierKey() const { return m_pendingSubscriptionChangeTierKey; }
  // The checkout session of the last payment return.
  const std::optional<QString>& lastPaymentSessionID() const { return m_lastPaymentSessionID; }
  // The checkout in the browser and the account before it.
  const std::optional<BillingCheckoutKind>& pendingCheckoutKind() const { return m_pendingCheckoutKind; }
  const std::optional<BillingAccountSnapshot>& pendingCheckoutAccountSnapshot() const {
    return m_pendingCheckoutAccountSnapshot;
  }
  const std::optional<qint64>& pendingCheckoutCreditBalance() const { return m_pendingCheckoutCreditBalance; }
  const std::optional<BillingSubscription>& pendingCheckoutSubscription() const {
    return m_pendingCheckoutSubscription;
  }
  // The idempotency key of each purchase intent ("subscription:<tier>", "pack:<pack>").
  const QMap<QString, QString>& purchaseIntentKeys() const { return m_purchaseIntentKeys; }
  const std::optional<QString>& subscriptionChangeIntentTierKey() const { return m_subscriptionChangeIntentTierKey; }
  const std::optional<QString>& subscriptionChangeIntentKey() const { return m_subscriptionChangeIntentKey; }
  quint64 accountSessionGeneration() const { return m_accountSessionGeneration; }

  // Where the user goes once a payment or the portal is settled. The root state clears it once it has routed there
  // and then persists.
  const std::optional<BillingDeepLinkDestination>& requestedDeepLinkDestination() const {
    return m_requestedDeepLinkDestination;
  }
  void setRequestedDeepLinkDestination(const std::optional<BillingDeepLinkDestination>& destination);
  // The account the billing state belongs to. Sign-out clears it before the reset, so the reset forgets it too.
  const std::optional<QString>& boundAccountID() const { return m_boundAccountID; }
  void setBoundAccountID(const std::optional<QString>& id);

  // The plan in force: the subscription's tier, else the account's; failing a loaded tier of that key, the tier the
  // back end marks current.
  std::optional<BillingTier> currentTier() const;
  // The keys of the tiers with a price above 0.
  QSet<QString> paidTierKeys() const;

  // Ties the state to an account: another account than the bound one (or plan-change intents that belong to no bound
  // account) resets it first. Persists.
  virtual void bindAccount(const QString& id);
  // Forgets everything of the account but the binding, raises the generation and persists.
  virtual void resetAccountState();
  // Writes the pending intents: each key whose field is present, removing the others.
  virtual void persistPendingState();
  virtual void clearErrorMessage();

  // The catalogue; false when the read failed (the previous catalogue stays) or, for packs, one already runs.
  virtual QCoro::Task<bool> loadTiers();
  virtual QCoro::Task<bool> loadPacks();
  // Reads the subscription and settles a pending upgrade it shows.
  virtual QCoro::Task<void> refreshSubscription();
  // The checkout the browser opens, after the account's state before it was recorded; none when the back end answered
  // a replay (the state is then read again). Throws the request's error, and VornError::configuration for an address
  // that is not http or https.
  virtual QCoro::Task<std::optional<BillingCheckoutSessionResponse>> startSubscriptionCheckout(
      QString tierKey, std::optional<QString> successURL, std::optional<QString> cancelURL);
  virtual QCoro::Task<std::optional<BillingCheckoutSessionResponse>> startPackCheckout(
      QString packKey, std::optional<QString> successURL, std::optional<QString> cancelURL);
  // The portal's address; none for a replay. Throws as the checkouts do.
  virtual QCoro::Task<std::optional<QString>> createPortalSession(std::optional<QString> returnURL,
                                                                  BillingDeepLinkDestination destination);
  // The browser came back from a payment: reads the account until the purchase shows against the baseline (the given
  // one, else the recorded one), at most 11 reads 1 s apart per stage, and ends confirmed or processing (failed when a
  // read fails).
  virtual QCoro::Task<void> handlePaymentReturn(std::optional<QString> sessionID,
                                                std::optional<BillingAccountSnapshot> accountSnapshot,
                                                std::optional<BillingCheckoutKind> checkoutKind);
  // The browser reports the checkout cancelled: the status turns cancelled, a destination is requested (its own,
  // else the pricing), the pending checkout and the intent keys are forgotten.
  virtual void handleCheckoutCancelled();
  // The browser came back from the portal: reads the account and the subscription again.
  virtual QCoro::Task<void> handlePortalReturn();
  virtual QCoro::Task<void> cancelSubscription(bool atPeriodEnd);
  // What the change did; none when it failed (see `status` and `errorMessage`) or the account changed meanwhile.
  virtual QCoro::Task<std::optional<BillingSubscriptionChangeOutcome>> changeSubscription(QString tierKey);
  // Confirms a pending upgrade (also one restored at launch); none without one, while loading, or on a failure.
  virtual QCoro::Task<std::optional<BillingSubscriptionChangeOutcome>> refreshPendingSubscriptionChange();

  // --- Pieces of the flows, public for their tests -------------------------------------------------------------

  // The key of a purchase intent, made on first use and kept until a confirmed payment, a cancelled checkout or a
  // reset.
  QString purchaseIntentKey(const QString& intent);
  // The key of a plan change to `tierKey`: the held one for the same tier, else a new one, held and persisted.
  QString subscriptionChangeIdempotencyKey(const QString& tierKey);
  // Whether `snapshot` shows a checkout of `kind` against `baseline`.
  bool accountChanged(const BillingAccountSnapshot& snapshot, const std::optional<BillingAccountSnapshot>& baseline,
                      std::optional<BillingCheckoutKind> kind) const;
  // A plan-change refusal with the back end's "BILLING_SAME_TIER".
  static bool isSameTierError(const std::exception_ptr& error);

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
  void setLoadingPacks(bool value);
  void setPacksErrorMessage(const std::optional<QString>& text);
  void setSuccessMessage(const std::optional<QString>& text);
  void setPendingCheckoutKind(const std::optional<BillingCheckoutKind>& kind);
  void setPendingCheckoutAccountSnapshot(const std::optional<BillingAccountSnapshot>& snapshot);
  void setPendingCheckoutCreditBalance(const std::optional<qint64>& balance);
  void setPendingCheckoutSubscription(const std::optional<BillingSubscription>& subscription);
  void setSubscriptionChangeIntent(const std::optional<QString>& tierKey, const std::optional<QString>& key);
  void clearPurchaseIntentKeys();
  void setAccountSessionGeneration(quint64 generation);

  void restorePendingState();
  void clearPendingCheckout();
  void clearPendingSubscriptionChange();
  void markPlanChangeProcessing(const QString& tierKey);
  // The outcome of a plan change with its success text shown.
  BillingSubscriptionChangeOutcome settled(BillingSubscriptionChangeOutcome::Kind kind,
                                           std::optional<QDateTime> effectiveDate = std::nullopt);
  void finishLoading(quint64 generation);
  bool generationChanged(quint64 generation) const { return generation != m_accountSessionGeneration; }
  // A flow that read `generation` as it started writes nothing more: the service went while it was suspended, or a
  // sign-out or another account raised the generation.
  static bool isOver(const QPointer<BillingService>& self, quint64 generation) {
    return !self || self->generationChanged(generation);
  }
  std::optional<BillingTier> tierWithKey(const QString& key) const;

  // The pause before a poll's next read; throws OperationCancelled once the service has gone.
  QCoro::Task<void> pause();
  QCoro::Task<void> capturePendingCheckoutBaseline(BillingCheckoutKind kind);
  QCoro::Task<void> refreshAccountAndSubscription();
  // The three bounded waits of a payment return: a first read, then up to ten more a second apart.
  QCoro::Task<qint64> waitForCreditBalanceIncrease(std::optional<qint64> above);
  QCoro::Task<BillingAccountSnapshot> waitForAccountChange(std::optional<BillingAccountSnapshot> baseline,
                                                           std::optional<BillingCheckoutKind> kind);
  QCoro::Task<std::optional<BillingSubscription>> waitForSubscriptionChange(
      std::optional<BillingSubscription> previous);
  // Up to ten reads a second apart until the subscription is on `tierKey`; throws OperationCancelled once the
  // account changed.
  QCoro::Task<std::optional<BillingSubscription>> waitForSubscriptionTier(QString tierKey, quint64 generation);
  QCoro::Task<BillingSubscriptionChangeOutcome> confirmPendingSubscriptionChange(quint64 generation);
  QCoro::Task<std::optional<BillingSubscriptionChangeOutcome>> reconcileAcknowledgedUpgrade(quint64 generation);
  QCoro::Task<std::optional<BillingSubscriptionChangeOutcome>> reconcileSubscriptionChange(
      BillingTier target, bool revertingScheduledChange, bool resuming, quint64 generation);
  // POSTs through a fresh authorised client; a replay is answered by reading the account again and gives none. The
  // answer's `url` must be a web address.
  template <typename T, typename Body>
  QCoro::Task<std::optional<T>> postAnsweringReplay(QString path, Body body, HTTPHeaderFields headers,
                                                    QString replayLog);
  // A checkout or portal address handed back for the browser: only http and https.
  static void requireWebAddress(const QString& address);

  Dependencies m_dependencies;
  std::optional<BillingSubscription> m_subscription;
  std::optional<BillingAccountSnapshot> m_latestAccountSnapshot;
  QList<BillingTier> m_availableTiers;
  QList<BillingPack> m_availablePacks;
  bool m_isLoadingPacks = false;
  std::optional<QString> m_packsErrorMessage;
  BillingStatus m_status = BillingStatus::idle;
  bool m_isLoading = false;
  std::optional<QString> m_errorMessage;
  std::optional<QString> m_successMessage;
  std::optional<BillingDeepLinkDestination> m_requestedDeepLinkDestination;
  std::optional<QString> m_lastPaymentSessionID;
  std::optional<BillingCheckoutKind> m_pendingCheckoutKind;
  std::optional<QString> m_pendingSubscriptionChangeTierKey;
  std::optional<BillingAccountSnapshot> m_pendingCheckoutAccountSnapshot;
  std::optional<qint64> m_pendingCheckoutCreditBalance;
  std::optional<BillingSubscription> m_pendingCheckoutSubscription;
  QMap<QString, QString> m_purchaseIntentKeys;
  std::optional<QString> m_subscriptionChangeIntentTierKey;
  std::optional<QString> m_subscriptionChangeIntentKey;
  std::optional<QString> m_boundAccountID;
  quint64 m_accountSessionGeneration = 0;
  // Cancelled as the service goes: every pause of its own ends then.
  CancellationToken m_ending;
};

}  // namespace vorn
