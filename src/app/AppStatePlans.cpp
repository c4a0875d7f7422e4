// The plans flows on the root state: the plans dialog and its load, the free-plan choice, checkouts in the browser,
// plan changes, the return from the browser, billing links and the routing after a sign-in. The billing service
// talks to the back end; these decide when to call it and what the user sees.

#include "app/AppState.h"

#include "app/EditorLeaveReasons.h"

#include "app/FreePlanChoiceStore.h"
#include "backend/VornError.h"
#include "billing/BillingService.h"
#include "billing/CreditBalanceService.h"
#include "generation/catalog/ModelCatalogService.h"
#include "media/VornObservability.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/SystemBrowser.h"

#include <QPointer>
#include <QUrl>

namespace vorn {
namespace {

std::optional<BillingTier> tierWithKey(const QList<BillingTier>& tiers, const QString& key) {
  for (const BillingTier& tier : tiers) {
    if (tier.key == key) return tier;
  }
  return std::nullopt;
}

}  // namespace

void AppState::startModelCatalogRefresh() {
  // Finishes on its own; the routing does not wait for it.
  if (m_modelCatalog) m_modelCatalog->refresh();
}

void AppState::openBrowserAddress(const QString& address) {
  // A checkout or portal address comes from the back end; only a web address over TLS is handed to the desktop,
  // never a file, a program's scheme or plain http.
  const QUrl url(address, QUrl::StrictMode);
  if (!isWebLink(url) || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
    qCWarning(logNetwork).noquote() << QStringLiteral("Billing address not opened: not an https address");
    return;
  }
  m_openURL(url);
}

// --- The plans dialog -----------------------------------------------------------------------------------------------

QCoro::Task<void> AppState::openPlansDialog() {
  QCoro::Task<void> opening = openPlansDialog(PlansDialogSection::plans, std::nullopt);
  co_await opening;
}

QCoro::Task<void> AppState::openPlansDialog(PlansDialogSection section,
                                            std::optional<CreditPackPurchaseContext> purchaseContext) {
  assertMainThread();
  if (!m_currentUser) {
    // Without an account service a sign-in screen could never lead to the plans: say so where the person is.
    if (m_launchConfiguration.isVerification()) {
      setAuthNotice(AuthNotice::of(AuthNotice::Kind::accountServiceUnavailable));
    } else {
      // Asked for in a project opened signed out: the sign-in leaves it as Close Project does.
      QCoro::Task<bool> leaving = navigateOffTheEditor(AppRoute::signIn(), {}, editorleave::plansSignedOut());
      co_await leaving;
    }
    co_return;
  }
  const bool paid = hasPaidPlan();
  const PlansDialogContext context = paid ? PlansDialogContext::manageSubscription : PlansDialogContext::upgrade;
  // Credit packs are for paying accounts; everyone else sees the plans.
  const PlansDialogSection shown = paid ? section : PlansDialogSection::plans;
  if (!(paid && shown == PlansDialogSection::creditPacks)) purchaseContext.reset();
  QCoro::Task<void> presenting = presentPlansDialog(context, shown, purchaseContext);
  co_await presenting;
}

QCoro::Task<void> AppState::offerPlansAfterSignIn() {
  if (!m_currentUser) {
    navigate(AppRoute::signIn());
    co_return;
  }
  QCoro::Task<void> presenting = presentPlansDialog(PlansDialogContext::postSignIn, PlansDialogSection::plans, std::nullopt);
  co_await presenting;
}

QCoro::Task<void> AppState::retryPlansDialog() {
  if (!m_failedPlansDialogContext) co_return;
  QCoro::Task<void> presenting =
      presentPlansDialog(*m_failedPlansDialogContext, m_plansDialogSection, m_creditPackPurchaseContext);
  co_await presenting;
}

QCoro::Task<void> AppState::presentPlansDialog(PlansDialogContext context, PlansDialogSection section,
                                               std::optional<CreditPackPurchaseContext> purchaseContext) {
  assertMainThread();
  if (m_loadingPlansDialogContext) co_return;
  const QUuid requestID = QUuid::createUuid();
  setPlansDialogRequestID(requestID);
  setLoadingPlansDialogContext(context);
  setFailedPlansDialogContext(std::nullopt);
  setPlansDialogSection(section);
  setCreditPackPurchaseContext(section == PlansDialogSection::creditPacks ? purchaseContext : std::nullopt);
  setPlansDialogContext(context);
  // A dismissed or replaced load stops at its next check, changing nothing more.
  // The application may go while a load is out (its requests end with it): nothing is touched then.
  const QPointer<AppState> self(this);
  const auto stillCurrent = [this, self, requestID] { return self && m_plansDialogRequestID == requestID; };

  QCoro::Task<bool> tiers = m_billing->loadTiers();
  co_await tiers;
  if (!stillCurrent()) co_return;
  if (hasPaidPlan()) {
    QCoro::Task<void> subscription = m_billing->refreshSubscription();
    co_await subscription;
    if (!stillCurrent()) co_return;
  }
  if (hasPaidPlan()) {
    QCoro::Task<bool> packs = m_billing->loadPacks();
    co_await packs;
    if (!stillCurrent()) co_return;
  }
  setLoadingPlansDialogContext(std::nullopt);
  setPlansDialogRequestID(std::nullopt);
  if (!m_currentUser) co_return;
  if (m_billing->availableTiers().isEmpty()) {
    setFailedPlansDialogContext(context);
    co_return;
  }
  if (m_plansDialogSection == PlansDialogSection::creditPacks && !hasPaidPlan()) {
    setPlansDialogSection(PlansDialogSection::plans);
  }
  setFailedPlansDialogContext(std::nullopt);
}

void AppState::selectPlansDialogSection(PlansDialogSection section) {
  if (!m_plansDialogContext) return;
  if (section == PlansDialogSection::plans || hasPaidPlan()) setPlansDialogSection(section);
}

void AppState::requestPlanCancellation() {
  if (m_plansDialogContext == PlansDialogContext::manageSubscription) setPlanCancellationConfirmationPresented(true);
}

void AppState::requestPlanResume() {
  const auto& subscription = m_billing->subscription();
  if (m_plansDialogContext == PlansDialogContext::manageSubscription && subscription &&
      subscription->isCancellationScheduled() && !m_billing->isLoading()) {
    setPlanResumeConfirmationPresented(true);
  }
}

void AppState::requestPlanChange(const QString& tierKey) {
  if (m_plansDialogContext == PlansDialogContext::manageSubscription &&
      tierWithKey(m_billing->availableTiers(), tierKey) && !m_billing->isLoading()) {
    setPendingPlanChangeTierKey(tierKey);
  }
}

void AppState::cancelPlanChangeRequest() { setPendingPlanChangeTierKey(std::nullopt); }

void AppState::closePlansDialogFields() {
  setPlansDialogContext(std::nullopt);
  setPlansDialogSection(PlansDialogSection::plans);
  setCreditPackPurchaseContext(std::nullopt);
  setPlanCancellationConfirmationPresented(false);
  setPlanResumeConfirmationPresented(false);
  setPendingPlanChangeTierKey(std::nullopt);
}

void AppState::dismissPlansDialog() {
  assertMainThread();
  closePlansDialogFields();
  setLoadingPlansDialogContext(std::nullopt);
  setFailedPlansDialogContext(std::nullopt);
  setPlansDialogRequestID(std::nullopt);
}

// --- The free plan --------------------------------------------------------------------------------------------------

void AppState::continueWithFreePlan() {
  assertMainThread();
  if (!m_currentUser) {
    navigate(AppRoute::signIn());
    return;
  }
  if (m_freePlanChoiceStore) m_freePlanChoiceStore->recordContinuedWithFreePlan(m_currentUser->id);
  setHasContinuedWithFreePlan(true);
  // A running load's fields stay; its identifier check ends it.
  closePlansDialogFields();
  if (m_previousRoute.kind() == AppRoute::Case::editor) {
    // A copy: the navigation overwrites the previous route first.
    const AppRoute editor = m_previousRoute;
    navigate(editor);
  } else {
    setProjectListEntrySource(EntryFlowAuthSource::planSelection);
    navigate(AppRoute::projectList());
  }
  startModelCatalogRefresh();
}

bool AppState::restoreFreePlanChoice(const QString& userID) {
  const bool stored = m_freePlanChoiceStore && m_freePlanChoiceStore->hasContinuedWithFreePlan(userID);
  if (stored) setHasContinuedWithFreePlan(true);
  return stored;
}

// --- Checkouts and plan changes -------------------------------------------------------------------------------------

QCoro::Task<void> AppState::runCheckout(QCoro::Task<std::optional<BillingCheckoutSessionResponse>> starting,
                                        QString checkoutType, QString key, QString failureLog) {
  std::optional<BillingCheckoutSessionResponse> session;
  try {
    session = co_await starting;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    qCCritical(logNetwork).noquote() << failureLog.arg(describeError(error));
    VornObservability::capture(observability::BillingCheckoutFailed{checkoutType, key}, error);
    setBillingNotice(BillingNotice::of(BillingNotice::Kind::failed));
    co_return;
  }
  // A replay settled by the billing service opens nothing.
  if (session) openBrowserAddress(session->url);
}

QCoro::Task<void> AppState::startSubscriptionCheckout(QString tierKey) {
  assertMainThread();
  const std::optional<BillingTier> tier = tierWithKey(m_billing->availableTiers(), tierKey);
  // A paying account changes plan instead; a free or the current tier needs no checkout.
  if (!m_currentUser || !tier || !tier->isPaid() || tier->isCurrent || hasPaidPlan()) co_return;
  m_billing->clearErrorMessage();
  VornObservability::record(observability::BillingCheckoutStarted{
      QStringLiteral("subscription"), tierKey.isEmpty() ? std::nullopt : std::optional<QString>(tierKey)});
  QCoro::Task<void> running =
      runCheckout(m_billing->startSubscriptionCheckout(tierKey, std::nullopt, std::nullopt), QStringLiteral("subscription"),
                  tierKey, QStringLiteral("Billing subscription checkout failed: %1"));
  co_await running;
}

QCoro::Task<void> AppState::purchaseCreditPack(QString packKey) {
  assertMainThread();
  bool known = false;
  for (const BillingPack& pack : m_billing->availablePacks()) known |= pack.key == packKey;
  if (!m_currentUser || !hasPaidPlan() || !known) co_return;
  m_billing->clearErrorMessage();
  // The billing service leaves the breadcrumb of a pack checkout itself.
  QCoro::Task<void> running = runCheckout(m_billing->startPackCheckout(packKey, std::nullopt, std::nullopt),
                                          QStringLiteral("pack"), packKey,
                                          QStringLiteral("Billing credit-pack checkout failed: %1"));
  co_await running;
}

QCoro::Task<void> AppState::openBillingPortal(BillingDeepLinkDestination returnDestination) {
  assertMainThread();
  if (!hasPaidPlan()) co_return;
  m_billing->clearErrorMessage();
  std::optional<QString> address;
  try {
    QCoro::Task<std::optional<QString>> creating = m_billing->createPortalSession(std::nullopt, returnDestination);
    address = co_await creating;
  } catch (...) {
    qCCritical(logNetwork).noquote()
        << QStringLiteral("Billing portal session failed: %1").arg(describeError(std::current_exception()));
    setBillingNotice(BillingNotice::of(BillingNotice::Kind::failed));
    co_return;
  }
  if (address) openBrowserAddress(*address);
}

QCoro::Task<void> AppState::cancelSubscription() {
  assertMainThread();
  if (!hasPaidPlan()) co_return;
  QCoro::Task<void> cancelling = m_billing->cancelSubscription(true);
  co_await cancelling;
  if (m_billing->status() == BillingStatus::failed) {
    setBillingNotice(BillingNotice::of(BillingNotice::Kind::failed));
    co_return;
  }
  const auto& subscription = m_billing->subscription();
  setBillingNotice(
      BillingNotice::cancellationScheduled(subscription ? subscription->scheduledCancellationDate() : std::nullopt));
  QCoro::Task<void> user = refreshCurrentUser();
  co_await user;
  QCoro::Task<void> credits = m_creditBalance->refresh();
  co_await credits;
}

QCoro::Task<void> AppState::resumeSubscription() {
  assertMainThread();
  const auto& subscription = m_billing->subscription();
  const std::optional<BillingTier> current = currentBillingTier();
  if (!hasPaidPlan() || !subscription || !subscription->isCancellationScheduled() || !current) co_return;
  // Changing to the plan the account already has withdraws the scheduled cancellation.
  QCoro::Task<void> changing = changeSubscription(current->key);
  co_await changing;
}

QCoro::Task<void> AppState::changeSubscription(QString tierKey) {
  assertMainThread();
  if (!m_currentUser) co_return;
  const QString accountID = m_currentUser->id;
  const std::optional<BillingTier> tier = tierWithKey(m_billing->availableTiers(), tierKey);
  if (!hasPaidPlan() || !tier) co_return;
  QCoro::Task<std::optional<BillingSubscriptionChangeOutcome>> changing = m_billing->changeSubscription(tierKey);
  const std::optional<BillingSubscriptionChangeOutcome> outcome = co_await changing;
  // Another account signed in while the request ran: its banner is not this change's to set.
  if (!m_currentUser || m_currentUser->id != accountID) co_return;
  if (!outcome) {
    setBillingNotice(BillingNotice::of(BillingNotice::Kind::failed));
    co_return;
  }
  using Outcome = BillingSubscriptionChangeOutcome::Kind;
  using Notice = BillingNotice::Kind;
  switch (outcome->kind) {
    case Outcome::scheduled:
    case Outcome::freeCancellationScheduled:
      setBillingNotice(BillingNotice::planChangeScheduled(tier->displayName, outcome->effectiveDate));
      break;
    case Outcome::applied:
      setBillingNotice(BillingNotice::named(Notice::planChanged, tier->displayName));
      break;
    case Outcome::reverted:
      setBillingNotice(BillingNotice::of(Notice::planChangeReverted));
      break;
    case Outcome::resumed:
      setBillingNotice(BillingNotice::named(Notice::subscriptionResumed, tier->displayName));
      break;
    case Outcome::processing:
      setBillingNotice(BillingNotice::named(Notice::planChangeProcessing, tier->displayName));
      break;
  }
  QCoro::Task<void> reloading = reloadAfterPlanChange();
  co_await reloading;
}

QCoro::Task<void> AppState::reloadAfterPlanChange() {
  QCoro::Task<void> user = refreshCurrentUser();
  co_await user;
  QCoro::Task<bool> tiers = m_billing->loadTiers();
  co_await tiers;
  QCoro::Task<void> credits = m_creditBalance->refresh();
  co_await credits;
}

// --- Returning from the browser, links and the routing after a sign-in ----------------------------------------------

QCoro::Task<void> AppState::reconcileBillingReturn() {
  assertMainThread();
  if (const std::optional<QString> pendingKey = m_billing->pendingSubscriptionChangeTierKey()) {
    const std::optional<BillingTier> tier = tierWithKey(m_billing->availableTiers(), *pendingKey);
    const QString name = tier ? tier->displayName : QStringLiteral("selected plan");
    QCoro::Task<std::optional<BillingSubscriptionChangeOutcome>> refreshing =
        m_billing->refreshPendingSubscriptionChange();
    const std::optional<BillingSubscriptionChangeOutcome> outcome = co_await refreshing;
    if (outcome && outcome->kind == BillingSubscriptionChangeOutcome::Kind::applied) {
      setBillingNotice(BillingNotice::named(BillingNotice::Kind::planChanged, name));
      QCoro::Task<void> reloading = reloadAfterPlanChange();
      co_await reloading;
    } else if (m_billing->status() == BillingStatus::processing) {
      setBillingNotice(BillingNotice::named(BillingNotice::Kind::planChangeProcessing, name));
    } else {
      setBillingNotice(BillingNotice::of(BillingNotice::Kind::failed));
    }
    co_return;
  }
  if (m_billing->status() != BillingStatus::processing) co_return;
  setBillingNotice(BillingNotice::of(BillingNotice::Kind::processing));
  QCoro::Task<void> confirming = m_billing->handlePaymentReturn(m_billing->lastPaymentSessionID(), std::nullopt, std::nullopt);
  co_await confirming;
  if (m_billing->status() == BillingStatus::failed) {
    setBillingNotice(BillingNotice::of(BillingNotice::Kind::failed));
    co_return;
  }
  if (m_billing->status() != BillingStatus::confirmed) co_return;
  setBillingNotice(BillingNotice::confirmed(m_billing->lastPaymentSessionID()));
  QCoro::Task<void> refreshing = refreshAccountAfterSettledPayment();
  co_await refreshing;
}

QCoro::Task<void> AppState::refreshAfterActivation() {
  assertMainThread();
  QCoro::Task<void> reconciling = reconcileBillingReturn();
  co_await reconciling;
  // A pending change or checkout is settled by the reconciliation alone; a second refresh would race it.
  if (m_billing->pendingSubscriptionChangeTierKey() || m_billing->status() == BillingStatus::processing) co_return;
  if (m_currentUser) startEntitlementsStream();
  QCoro::Task<void> refreshing = refreshEntitlements(EntitlementsRefreshReason::foreground);
  co_await refreshing;
}

QCoro::Task<void> AppState::handleBillingDeepLinkDestination(std::optional<BillingDeepLinkDestination> destination) {
  assertMainThread();
  if (!destination) co_return;
  if (*destination == BillingDeepLinkDestination::billing && m_currentUser && hasPaidPlan() && m_activeEditor) {
    m_activeEditor->requestCreditsDialog();
    co_return;
  }
  // Every other destination is shown outside the editor: an open project is left as Close Project leaves it, and
  // stays open when the person keeps it.
  const QPointer<AppState> self(this);
  QCoro::Task<bool> leaving = editorLeft(editorleave::billingLink());
  const bool left = co_await leaving;
  if (!self || !left) co_return;
  if (!m_currentUser) {
    setDeferredBillingDeepLinkDestination(destination);
    navigate(AppRoute::signIn());
    co_return;
  }
  if (*destination == BillingDeepLinkDestination::billing) {
    navigate(AppRoute::projectList());
    QCoro::Task<void> opening = openPlansDialog(PlansDialogSection::creditPacks, std::nullopt);
    co_await opening;
    co_return;
  }
  if (m_freePlanChoiceStore && m_freePlanChoiceStore->hasContinuedWithFreePlan(m_currentUser->id)) {
    setHasContinuedWithFreePlan(true);
  }
  navigate(AppRoute::projectList());
  if (hasPaidPlan()) {
    QCoro::Task<void> opening = openPlansDialog(PlansDialogSection::plans, std::nullopt);
    co_await opening;
  } else if (m_hasContinuedWithFreePlan) {
    QCoro::Task<void> presenting =
        presentPlansDialog(PlansDialogContext::upgrade, PlansDialogSection::plans, std::nullopt);
    co_await presenting;
  } else {
    QCoro::Task<void> offering = offerPlansAfterSignIn();
    co_await offering;
  }
}

QCoro::Task<void> AppState::routeAfterSignIn(QString accountID, EntryFlowAuthSource entrySource,
                                             bool isRouteSuppressedForDeepLink) {
  assertMainThread();
  // The window may close while a request is out (the requests end with it): nothing is touched then.
  const QPointer<AppState> self(this);
  if (hasPaidPlan()) {
    QCoro::Task<void> subscription = m_billing->refreshSubscription();
    co_await subscription;
    if (!self) co_return;
    QCoro::Task<bool> packs = m_billing->loadPacks();
    co_await packs;
    if (!self) co_return;
    QCoro::Task<void> credits = m_creditBalance->refresh();
    co_await credits;
    if (!self) co_return;
  }
  if (isRouteSuppressedForDeepLink) {
    // The link decides where the user is; only a deferred billing destination is carried out.
    setShouldSuppressNextStoredSessionRouteForDeepLink(false);
    if (const std::optional<BillingDeepLinkDestination> deferred = m_deferredBillingDeepLinkDestination) {
      setDeferredBillingDeepLinkDestination(std::nullopt);
      QCoro::Task<void> following = handleBillingDeepLinkDestination(deferred);
      co_await following;
      if (!self) co_return;
    }
  } else if (m_pendingPasswordResetToken) {
    // The reset's sign-in is off the editor (one the person went back to after following the link).
    QCoro::Task<bool> leaving = navigateOffTheEditor(AppRoute::signIn(), {}, editorleave::passwordResetLink());
    co_await leaving;
  } else {
    const bool choseFreePlan = restoreFreePlanChoice(accountID);
    setProjectListEntrySource(entrySource);
    // A project opened while the stored session was still being read stays open: the account joins it there. One the
    // person went back to while their sign-in was out is left for the list as Close Project leaves it, and stays
    // open, without the plans, when they keep it.
    if (entrySource != EntryFlowAuthSource::storedSession || m_route.kind() != AppRoute::Case::editor) {
      QCoro::Task<bool> leaving = navigateOffTheEditor(AppRoute::projectList());
      const bool left = co_await leaving;
      if (!self) co_return;
      if (!left) {
        startModelCatalogRefresh();
        co_return;
      }
    }
    if (const std::optional<BillingDeepLinkDestination> deferred = m_deferredBillingDeepLinkDestination) {
      setDeferredBillingDeepLinkDestination(std::nullopt);
      QCoro::Task<void> following = handleBillingDeepLinkDestination(deferred);
      co_await following;
    } else if (!choseFreePlan && !hasPaidPlan()) {
      QCoro::Task<void> offering = offerPlansAfterSignIn();
      co_await offering;
    } else {
      setPlansDialogContext(std::nullopt);
    }
    if (!self) co_return;
  }
  startModelCatalogRefresh();
}

}  // namespace vorn
