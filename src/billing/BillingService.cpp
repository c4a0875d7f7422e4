/*
 * Runs the account's billing on the main thread: reading plans, packs, balance and subscription,
 * opening hosted checkouts and the portal, and changing or ending a plan. Back-end calls go
 * through replaceable functions in m_dependencies, and results land in fields whose setters signal
 * real changes. The flows are coroutines, so after a wait they check that the service still
 * exists, and many also that the account session is the same. A checkout records a baseline before
 * the browser opens, and the payment return polls until the account differs from it. Much of the
 * pending state is also kept in QSettings to outlive a relaunch.
 */
#include "billing/BillingService.h"

#include "backend/UserFacingErrorMessage.h"
#include "backend/VornError.h"
#include "media/VornObservability.h"
#include "platform/CancellationToken.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QUrl>
#include <QUuid>
#include <QVariant>

namespace vorn {
namespace {

const char kUnavailableText[] = "Plans aren't available in this build yet.";
const char kPlanUnavailableText[] = "That plan is no longer available. Refresh plans and try again.";
const char kChangeUnconfirmedText[] = "Could not confirm the plan change. Refresh plans and try again.";
const char kChangeProcessingText[] = "Plan change is still processing.";
const char kPlanChangedText[] = "Plan changed.";
const char kRevertedText[] = "Scheduled plan change removed.";
const char kResumedText[] = "Subscription resumed.";
const char kFreeScheduledText[] = "Free plan scheduled.";
const char kChangeScheduledText[] = "Plan change scheduled.";

// The failing task given for a dependency nobody supplied.
template <typename T>
QCoro::Task<T> unavailable() {
  throw VornError::configuration(QString::fromLatin1(kUnavailableText));
  // Never reached, but it makes this function a coroutine: the error is then kept in the task and
  // thrown to whoever awaits it, where a plain function would throw at the call itself. It also
  // requires T to have a default value.
  co_return T{};
}

// `text` must hold a %1, which takes the described error.
void logFailure(const char* text, const std::exception_ptr& error) {
  qCCritical(logNetwork).noquote() << QString::fromLatin1(text).arg(describeError(error));
}

QString billingText(const std::exception_ptr& error) { return userFacingMessage(error, ErrorMessageContext::billing); }

// Callers treat a replay as a request the back end has already taken: they read the state again
// instead of reporting an error.
bool isReplay(const std::exception_ptr& error) {
  const std::optional<VornError> vorn = vornErrorIn(error);
  return vorn && vorn->kind() == VornError::Kind::idempotentReplay;
}

// A stored count: a number, or its decimal text (as a settings file gives it back after a relaunch).
std::optional<qint64> storedInteger(const QVariant& value) {
  // The type is tested first because QVariant would also convert other types, such as a bool or a
  // double, to a number; those count as absent here.
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      return value.toLongLong();
    case QMetaType::QString: {
      // The pattern and `ok` each refuse what the other lets through: " 12" and "+5" parse but
      // fail the pattern, while 9223372036854775808 matches the pattern but overflows qint64, so
      // `ok` is false.
      static const QRegularExpression digits(QStringLiteral("^-?[0-9]+$"));
      const QString text = value.toString();
      bool ok = false;
      const qint64 parsed = text.toLongLong(&ok);
      if (digits.match(text).hasMatch() && ok) return parsed;
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

// A value of another type counts as absent and is not converted; an empty text is still a value.
std::optional<QString> storedString(const QVariant& value) {
  if (value.typeId() != QMetaType::QString) return std::nullopt;
  return value.toString();
}

// What the user reads with each outcome of a plan change.
const char* successTextOf(BillingSubscriptionChangeOutcome::Kind kind) {
  using Kind = BillingSubscriptionChangeOutcome::Kind;
  switch (kind) {
    case Kind::scheduled:
      return kChangeScheduledText;
    case Kind::freeCancellationScheduled:
      return kFreeScheduledText;
    case Kind::applied:
      return kPlanChangedText;
    case Kind::reverted:
      return kRevertedText;
    case Kind::resumed:
      return kResumedText;
    case Kind::processing:
      return kChangeProcessingText;
  }
  // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
  // when a new Kind is given no text.
  return kChangeProcessingText;
}

// When a change scheduled on `subscription` takes effect: its scheduled date, else the period's end.
std::optional<QDateTime> scheduledChangeDate(const std::optional<BillingSubscription>& subscription) {
  if (!subscription) return std::nullopt;
  return subscription->scheduledChangeAt ? *subscription->scheduledChangeAt : subscription->currentPeriodEnd;
}

// What an awaited back-end call gave: its answer, or its failure, to be looked at outside a catch handler (where
// co_await cannot stand).
template <typename T>
struct Answered {
  // answerOf sets exactly one of the two, so once `failure` is found empty `value` may be
  // dereferenced without a test.
  std::optional<T> value;
  std::exception_ptr failure;
};

// The task is taken by value so that it lives in this coroutine's frame during the wait. Only
// failures inside the task are caught; a function that throws before it returns its task is not
// covered, which the live fetchers avoid by making their client inside a coroutine body.
template <typename T>
QCoro::Task<Answered<T>> answerOf(QCoro::Task<T> task) {
  Answered<T> answered;
  try {
    answered.value = co_await task;
  } catch (...) {
    answered.failure = std::current_exception();
  }
  co_return answered;
}

// A flow's part that answers its caller once the service has gone, rather than read or write it.
void endIfGone(const QPointer<BillingService>& self) {
  // The pointer turns null when the service is destroyed, so this has to run after a wait and
  // before the next use of a member.
  if (!self) throw OperationCancelled();
}

// An absent subscription is no difference, so losing one does not count; with no previous one, any
// subscription does. All fields are compared, so the same tierKey with a later currentPeriodEnd is
// already a difference.
bool subscriptionDiffers(const std::optional<BillingSubscription>& subscription,
                         const std::optional<BillingSubscription>& previous) {
  return subscription && (!previous || *subscription != *previous);
}

}  // namespace

// The functions ask makeClient for a client at each call, so a request uses the client the factory
// gives at that moment, not one kept since construction.
BillingService::Dependencies BillingService::Dependencies::live(ClientFactory makeClient,
                                                                std::shared_ptr<QSettings> defaults) {
  Dependencies live;
  live.makeClient = makeClient;
  live.subscriptionFetcher = [makeClient]() -> QCoro::Task<BillingSubscriptionResponse> {
    // The captured makeClient lives in the lambda object, not in the coroutine's frame, so it is
    // used before the first suspension. `client` is a local of the frame and lasts through the
    // wait; the fetchers below follow the same order.
    const APIClient client = makeClient();
    QCoro::Task<BillingSubscriptionResponse> request =
        client.get<BillingSubscriptionResponse>(QString::fromLatin1(kBillingSubscriptionPath));
    co_return co_await request;
  };
  live.subscriptionCanceller = [makeClient](bool atPeriodEnd) -> QCoro::Task<BillingSubscriptionResponse> {
    const APIClient client = makeClient();
    QCoro::Task<BillingSubscriptionResponse> request = client.post<BillingSubscriptionResponse>(
        QString::fromLatin1(kBillingCancelPath), BillingSubscriptionCancelBody{atPeriodEnd});
    co_return co_await request;
  };
  live.subscriptionChanger = [makeClient](QString tierKey,
                                          QString idempotencyKey) -> QCoro::Task<BillingSubscriptionResponse> {
    // The qualified name reaches the free function; a plain changeSubscription would find the
    // service's own member from this scope.
    QCoro::Task<BillingSubscriptionResponse> request =
        vorn::changeSubscription(makeClient(), std::move(tierKey), std::move(idempotencyKey));
    co_return co_await request;
  };
  live.accountFetcher = [makeClient]() -> QCoro::Task<BillingAccountSnapshot> {
    const APIClient client = makeClient();
    QCoro::Task<BillingAccountSnapshot> request = client.get<BillingAccountSnapshot>(QStringLiteral("/v1/me"));
    co_return co_await request;
  };
  live.creditBalanceFetcher = [makeClient]() -> QCoro::Task<CreditBalance> {
    const APIClient client = makeClient();
    QCoro::Task<CreditBalance> request = client.get<CreditBalance>(kCreditBalancePath);
    co_return co_await request;
  };
  live.tiersFetcher = [makeClient]() -> QCoro::Task<BillingTiersResponse> {
    const APIClient client = makeClient();
    QCoro::Task<BillingTiersResponse> request =
        client.get<BillingTiersResponse>(QString::fromLatin1(kBillingTiersPath));
    co_return co_await request;
  };
  live.packsFetcher = [makeClient]() -> QCoro::Task<BillingPacksResponse> {
    const APIClient client = makeClient();
    QCoro::Task<BillingPacksResponse> request =
        client.get<BillingPacksResponse>(QString::fromLatin1(kBillingPacksPath));
    co_return co_await request;
  };
  // Not a coroutine itself: it hands on retrySleep's task, with the duration turned into seconds,
  // so 1500 ms becomes 1.5.
  live.sleep = [](std::chrono::milliseconds duration, CancellationToken cancel) -> QCoro::Task<void> {
    return APIClient::retrySleep(static_cast<double>(duration.count()) / 1000.0, std::move(cancel));
  };
  // May be null; the pending state then lives in memory only.
  live.pendingIntentDefaults = std::move(defaults);
  return live;
}

BillingService::BillingService(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_dependencies(std::move(dependencies)) {
  // Functions left empty get a default here, so the flows can call them without testing. The
  // defaulted fetchers fail with the "not available" text when awaited.
  Dependencies& d = m_dependencies;
  if (!d.subscriptionFetcher) d.subscriptionFetcher = [] { return unavailable<BillingSubscriptionResponse>(); };
  if (!d.subscriptionCanceller)
    d.subscriptionCanceller = [](bool) { return unavailable<BillingSubscriptionResponse>(); };
  if (!d.subscriptionChanger) {
    d.subscriptionChanger = [](QString, QString) { return unavailable<BillingSubscriptionResponse>(); };
  }
  if (!d.accountFetcher) d.accountFetcher = [] { return unavailable<BillingAccountSnapshot>(); };
  if (!d.creditBalanceFetcher) d.creditBalanceFetcher = [] { return unavailable<CreditBalance>(); };
  if (!d.tiersFetcher) d.tiersFetcher = [] { return unavailable<BillingTiersResponse>(); };
  if (!d.packsFetcher) d.packsFetcher = [] { return unavailable<BillingPacksResponse>(); };
  // Returns at once, so without a supplied sleep a poll makes its reads one after another with no
  // pause.
  if (!d.sleep) d.sleep = [](std::chrono::milliseconds, CancellationToken) -> QCoro::Task<void> { co_return; };
  // Throws at the call rather than from a task. The flows that use it are coroutines, so their
  // callers still receive the error by awaiting.
  if (!d.makeClient)
    d.makeClient = []() -> APIClient { throw VornError::configuration(QString::fromLatin1(kUnavailableText)); };
  // Nothing is connected to stateChanged yet, so a view has to read the restored fields once for
  // itself after construction.
  restorePendingState();
}

// A payment return's or an upgrade's poll pausing between reads wakes on the next turn of the event loop and unwinds,
// rather than staying suspended on a timer that may never fire once the application has gone.
BillingService::~BillingService() {
  assertMainThread();
  // pause() waits on a copy of this token, so cancelling it here ends a poll's wait although the
  // service is going.
  m_ending.cancel();
}

// --- Observed fields ------------------------------------------------------------------------------------------------

template <typename T>
void BillingService::assign(T& field, const T& value) {
  assertMainThread();
  // An equal value is dropped without a signal, so flows can set fields freely. The field is
  // written before the signal, so a listener reads the new value; a flow that sets several fields
  // signals for each change, and a listener may see the steps between.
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
void BillingService::setLoadingPacks(bool value) { assign(m_isLoadingPacks, value); }
void BillingService::setPendingSubscriptionChangeTierKey(const std::optional<QString>& key) {
  assign(m_pendingSubscriptionChangeTierKey, key);
}
void BillingService::setLastPaymentSessionID(const std::optional<QString>& id) { assign(m_lastPaymentSessionID, id); }
void BillingService::setErrorMessage(const std::optional<QString>& text) { assign(m_errorMessage, text); }
void BillingService::setPacksErrorMessage(const std::optional<QString>& text) { assign(m_packsErrorMessage, text); }
void BillingService::setSuccessMessage(const std::optional<QString>& text) { assign(m_successMessage, text); }
void BillingService::setPendingCheckoutKind(const std::optional<BillingCheckoutKind>& kind) {
  assign(m_pendingCheckoutKind, kind);
}
void BillingService::setPendingCheckoutAccountSnapshot(const std::optional<BillingAccountSnapshot>& snapshot) {
  assign(m_pendingCheckoutAccountSnapshot, snapshot);
}
void BillingService::setPendingCheckoutCreditBalance(const std::optional<qint64>& balance) {
  assign(m_pendingCheckoutCreditBalance, balance);
}
void BillingService::setPendingCheckoutSubscription(const std::optional<BillingSubscription>& subscription) {
  assign(m_pendingCheckoutSubscription, subscription);
}
// The key stands for a change to this one tier, so both are set or cleared in one call.
void BillingService::setSubscriptionChangeIntent(const std::optional<QString>& tierKey,
                                                 const std::optional<QString>& key) {
  assign(m_subscriptionChangeIntentTierKey, tierKey);
  assign(m_subscriptionChangeIntentKey, key);
}
void BillingService::setAccountSessionGeneration(quint64 generation) { assign(m_accountSessionGeneration, generation); }

// Signals even when the map was already empty, so the callers test for that first.
void BillingService::clearPurchaseIntentKeys() {
  assertMainThread();
  m_purchaseIntentKeys.clear();
  Q_EMIT stateChanged();
}

// --- Derived values -------------------------------------------------------------------------------------------------

std::optional<BillingTier> BillingService::tierWithKey(const QString& key) const {
  // The match is exact and the first of two equal keys wins. A copy is returned, which stays
  // usable when a reload replaces the list.
  for (const BillingTier& tier : m_availableTiers) {
    if (tier.key == key) return tier;
  }
  return std::nullopt;
}

std::optional<BillingTier> BillingService::currentTier() const {
  std::optional<QString> key;
  // The subscription's tier goes before the account snapshot's; the snapshot is asked only when
  // the subscription is absent or names no tier.
  if (m_subscription && m_subscription->tierKey) {
    key = m_subscription->tierKey;
  } else if (m_latestAccountSnapshot) {
    key = m_latestAccountSnapshot->tierKey;
  }
  if (key) {
    // A key the catalogue does not list does not end the search. With the subscription on "pro",
    // only "free" listed and "free" marked isCurrent, the result is "free".
    if (std::optional<BillingTier> tier = tierWithKey(*key)) return tier;
  }
  for (const BillingTier& tier : m_availableTiers) {
    if (tier.isCurrent) return tier;
  }
  return std::nullopt;
}

// Empty until plans are loaded. accountChanged then cannot confirm a plan checkout by its tier,
// and the payment return has to rely on the subscription.
QSet<QString> BillingService::paidTierKeys() const {
  QSet<QString> keys;
  for (const BillingTier& tier : m_availableTiers) {
    if (tier.isPaid()) keys.insert(tier.key);
  }
  return keys;
}

// --- Binding, reset and the pending intents -------------------------------------------------------------------------

void BillingService::bindAccount(const QString& id) {
  assertMainThread();
  // Binding the same id again is no switch and keeps the state.
  const bool another = m_boundAccountID && *m_boundAccountID != id;
  // Plan-change intents left by an account that was never bound cannot be matched to anyone.
  const bool orphaned = !m_boundAccountID && (m_pendingSubscriptionChangeTierKey || m_subscriptionChangeIntentKey);
  // A first bind without a pending plan change also keeps what was restored, so a checkout begun
  // before a relaunch can still be completed.
  if (another || orphaned) resetAccountState();
  setBoundAccountID(id);
  persistPendingState();
}

// The bound id is left alone: the old one stays bound, and stored, until bindAccount sets the
// next.
void BillingService::resetAccountState() {
  assertMainThread();
  // Raised before anything is cleared: flows still waiting compare the generation they started
  // with against this one and drop their results, instead of writing them into the cleared state.
  setAccountSessionGeneration(m_accountSessionGeneration + 1);
  setSubscription(std::nullopt);
  setLatestAccountSnapshot(std::nullopt);
  setAvailableTiers({});
  setAvailablePacks({});
  setStatus(BillingStatus::idle);
  // Cleared here because the flow that set it will not do so: finishLoading leaves the flag alone
  // once the generation has changed.
  setLoading(false);
  setLoadingPacks(false);
  setErrorMessage(std::nullopt);
  setPacksErrorMessage(std::nullopt);
  setSuccessMessage(std::nullopt);
  setRequestedDeepLinkDestination(std::nullopt);
  setLastPaymentSessionID(std::nullopt);
  setPendingCheckoutKind(std::nullopt);
  setPendingCheckoutAccountSnapshot(std::nullopt);
  setPendingCheckoutCreditBalance(std::nullopt);
  setPendingCheckoutSubscription(std::nullopt);
  setPendingSubscriptionChangeTierKey(std::nullopt);
  if (!m_purchaseIntentKeys.isEmpty()) clearPurchaseIntentKeys();
  setSubscriptionChangeIntent(std::nullopt, std::nullopt);
  // The cleared fields remove their stored entries, so a relaunch does not bring the former
  // account's intents back.
  persistPendingState();
}

// Writes the pending fields as they stand, so it has to follow the setters it is meant to save.
// The purchase intent keys and the baseline subscription are not written and end with the process.
void BillingService::persistPendingState() {
  assertMainThread();
  QSettings* defaults = m_dependencies.pendingIntentDefaults.get();
  if (!defaults) return;
  const auto write = [defaults](const char* key, const std::optional<QVariant>& value) {
    if (value) {
      defaults->setValue(QLatin1StringView(key), *value);
    } else {
      // An absent value removes its entry rather than storing an empty text, so that
      // restorePendingState reads it as absent again.
      defaults->remove(QLatin1StringView(key));
    }
  };
  const auto text = [](const std::optional<QString>& value) -> std::optional<QVariant> {
    if (!value) return std::nullopt;
    return QVariant(*value);
  };
  const auto number = [](const std::optional<qint64>& value) -> std::optional<QVariant> {
    if (!value) return std::nullopt;
    return QVariant(*value);
  };
  write(kDestinationKey,
        text(m_requestedDeepLinkDestination ? std::optional(rawValue(*m_requestedDeepLinkDestination)) : std::nullopt));
  write(kCheckoutKindKey, text(m_pendingCheckoutKind ? std::optional(rawValue(*m_pendingCheckoutKind)) : std::nullopt));
  write(kPackBalanceKey, number(m_pendingCheckoutCreditBalance));
  // The baseline snapshot is stored as two entries, its tier and its balance, either of which may
  // be missing.
  write(kAccountTierKeyKey,
        text(m_pendingCheckoutAccountSnapshot ? m_pendingCheckoutAccountSnapshot->tierKey : std::nullopt));
  write(kAccountBalanceKey,
        number(m_pendingCheckoutAccountSnapshot ? m_pendingCheckoutAccountSnapshot->creditBalance : std::nullopt));
  write(kChangeIntentTierKey, text(m_subscriptionChangeIntentTierKey));
  write(kChangeIntentKeyKey, text(m_subscriptionChangeIntentKey));
  write(kChangePendingTierKey, text(m_pendingSubscriptionChangeTierKey));
  write(kAccountIDKey, text(m_boundAccountID));
}

void BillingService::restorePendingState() {
  QSettings* defaults = m_dependencies.pendingIntentDefaults.get();
  if (!defaults) return;
  const auto value = [defaults](const char* key) { return defaults->value(QLatin1StringView(key)); };
  // Entries of the wrong type, or texts that name no known destination or kind, come back as
  // absent and do not fail the start.
  setBoundAccountID(storedString(value(kAccountIDKey)));
  const std::optional<QString> destination = storedString(value(kDestinationKey));
  setRequestedDeepLinkDestination(destination ? billingDeepLinkDestination(*destination) : std::nullopt);
  const std::optional<QString> kind = storedString(value(kCheckoutKindKey));
  setPendingCheckoutKind(kind ? billingCheckoutKind(*kind) : std::nullopt);
  setPendingCheckoutCreditBalance(storedInteger(value(kPackBalanceKey)));
  const std::optional<QString> tierKey = storedString(value(kAccountTierKeyKey));
  const std::optional<qint64> balance = storedInteger(value(kAccountBalanceKey));
  // With neither part stored there must be no snapshot at all: against an empty one, any paid tier
  // would pass for a change after a plan checkout, while without a baseline accountChanged gives
  // false.
  if (tierKey || balance) setPendingCheckoutAccountSnapshot(BillingAccountSnapshot{tierKey, balance});
  setSubscriptionChangeIntent(storedString(value(kChangeIntentTierKey)), storedString(value(kChangeIntentKeyKey)));
  setPendingSubscriptionChangeTierKey(storedString(value(kChangePendingTierKey)));
  // The status is not stored. A plan change still pending is the one case where it is derived, so
  // the user sees it as processing after a relaunch.
  if (m_pendingSubscriptionChangeTierKey) setStatus(BillingStatus::processing);
}

void BillingService::clearErrorMessage() { setErrorMessage(std::nullopt); }

// The four fields describe one checkout and are dropped together. The purchase intent keys are
// separate; flows that are finished with a purchase clear them as well.
void BillingService::clearPendingCheckout() {
  setPendingCheckoutKind(std::nullopt);
  setPendingCheckoutAccountSnapshot(std::nullopt);
  setPendingCheckoutCreditBalance(std::nullopt);
  setPendingCheckoutSubscription(std::nullopt);
  persistPendingState();
}

// Clears only the tier being waited for. The idempotency key of the change is a separate intent
// with its own end.
void BillingService::clearPendingSubscriptionChange() {
  setPendingSubscriptionChangeTierKey(std::nullopt);
  persistPendingState();
}

// Stored at once, so that a relaunch during the wait still knows which tier to look for.
void BillingService::markPlanChangeProcessing(const QString& tierKey) {
  setPendingSubscriptionChangeTierKey(tierKey);
  setStatus(BillingStatus::processing);
  setSuccessMessage(QString::fromLatin1(kChangeProcessingText));
  persistPendingState();
}

// Writes the text but not the status, which the caller sets first to match the outcome.
BillingSubscriptionChangeOutcome BillingService::settled(BillingSubscriptionChangeOutcome::Kind kind,
                                                         std::optional<QDateTime> effectiveDate) {
  setSuccessMessage(QString::fromLatin1(successTextOf(kind)));
  return BillingSubscriptionChangeOutcome{kind, std::move(effectiveDate)};
}

void BillingService::finishLoading(quint64 generation) {
  // After a reset the flag belongs to the next session: it has been cleared already, and a new
  // flow may have set it again.
  if (!generationChanged(generation)) setLoading(false);
}

// Gives one key per intent until the keys are cleared by a confirmed payment, a cancelled checkout
// or a reset. Starting "pack:small" twice sends the same key both times, so the back end can
// recognise the second request as a repeat.
QString BillingService::purchaseIntentKey(const QString& intent) {
  assertMainThread();
  const auto found = m_purchaseIntentKeys.constFind(intent);
  if (found != m_purchaseIntentKeys.constEnd()) return *found;
  // Upper-case hexadecimal with hyphens and no braces, 36 characters.
  const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  m_purchaseIntentKeys.insert(intent, key);
  Q_EMIT stateChanged();
  return key;
}

// Remembers one intent at a time. A retry for "pro" gets the same key, but asking for "team" in
// between replaces it, and "pro" then gets a new one.
QString BillingService::subscriptionChangeIdempotencyKey(const QString& tierKey) {
  if (m_subscriptionChangeIntentTierKey == tierKey && m_subscriptionChangeIntentKey) {
    return *m_subscriptionChangeIntentKey;
  }
  const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  setSubscriptionChangeIntent(tierKey, key);
  // Stored before the request is sent, so a retry after a relaunch still carries the same key.
  persistPendingState();
  return key;
}

bool BillingService::isSameTierError(const std::exception_ptr& error) {
  const std::optional<VornError> vorn = vornErrorIn(error);
  // An http error may come without a decoded body, so that is tested before the code is read.
  return vorn && vorn->kind() == VornError::Kind::http && vorn->body() &&
         vorn->body()->error.code == QLatin1String("BILLING_SAME_TIER");
}

void BillingService::requireWebAddress(const QString& address) {
  // Strict mode refuses a malformed address, where Qt's default mode would try to correct it.
  const QUrl url(address, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  // A file: or mailto: address fails on its scheme, and an https address without a host fails on
  // the last test.
  if (url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) && !url.host().isEmpty()) {
    return;
  }
  // The refused address itself is left out of the log.
  qCCritical(logNetwork).noquote() << QStringLiteral("Billing address refused: not an http or https address");
  throw VornError::configuration(QStringLiteral("The billing page's address can't be opened."));
}

// --- Catalogue and subscription -------------------------------------------------------------------------------------

QCoro::Task<bool> BillingService::loadTiers() {
  assertMainThread();
  // Taken before the wait, since the service may be destroyed while this coroutine is suspended;
  // from then on `self` is tested before a member is touched.
  const QPointer<BillingService> self(this);
  QCoro::Task<Answered<BillingTiersResponse>> fetching = answerOf(m_dependencies.tiersFetcher());
  const auto [response, failure] = co_await fetching;
  if (!self) co_return false;
  if (failure) {
    logFailure("Billing tiers fetch failed: %1", failure);
    // The plans already held stay in place, so a failed reload does not empty the list.
    setErrorMessage(billingText(failure));
    co_return false;
  }
  setAvailableTiers(response->tiers);
  setErrorMessage(std::nullopt);
  co_return true;
}

QCoro::Task<bool> BillingService::loadPacks() {
  assertMainThread();
  // Packs have their own flag, so they can load while another billing flow runs. A second call
  // during a load returns false without a fetch or an error text.
  if (m_isLoadingPacks) co_return false;
  setLoadingPacks(true);
  setPacksErrorMessage(std::nullopt);
  const QPointer<BillingService> self(this);
  QCoro::Task<Answered<BillingPacksResponse>> fetching = answerOf(m_dependencies.packsFetcher());
  const auto [response, failure] = co_await fetching;
  if (!self) co_return false;
  if (failure) {
    logFailure("Billing packs fetch failed: %1", failure);
    setPacksErrorMessage(billingText(failure));
    // The flag has to be cleared on the failing path too, or the guard above would refuse later
    // loads.
    setLoadingPacks(false);
    co_return false;
  }
  setAvailablePacks(response->packs);
  setLoadingPacks(false);
  co_return true;
}

QCoro::Task<void> BillingService::refreshSubscription() {
  assertMainThread();
  // One flag is shared by the refresh, the browser returns, the cancellation and the plan change,
  // so that they do not overlap. A call made meanwhile is dropped, not queued.
  if (m_isLoading) co_return;
  const quint64 generation = m_accountSessionGeneration;
  setLoading(true);
  setErrorMessage(std::nullopt);
  const QPointer<BillingService> self(this);
  QCoro::Task<Answered<BillingSubscriptionResponse>> fetching = answerOf(m_dependencies.subscriptionFetcher());
  const auto [response, failure] = co_await fetching;
  // After a reset the answer belongs to the former session, so neither it nor the loading flag is
  // written.
  if (!self || generationChanged(generation)) co_return;
  if (failure) {
    logFailure("Billing subscription refresh failed: %1", failure);
    setStatus(BillingStatus::failed);
    setErrorMessage(billingText(failure));
  } else {
    setSubscription(response->subscription);
    if (m_pendingSubscriptionChangeTierKey) {
      // A successful read confirms a pending change only when it shows the awaited tier: with
      // "pro" pending and "free" returned, the status stays processing and "pro" stays pending.
      if (response->subscription && response->subscription->tierKey == m_pendingSubscriptionChangeTierKey) {
        clearPendingSubscriptionChange();
        setStatus(BillingStatus::confirmed);
      } else {
        setStatus(BillingStatus::processing);
      }
    } else {
      setStatus(BillingStatus::confirmed);
    }
  }
  finishLoading(generation);
}

// --- Checkouts and the portal ---------------------------------------------------------------------------------------

QCoro::Task<void> BillingService::pause() {
  // Copied: the service may be gone when the wait ends.
  const CancellationToken ending = m_ending;
  // Nothing after the wait reads a member, so this coroutine can finish after the service has
  // gone.
  const Sleep sleep = m_dependencies.sleep;
  QCoro::Task<void> waiting = sleep(kPollPause, ending);
  co_await waiting;
  // A sleep cut short may return rather than throw.
  ending.throwIfCancelled();
}

// Records how the account looks before the browser opens, for handlePaymentReturn to compare with.
// A failed read throws before any pending field is written, and as both checkouts await this
// first, none is posted without its baseline.
QCoro::Task<void> BillingService::capturePendingCheckoutBaseline(BillingCheckoutKind kind) {
  const QPointer<BillingService> self(this);
  if (kind == BillingCheckoutKind::creditPack) {
    QCoro::Task<CreditBalance> fetching = m_dependencies.creditBalanceFetcher();
    const CreditBalance balance = co_await fetching;
    endIfGone(self);
    // A pack needs only a fresh balance. The snapshot is the last one read and may be absent; its
    // tier is carried into the new snapshot when the payment returns.
    setPendingCheckoutAccountSnapshot(m_latestAccountSnapshot);
    setPendingCheckoutCreditBalance(balance.balance);
  } else {
    QCoro::Task<BillingAccountSnapshot> fetching = m_dependencies.accountFetcher();
    const BillingAccountSnapshot snapshot = co_await fetching;
    endIfGone(self);
    setLatestAccountSnapshot(snapshot);
    setPendingCheckoutAccountSnapshot(snapshot);
    // Clears the figure an earlier pack checkout may have left.
    setPendingCheckoutCreditBalance(std::nullopt);
  }
  // The subscription as last read; it is not fetched again here.
  setPendingCheckoutSubscription(m_subscription);
  setPendingCheckoutKind(kind);
  // Also stores the destination, which both checkouts set just before this call without saving it.
  persistPendingState();
}

// The two reads are independent: when one fails, the value held before stays and the other is
// still used. Failures are not reported.
QCoro::Task<void> BillingService::refreshAccountAndSubscription() {
  const QPointer<BillingService> self(this);
  QCoro::Task<Answered<BillingAccountSnapshot>> reading = answerOf(m_dependencies.accountFetcher());
  const Answered<BillingAccountSnapshot> account = co_await reading;
  endIfGone(self);
  if (account.value) setLatestAccountSnapshot(account.value);
  QCoro::Task<Answered<BillingSubscriptionResponse>> fetching = answerOf(m_dependencies.subscriptionFetcher());
  const Answered<BillingSubscriptionResponse> subscription = co_await fetching;
  endIfGone(self);
  if (subscription.value) setSubscription(subscription.value->subscription);
}

// Gives the answer, or nothing for a replay, when there is no address to open. It throws on other
// failures, on a refused address and when the service has gone. T must have a `url`. The arguments
// are taken by value because they have to live in the coroutine's frame.
template <typename T, typename Body>
QCoro::Task<std::optional<T>> BillingService::postAnsweringReplay(QString path, Body body, HTTPHeaderFields headers,
                                                                  QString replayLog) {
  const QPointer<BillingService> self(this);
  const APIClient client = m_dependencies.makeClient();
  QCoro::Task<Answered<T>> posting = answerOf(client.post<T>(path, body, headers));
  const auto [answer, failure] = co_await posting;
  // Nobody is left to open the address or to record a replay.
  endIfGone(self);
  if (failure) {
    // A pack checkout's failure event is the caller's to report, as it is for a plan checkout.
    if (!isReplay(failure)) std::rethrow_exception(failure);
    qCInfo(logNetwork).noquote() << replayLog;
    QCoro::Task<void> refreshing = refreshAccountAndSubscription();
    co_await refreshing;
    co_return std::nullopt;
  }
  // Checked before the answer is handed back, so callers receive only http or https addresses.
  requireWebAddress(answer->url);
  co_return answer;
}

QCoro::Task<std::optional<BillingCheckoutSessionResponse>> BillingService::startSubscriptionCheckout(
    QString tierKey, std::optional<QString> successURL, std::optional<QString> cancelURL) {
  assertMainThread();
  // Has to come before the baseline is captured, because that step stores this value.
  setRequestedDeepLinkDestination(BillingDeepLinkDestination::pricing);
  QCoro::Task<void> recording = capturePendingCheckoutBaseline(BillingCheckoutKind::subscription);
  co_await recording;
  // The client first: with nobody signed in no key is made.
  m_dependencies.makeClient();
  HTTPHeaderFields headers;
  // The prefix keeps plans and packs apart, so a plan and a pack with the same key do not share an
  // idempotency key.
  headers.set(kIdempotencyKeyHeader, purchaseIntentKey(QStringLiteral("subscription:") + tierKey).toUtf8());
  QCoro::Task<std::optional<BillingCheckoutSessionResponse>> posting =
      postAnsweringReplay<BillingCheckoutSessionResponse>(
          QString::fromLatin1(kBillingSubscriptionCheckoutPath),
          BillingSubscriptionCheckoutBody{tierKey, std::move(successURL), std::move(cancelURL)}, headers,
          QStringLiteral("Billing subscription checkout idempotent-replay: refreshing state"));
  co_return co_await posting;
}

QCoro::Task<std::optional<BillingCheckoutSessionResponse>> BillingService::startPackCheckout(
    QString packKey, std::optional<QString> successURL, std::optional<QString> cancelURL) {
  assertMainThread();
  setRequestedDeepLinkDestination(BillingDeepLinkDestination::billing);
  QCoro::Task<void> recording = capturePendingCheckoutBaseline(BillingCheckoutKind::creditPack);
  co_await recording;
  // Called only for its throw: without a client, no key is made and no started event is recorded.
  m_dependencies.makeClient();
  HTTPHeaderFields headers;
  headers.set(kIdempotencyKeyHeader, purchaseIntentKey(QStringLiteral("pack:") + packKey).toUtf8());
  // Recorded before the request, so it counts attempts, including those that fail or turn out to
  // be replays. An empty pack key is reported as absent.
  VornObservability::record(observability::BillingCheckoutStarted{
      QStringLiteral("pack"), packKey.isEmpty() ? std::nullopt : std::optional<QString>(packKey)});
  QCoro::Task<std::optional<BillingCheckoutSessionResponse>> posting =
      postAnsweringReplay<BillingCheckoutSessionResponse>(
          QString::fromLatin1(kBillingPackCheckoutPath),
          BillingPackCheckoutBody{packKey, std::move(successURL), std::move(cancelURL)}, headers,
          QStringLiteral("Billing pack checkout idempotent-replay: refreshing state"));
  co_return co_await posting;
}

QCoro::Task<std::optional<QString>> BillingService::createPortalSession(std::optional<QString> returnURL,
                                                                        BillingDeepLinkDestination destination) {
  assertMainThread();
  setRequestedDeepLinkDestination(destination);
  // The portal captures no baseline, so the destination has to be stored here. The request also
  // carries no idempotency key.
  persistPendingState();
  QCoro::Task<std::optional<BillingPortalResponse>> posting = postAnsweringReplay<BillingPortalResponse>(
      QString::fromLatin1(kBillingPortalPath), BillingPortalBody{std::move(returnURL)}, HTTPHeaderFields(),
      QStringLiteral("Billing portal idempotent-replay: refreshing state"));
  const std::optional<BillingPortalResponse> portal = co_await posting;
  // Nothing means a replay: the state has been refreshed and there is no page to open.
  if (!portal) co_return std::nullopt;
  co_return portal->url;
}

// --- Returns from the browser ---------------------------------------------------------------------------------------

bool BillingService::accountChanged(const BillingAccountSnapshot& snapshot,
                                    const std::optional<BillingAccountSnapshot>& baseline,
                                    std::optional<BillingCheckoutKind> kind) const {
  // With nothing to compare against no change can be claimed, so the payment stays processing.
  if (!baseline) return false;
  if (kind == BillingCheckoutKind::creditPack) {
    // Only a rise counts, since credits may be spent meanwhile: from a baseline of 500, 700 is a
    // change and 300 is not. A balance missing on either side gives false.
    return baseline->creditBalance && snapshot.creditBalance && *snapshot.creditBalance > *baseline->creditBalance;
  }
  if (kind == BillingCheckoutKind::subscription) {
    // The tier has to be new and charged for. A move to a free plan, or to one missing from the
    // loaded catalogue, does not confirm a plan checkout.
    return snapshot.tierKey && snapshot.tierKey != baseline->tierKey && paidTierKeys().contains(*snapshot.tierKey);
  }
  // When the kind is unknown any new value counts, even a lower balance; a value missing from the
  // snapshot does not.
  return (snapshot.tierKey && snapshot.tierKey != baseline->tierKey) ||
         (snapshot.creditBalance && snapshot.creditBalance != baseline->creditBalance);
}

QCoro::Task<qint64> BillingService::waitForCreditBalanceIncrease(std::optional<qint64> above) {
  const QPointer<BillingService> self(this);
  QCoro::Task<CreditBalance> first = m_dependencies.creditBalanceFetcher();
  qint64 balance = (co_await first).balance;
  endIfGone(self);
  // Without a figure to exceed there is nothing to wait for, so the first reading is the result.
  if (!above || balance > *above) co_return balance;
  // One read is already done, so there are at most kCheckoutPollRepeats + 1. A read that fails
  // throws and ends the wait.
  for (int repeat = 0; repeat < kCheckoutPollRepeats; ++repeat) {
    QCoro::Task<void> pausing = pause();
    co_await pausing;
    QCoro::Task<CreditBalance> fetching = m_dependencies.creditBalanceFetcher();
    balance = (co_await fetching).balance;
    endIfGone(self);
    if (balance > *above) break;
  }
  // Returned whether or not it rose, so the caller compares it again.
  co_return balance;
}

QCoro::Task<BillingAccountSnapshot> BillingService::waitForAccountChange(std::optional<BillingAccountSnapshot> baseline,
                                                                         std::optional<BillingCheckoutKind> kind) {
  const QPointer<BillingService> self(this);
  QCoro::Task<BillingAccountSnapshot> first = m_dependencies.accountFetcher();
  BillingAccountSnapshot snapshot = co_await first;
  endIfGone(self);
  // An absent baseline never counts as changed, so in that case all the repeats are used up.
  if (accountChanged(snapshot, baseline, kind)) co_return snapshot;
  for (int repeat = 0; repeat < kCheckoutPollRepeats; ++repeat) {
    QCoro::Task<void> pausing = pause();
    co_await pausing;
    QCoro::Task<BillingAccountSnapshot> fetching = m_dependencies.accountFetcher();
    snapshot = co_await fetching;
    endIfGone(self);
    if (accountChanged(snapshot, baseline, kind)) break;
  }
  // The last snapshot read, changed or not; the caller has to test it again.
  co_return snapshot;
}

QCoro::Task<std::optional<BillingSubscription>> BillingService::waitForSubscriptionChange(
    std::optional<BillingSubscription> previous) {
  const QPointer<BillingService> self(this);
  // The first read comes without a pause: with kCheckoutPollRepeats at 3 there would be four reads
  // and three pauses.
  for (int read = 0; read <= kCheckoutPollRepeats; ++read) {
    if (read > 0) {
      QCoro::Task<void> pausing = pause();
      co_await pausing;
    }
    QCoro::Task<BillingSubscriptionResponse> fetching = m_dependencies.subscriptionFetcher();
    const BillingSubscriptionResponse response = co_await fetching;
    endIfGone(self);
    if (subscriptionDiffers(response.subscription, previous)) co_return response.subscription;
  }
  // Nothing means no read differed. The fields are left to the caller, unlike in
  // waitForSubscriptionTier.
  co_return std::nullopt;
}

QCoro::Task<void> BillingService::handlePaymentReturn(std::optional<QString> sessionID,
                                                      std::optional<BillingAccountSnapshot> accountSnapshot,
                                                      std::optional<BillingCheckoutKind> checkoutKind) {
  assertMainThread();
  if (m_isLoading) co_return;
  // A return that ends after a sign-out or an account switch must not write into the next account's state.
  const quint64 generation = m_accountSessionGeneration;
  const QPointer<BillingService> self(this);
  setLoading(true);
  setErrorMessage(std::nullopt);
  setSuccessMessage(std::nullopt);
  setLastPaymentSessionID(sessionID);
  // What the caller passes wins over the stored checkout, which fills in when nothing is passed,
  // as after a relaunch.
  const std::optional<BillingCheckoutKind> kind = checkoutKind ? checkoutKind : m_pendingCheckoutKind;
  const std::optional<BillingAccountSnapshot> baseline =
      accountSnapshot ? accountSnapshot : m_pendingCheckoutAccountSnapshot;
  // Copied before the first wait, so the comparison at the end uses the state from the start of
  // this return.
  const std::optional<BillingSubscription> baselineSubscription = m_pendingCheckoutSubscription;

  bool confirmed = false;
  std::exception_ptr failure;
  try {
    if (kind == BillingCheckoutKind::creditPack) {
      // A balance passed in goes first, then the one recorded at checkout. With neither, a single
      // read is made and the payment cannot be confirmed.
      const std::optional<qint64> baselineCredit = accountSnapshot && accountSnapshot->creditBalance
                                                       ? accountSnapshot->creditBalance
                                                       : m_pendingCheckoutCreditBalance;
      QCoro::Task<qint64> waiting = waitForCreditBalanceIncrease(baselineCredit);
      const qint64 balance = co_await waiting;
      if (isOver(self, generation)) co_return;
      // The balance answer says nothing about the plan, so the tier is carried over from the
      // baseline, or else from the latest snapshot; otherwise the new snapshot would lose it.
      std::optional<QString> tierKey = baseline && baseline->tierKey ? baseline->tierKey : std::nullopt;
      if (!tierKey && m_latestAccountSnapshot) tierKey = m_latestAccountSnapshot->tierKey;
      setLatestAccountSnapshot(BillingAccountSnapshot{tierKey, balance});
      confirmed = baselineCredit && balance > *baselineCredit;
    } else {
      QCoro::Task<BillingAccountSnapshot> waiting = waitForAccountChange(baseline, kind);
      const BillingAccountSnapshot snapshot = co_await waiting;
      if (isOver(self, generation)) co_return;
      setLatestAccountSnapshot(snapshot);
      // The wait returns its last snapshot in either case, so this test decides. With no known
      // kind and no change seen here, the payment stays processing.
      if (accountChanged(snapshot, baseline, kind)) {
        QCoro::Task<Answered<BillingSubscriptionResponse>> fetching = answerOf(m_dependencies.subscriptionFetcher());
        const Answered<BillingSubscriptionResponse> responseAnswered = co_await fetching;
        const std::optional<BillingSubscriptionResponse>& response = responseAnswered.value;
        if (isOver(self, generation)) co_return;
        // The changed account is proof enough: a failed subscription read leaves the old
        // subscription but does not undo the confirmation.
        if (response) setSubscription(response->subscription);
        confirmed = true;
      } else if (kind == BillingCheckoutKind::subscription) {
        // A failed read while waiting for the subscription counts as no change.
        QCoro::Task<Answered<std::optional<BillingSubscription>>> polling =
            answerOf(waitForSubscriptionChange(baselineSubscription));
        const Answered<std::optional<BillingSubscription>> changed = co_await polling;
        if (isOver(self, generation)) co_return;
        // Two levels: the outer value is missing when a read failed, the inner one when no read
        // differed. Both leave the subscription as it was.
        if (changed.value && *changed.value) setSubscription(*changed.value);
        confirmed = subscriptionDiffers(m_subscription, baselineSubscription);
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Also catches the cancellation that pause() throws when the service ends, so it is not reported
  // as a payment failure.
  if (isOver(self, generation)) co_return;
  if (failure) {
    logFailure("Billing account refresh after payment failed: %1", failure);
    // The event carries only whether there was a session id, not the id itself.
    VornObservability::capture(
        observability::BillingPaymentReconcileFailed{QStringLiteral("payment_success"), sessionID.has_value()},
        failure);
    // The pending checkout is kept, so a later return can be compared with the same baseline.
    setStatus(BillingStatus::failed);
    setErrorMessage(billingText(failure));
    setLoading(false);
    co_return;
  }
  if (confirmed) {
    setStatus(BillingStatus::confirmed);
    setSuccessMessage(QStringLiteral("Payment received."));
    // The purchase is complete, so buying the same pack again must count as a new request and get
    // a new key.
    if (!m_purchaseIntentKeys.isEmpty()) clearPurchaseIntentKeys();
    clearPendingCheckout();
  } else {
    // The baseline and the keys are kept, since the payment may still arrive.
    setStatus(BillingStatus::processing);
    setSuccessMessage(QStringLiteral("Payment is still processing."));
  }
  setLoading(false);
}

void BillingService::handleCheckoutCancelled() {
  assertMainThread();
  setStatus(BillingStatus::cancelled);
  setErrorMessage(std::nullopt);
  setSuccessMessage(std::nullopt);
  if (!m_requestedDeepLinkDestination) setRequestedDeepLinkDestination(BillingDeepLinkDestination::pricing);
  // Also stores the destination set on the line before.
  clearPendingCheckout();
  // The next attempt gets a new key and is not taken for a repeat of the abandoned checkout.
  if (!m_purchaseIntentKeys.isEmpty()) clearPurchaseIntentKeys();
}

QCoro::Task<void> BillingService::handlePortalReturn() {
  assertMainThread();
  if (m_isLoading) co_return;
  const quint64 generation = m_accountSessionGeneration;
  const QPointer<BillingService> self(this);
  setLoading(true);
  setErrorMessage(std::nullopt);
  setSuccessMessage(std::nullopt);
  // A destination set when the portal was opened is kept; this fills in only when there is none.
  if (!m_requestedDeepLinkDestination) setRequestedDeepLinkDestination(BillingDeepLinkDestination::billing);
  persistPendingState();
  std::exception_ptr failure;
  try {
    QCoro::Task<BillingAccountSnapshot> reading = m_dependencies.accountFetcher();
    const BillingAccountSnapshot snapshot = co_await reading;
    if (isOver(self, generation)) co_return;
    // Written before the second read, so a fresh snapshot is kept even if the subscription then
    // fails to load.
    setLatestAccountSnapshot(snapshot);
    QCoro::Task<BillingSubscriptionResponse> fetching = m_dependencies.subscriptionFetcher();
    const BillingSubscriptionResponse response = co_await fetching;
    if (isOver(self, generation)) co_return;
    setSubscription(response.subscription);
  } catch (...) {
    failure = std::current_exception();
  }
  if (isOver(self, generation)) co_return;
  if (failure) {
    logFailure("Billing account refresh after portal return failed: %1", failure);
    VornObservability::capture(observability::BillingPaymentReconcileFailed{QStringLiteral("portal_return"), false},
                               failure);
    setStatus(BillingStatus::failed);
    setErrorMessage(billingText(failure));
  } else {
    // There is no baseline and no poll here: confirmed means both reads succeeded, not that
    // something changed in the portal.
    setStatus(BillingStatus::confirmed);
  }
  setLoading(false);
}

// --- Cancellation and plan changes ----------------------------------------------------------------------------------

QCoro::Task<void> BillingService::cancelSubscription(bool atPeriodEnd) {
  assertMainThread();
  if (m_isLoading) co_return;
  const quint64 generation = m_accountSessionGeneration;
  const QPointer<BillingService> self(this);
  setLoading(true);
  setErrorMessage(std::nullopt);
  setSuccessMessage(std::nullopt);
  QCoro::Task<Answered<BillingSubscriptionResponse>> cancelling =
      answerOf(m_dependencies.subscriptionCanceller(atPeriodEnd));
  const auto [response, failure] = co_await cancelling;
  if (isOver(self, generation)) co_return;
  if (failure) {
    logFailure("Billing subscription cancellation failed: %1", failure);
    setStatus(BillingStatus::failed);
    setErrorMessage(billingText(failure));
  } else {
    // The answer replaces the held subscription, also when it carries none.
    setSubscription(response->subscription);
    setStatus(BillingStatus::confirmed);
    setSuccessMessage(QStringLiteral("Plan cancellation scheduled."));
  }
  finishLoading(generation);
}

QCoro::Task<std::optional<BillingSubscription>> BillingService::waitForSubscriptionTier(QString tierKey,
                                                                                        quint64 generation) {
  const QPointer<BillingService> self(this);
  // At most kUpgradePollReads reads, the first without a pause.
  for (int read = 0; read < kUpgradePollReads; ++read) {
    if (read > 0) {
      QCoro::Task<void> pausing = pause();
      co_await pausing;
      // Throws rather than returns, so that an empty result has one meaning: the tier has not
      // shown up yet.
      if (isOver(self, generation)) throw OperationCancelled();
    }
    QCoro::Task<BillingSubscriptionResponse> fetching = m_dependencies.subscriptionFetcher();
    const BillingSubscriptionResponse response = co_await fetching;
    if (isOver(self, generation)) throw OperationCancelled();
    if (response.subscription) {
      // Set on each read that has a subscription, so observers follow the steps before the awaited
      // tier appears.
      setSubscription(response.subscription);
      if (response.subscription->tierKey == tierKey) co_return response.subscription;
    }
  }
  co_return std::nullopt;
}

// Polls for the pending tier and ends as applied or processing. It throws when the session is over
// or a subscription read fails, and its two callers decide what that means for the user.
QCoro::Task<BillingSubscriptionChangeOutcome> BillingService::confirmPendingSubscriptionChange(quint64 generation) {
  using Kind = BillingSubscriptionChangeOutcome::Kind;
  const QPointer<BillingService> self(this);
  if (isOver(self, generation)) throw OperationCancelled();
  // Nothing pending: nothing to confirm and nothing written.
  if (!m_pendingSubscriptionChangeTierKey) co_return BillingSubscriptionChangeOutcome{Kind::processing, std::nullopt};
  QCoro::Task<std::optional<BillingSubscription>> polling =
      waitForSubscriptionTier(*m_pendingSubscriptionChangeTierKey, generation);
  const std::optional<BillingSubscription> shown = co_await polling;
  if (isOver(self, generation)) throw OperationCancelled();
  // The pending tier is not cleared, so refreshPendingSubscriptionChange can ask again later.
  if (!shown) {
    setStatus(BillingStatus::processing);
    co_return settled(Kind::processing);
  }
  setSubscription(shown);
  // The subscription already proves the change, so a failed account read is ignored and the old
  // snapshot stays. The catch takes whatever is thrown, which is why the session is tested again
  // after it.
  try {
    QCoro::Task<BillingAccountSnapshot> reading = m_dependencies.accountFetcher();
    const BillingAccountSnapshot snapshot = co_await reading;
    if (!isOver(self, generation)) setLatestAccountSnapshot(snapshot);
  } catch (...) {
  }
  if (isOver(self, generation)) throw OperationCancelled();
  clearPendingSubscriptionChange();
  setStatus(BillingStatus::confirmed);
  co_return settled(Kind::applied);
}

QCoro::Task<std::optional<BillingSubscriptionChangeOutcome>> BillingService::reconcileAcknowledgedUpgrade(
    quint64 generation) {
  const QPointer<BillingService> self(this);
  QCoro::Task<Answered<BillingSubscriptionChangeOutcome>> confirming =
      answerOf(confirmPendingSubscriptionChange(generation));
  const auto [outcome, failure] = co_await confirming;
  if (!failure) co_return outcome;
  // The session ended during the wait, which is no failure to report, and the fields belong to the
  // next session.
  if (isOver(self, generation)) co_return std::nullopt;
  logFailure("Acknowledged billing upgrade reconciliation failed: %1", failure);
  // The back end has already accepted the upgrade, so a failed read leaves it processing, not
  // failed, and the pending tier stays for a later refresh.
  setStatus(BillingStatus::processing);
  co_return settled(BillingSubscriptionChangeOutcome::Kind::processing);
}

QCoro::Task<std::optional<BillingSubscriptionChangeOutcome>> BillingService::reconcileSubscriptionChange(
    BillingTier target, bool revertingScheduledChange, bool resuming, quint64 generation) {
  using Kind = BillingSubscriptionChangeOutcome::Kind;
  const QPointer<BillingService> self(this);
  // Used when a replay answers a change that is no upgrade: a replay brings no subscription, so
  // the outcome is worked out from a fresh read.
  QCoro::Task<Answered<BillingSubscriptionResponse>> fetching = answerOf(m_dependencies.subscriptionFetcher());
  const Answered<BillingSubscriptionResponse> responseAnswered = co_await fetching;
  const std::optional<BillingSubscriptionResponse>& response = responseAnswered.value;
  if (isOver(self, generation)) co_return std::nullopt;
  const auto unconfirmed = [this] {
    setStatus(BillingStatus::failed);
    setErrorMessage(QString::fromLatin1(kChangeUnconfirmedText));
  };
  if (!response || !response->subscription) {
    unconfirmed();
    co_return std::nullopt;
  }
  const BillingSubscription& subscription = *response->subscription;
  setSubscription(subscription);
  // Provisional: when none of the cases below matches, unconfirmed() replaces it with failed.
  setStatus(BillingStatus::confirmed);
  // Reverting and resuming are tested first because there the target is the current plan, and
  // success shows as something gone: no scheduled tier, or no cancellation.
  if (revertingScheduledChange && !subscription.scheduledTierKey) {
    co_return settled(Kind::reverted);
  }
  if (resuming && !subscription.isCancellationScheduled()) {
    co_return settled(Kind::resumed);
  }
  // A move to a free plan shows as a cancellation of the paid one, not as a scheduled tier.
  if (!target.isPaid() && subscription.isCancellationScheduled()) {
    co_return settled(Kind::freeCancellationScheduled, subscription.scheduledCancellationDate());
  }
  // For a target "basic", a scheduledTierKey of "basic" gives scheduled with its date; any other
  // value, or none, leaves the change unconfirmed.
  if (subscription.scheduledTierKey == target.key) {
    co_return settled(Kind::scheduled, scheduledChangeDate(subscription));
  }
  unconfirmed();
  co_return std::nullopt;
}

QCoro::Task<std::optional<BillingSubscriptionChangeOutcome>> BillingService::changeSubscription(QString tierKey) {
  using Kind = BillingSubscriptionChangeOutcome::Kind;
  assertMainThread();
  if (m_isLoading) co_return std::nullopt;
  const std::optional<BillingTier> target = tierWithKey(tierKey);
  const std::optional<BillingTier> current = currentTier();
  // The current plan is needed as well as the target: without it an upgrade cannot be told from a
  // downgrade.
  if (!target || !current) {
    setStatus(BillingStatus::failed);
    setErrorMessage(QString::fromLatin1(kPlanUnavailableText));
    co_return std::nullopt;
  }
  const quint64 generation = m_accountSessionGeneration;
  const QPointer<BillingService> self(this);
  setLoading(true);
  setErrorMessage(std::nullopt);
  setSuccessMessage(std::nullopt);

  // Copied before the request, because the answer overwrites m_subscription while the intent has
  // to be judged by the state before it.
  const std::optional<BillingSubscription> before = m_subscription;
  const bool sameTier = target->key == current->key;
  // Choosing the current plan is how a user takes back a scheduled change or a cancellation. The
  // two flags exclude each other: a scheduled tier makes it a revert, and only without one can it
  // be a resume.
  const bool reverting = sameTier && before && before->scheduledTierKey.has_value();
  const bool resuming = sameTier && before && !before->scheduledTierKey && before->isCancellationScheduled();
  // An absent price counts as 0. From 1000 to 2500 cents is an upgrade; from 2500 to 1000, or
  // between equal prices, is not.
  const bool upgrade = current->priceCents.value_or(0) < target->priceCents.value_or(0);
  const QString key = subscriptionChangeIdempotencyKey(tierKey);

  QCoro::Task<Answered<BillingSubscriptionResponse>> changing =
      answerOf(m_dependencies.subscriptionChanger(tierKey, key));
  const auto [response, failure] = co_await changing;
  if (isOver(self, generation)) co_return std::nullopt;

  const auto dropIntent = [this] {
    setSubscriptionChangeIntent(std::nullopt, std::nullopt);
    persistPendingState();
  };
  const auto failWith = [this](const std::exception_ptr& error) {
    logFailure("Billing subscription change failed: %1", error);
    setStatus(BillingStatus::failed);
    setErrorMessage(billingText(error));
  };

  std::optional<BillingSubscriptionChangeOutcome> outcome;
  // A replay means an earlier try with this key got through, so it takes the path of success, but
  // without a subscription to store.
  if (!failure || isReplay(failure)) {
    if (!failure) setSubscription(response->subscription);
    // The key has done its work. If it stayed, a later change to the same tier would go out as a
    // repeat of this one.
    dropIntent();
    if (upgrade) {
      // The answer alone does not settle an upgrade: the tier is marked pending, then polled for
      // until the subscription shows it.
      markPlanChangeProcessing(tierKey);
      QCoro::Task<std::optional<BillingSubscriptionChangeOutcome>> confirming =
          reconcileAcknowledgedUpgrade(generation);
      outcome = co_await confirming;
    } else if (failure) {
      QCoro::Task<std::optional<BillingSubscriptionChangeOutcome>> confirming =
          reconcileSubscriptionChange(*target, reverting, resuming, generation);
      outcome = co_await confirming;
    } else {
      const std::optional<BillingSubscription>& returned = response->subscription;
      // Drops the wait for an earlier upgrade, which this change replaces.
      clearPendingSubscriptionChange();
      setStatus(BillingStatus::confirmed);
      if (reverting) {
        outcome = settled(Kind::reverted);
      } else if (resuming) {
        outcome = settled(Kind::resumed);
      } else if (!target->isPaid()) {
        outcome =
            settled(Kind::freeCancellationScheduled, returned ? returned->scheduledCancellationDate() : std::nullopt);
      } else {
        // Without a subscription in the answer the outcome has no date.
        outcome = settled(Kind::scheduled, scheduledChangeDate(returned));
      }
    }
  } else if (isSameTierError(failure)) {
    dropIntent();
    // The back end says the account is already on this tier, so a fresh read decides whether that
    // is what the user wanted.
    QCoro::Task<Answered<BillingSubscriptionResponse>> fetching = answerOf(m_dependencies.subscriptionFetcher());
    const Answered<BillingSubscriptionResponse> freshAnswered = co_await fetching;
    const std::optional<BillingSubscriptionResponse>& fresh = freshAnswered.value;
    if (isOver(self, generation)) co_return std::nullopt;
    if (fresh && fresh->subscription) {
      const BillingSubscription& now = *fresh->subscription;
      setSubscription(now);
      // Only a subscription that shows the tier turns the refusal into a success; otherwise the
      // outcome stays empty and the original error is shown below.
      if (now.tierKey == tierKey) {
        clearPendingSubscriptionChange();
        setStatus(BillingStatus::confirmed);
        setErrorMessage(std::nullopt);
        if (reverting && !now.scheduledTierKey) {
          outcome = settled(Kind::reverted);
        } else if (resuming && !now.isCancellationScheduled()) {
          outcome = settled(Kind::resumed);
        } else {
          outcome = settled(Kind::applied);
        }
      }
    }
    if (!outcome) failWith(failure);
  } else {
    // A refusal is final; a failure on the way keeps the key so the retry is recognised as the same request.
    if (isClientError(failure)) dropIntent();
    failWith(failure);
  }
  // The service went while the change was confirmed.
  if (!self) co_return std::nullopt;
  finishLoading(generation);
  co_return outcome;
}

QCoro::Task<std::optional<BillingSubscriptionChangeOutcome>> BillingService::refreshPendingSubscriptionChange() {
  assertMainThread();
  // An empty result here means that nothing is pending or another flow is running; no field is
  // written.
  if (!m_pendingSubscriptionChangeTierKey || m_isLoading) co_return std::nullopt;
  const quint64 generation = m_accountSessionGeneration;
  const QPointer<BillingService> self(this);
  setLoading(true);
  setErrorMessage(std::nullopt);
  QCoro::Task<Answered<BillingSubscriptionChangeOutcome>> confirming =
      answerOf(confirmPendingSubscriptionChange(generation));
  const auto [outcome, failure] = co_await confirming;
  if (!self) co_return std::nullopt;
  // After a reset the failure is just the flow being ended, and the next session must not see it.
  if (failure && !generationChanged(generation)) {
    logFailure("Pending billing subscription change refresh failed: %1", failure);
    // A failed read says nothing about the change itself, so the status stays processing beside
    // the error text and the pending tier is kept for another try.
    setStatus(BillingStatus::processing);
    setErrorMessage(billingText(failure));
  }
  finishLoading(generation);
  // Empty when the confirmation failed.
  co_return outcome;
}

}  // namespace vorn
