/*
 * Connects the plans dialog to the application state: one way it gathers what the dialog shows,
 * the other way it passes on what the user asks for. Change signals from the state, billing and
 * credit balance all become one changed() without data, after which a listener calls state() for a
 * fresh snapshot. Simple commands are forwarded at once, while longer operations go through
 * awaitOnState as tasks. The state is held by a weak pointer, so each path checks it before use.
 */
#include "app/AppPlansHost.h"

#include "app/AppState.h"
#include "billing/BillingService.h"
#include "billing/CreditBalanceService.h"

namespace vorn {

AppPlansHost::AppPlansHost(AppState* appState, QObject* parent) : PlansHost(parent), m_appState(appState) {
  // With no state nothing is connected: changed() is not emitted from here, state() returns
  // defaults and the commands do nothing.
  if (!appState) return;
  const auto announce = [this] { Q_EMIT changed(); };
  // The braced list needs pointers of one type, so a signal with other parameters, or of another
  // class like the two below, takes a connect of its own.
  for (auto signal : {&AppState::currentUserChanged, &AppState::plansDialogContextChanged,
                      &AppState::plansDialogSectionChanged, &AppState::creditPackPurchaseContextChanged,
                      &AppState::isPlanCancellationConfirmationPresentedChanged,
                      &AppState::isPlanResumeConfirmationPresentedChanged, &AppState::pendingPlanChangeTierKeyChanged,
                      &AppState::loadingPlansDialogContextChanged, &AppState::failedPlansDialogContextChanged,
                      &AppState::planChanged}) {
    // Passing this as the context object ends the connection when the host is destroyed, so the
    // lambda cannot run on a dead host.
    connect(appState, signal, this, announce);
  }
  connect(&appState->billing(), &BillingService::stateChanged, this, announce);
  connect(&appState->creditBalance(), &CreditBalanceService::balanceChanged, this, announce);
}

// Nothing is cached: each call reads the current values and returns them by value, so a snapshot
// already handed out does not follow later changes.
PlansViewState AppPlansHost::state() const {
  PlansViewState state;
  if (!m_appState) return state;
  const AppState& app = *m_appState;
  const BillingService& billing = app.billing();
  // A reference into the result, so filling the facts fills the returned state.
  PlansDialogFacts& facts = state.facts;
  facts.context = app.plansDialogContext();
  facts.section = app.plansDialogSection();
  facts.purchaseContext = app.creditPackPurchaseContext();
  facts.tiers = billing.availableTiers();
  facts.packs = billing.availablePacks();
  facts.subscription = billing.subscription();
  facts.pendingSubscriptionChangeTierKey = billing.pendingSubscriptionChangeTierKey();
  // Without a current tier the key keeps its default.
  if (const std::optional<BillingTier> tier = app.currentBillingTier()) facts.currentBillingTierKey = tier->key;
  facts.hasPaidPlan = app.hasPaidPlan();
  // A user may have no tier: the tier's name and grant then keep their defaults, but the next
  // grant time is still copied.
  if (const std::optional<UserDTO>& user = app.currentUser()) {
    if (user->tier) {
      facts.userTierDisplayName = user->tier->displayName;
      facts.userMonthlyCreditGrant = user->tier->monthlyCreditGrant;
    }
    facts.nextGrantAt = user->nextGrantAt;
  }
  state.loadingContext = app.loadingPlansDialogContext();
  state.failedContext = app.failedPlansDialogContext();
  state.isPlanCancellationConfirmationPresented = app.isPlanCancellationConfirmationPresented();
  state.isPlanResumeConfirmationPresented = app.isPlanResumeConfirmationPresented();
  state.pendingPlanChangeTierKey = app.pendingPlanChangeTierKey();
  state.isLoadingPacks = billing.isLoadingPacks();
  state.packsErrorMessage = billing.packsErrorMessage();
  // Until there is a balance record the text keeps its default, which is not the same as showing a
  // balance of zero.
  if (const std::optional<CreditBalance>& balance = app.creditBalance().balanceRecord()) {
    state.balanceText = balance->formattedBalance();
  }
  return state;
}

void AppPlansHost::selectSection(PlansDialogSection section) {
  if (m_appState) m_appState->selectPlansDialogSection(section);
}

void AppPlansHost::dismiss() {
  if (m_appState) m_appState->dismissPlansDialog();
}

void AppPlansHost::signOut() {
  if (m_appState) m_appState->signOut();
}

void AppPlansHost::continueWithFreePlan() {
  if (m_appState) m_appState->continueWithFreePlan();
}

void AppPlansHost::requestPlanChange(const QString& tierKey) {
  if (m_appState) m_appState->requestPlanChange(tierKey);
}

// Withdraws a requested plan change only; ending the subscription is cancelPlan, which calls
// cancelSubscription.
void AppPlansHost::clearPendingPlanChange() {
  if (m_appState) m_appState->cancelPlanChangeRequest();
}

void AppPlansHost::requestPlanCancellation() {
  if (m_appState) m_appState->requestPlanCancellation();
}

void AppPlansHost::setPlanCancellationConfirmationPresented(bool presented) {
  if (m_appState) m_appState->setPlanCancellationConfirmationPresented(presented);
}

void AppPlansHost::requestPlanResume() {
  if (m_appState) m_appState->requestPlanResume();
}

void AppPlansHost::setPlanResumeConfirmationPresented(bool presented) {
  if (m_appState) m_appState->setPlanResumeConfirmationPresented(presented);
}

namespace {

// Awaits one operation of the state, which may be gone before the dialog's task runs or while it waits.
template <typename Start>
QCoro::Task<void> awaitOnState(QPointer<AppState> state, Start start) {
  // The pointer is a by-value parameter, so the coroutine keeps its own copy and does not need the
  // host to stay alive. With the state gone the task finishes quietly, without an error.
  if (!state) co_return;
  QCoro::Task<void> running = start(*state);
  // This function does not touch the state after the wait, so it needs no second check here.
  co_await running;
}

}  // namespace

QCoro::Task<void> AppPlansHost::retryPlansDialog() {
  return awaitOnState(m_appState, [](AppState& state) { return state.retryPlansDialog(); });
}

QCoro::Task<void> AppPlansHost::startSubscriptionCheckout(QString tierKey) {
  // The key is captured by value: the lambda is stored with the coroutine and must not refer to
  // this function's parameter, which is gone once the task is returned.
  return awaitOnState(m_appState, [tierKey](AppState& state) { return state.startSubscriptionCheckout(tierKey); });
}

QCoro::Task<void> AppPlansHost::changePlan(QString tierKey) {
  return awaitOnState(m_appState, [tierKey](AppState& state) { return state.changeSubscription(tierKey); });
}

QCoro::Task<void> AppPlansHost::cancelPlan() {
  return awaitOnState(m_appState, [](AppState& state) { return state.cancelSubscription(); });
}

QCoro::Task<void> AppPlansHost::resumePlan() {
  return awaitOnState(m_appState, [](AppState& state) { return state.resumeSubscription(); });
}

QCoro::Task<void> AppPlansHost::startCreditPackCheckout(QString packKey) {
  return awaitOnState(m_appState, [packKey](AppState& state) { return state.purchaseCreditPack(packKey); });
}

QCoro::Task<void> AppPlansHost::openBillingPortal() {
  return awaitOnState(m_appState,
                      [](AppState& state) { return state.openBillingPortal(BillingDeepLinkDestination::billing); });
}

// Re-checks a processing plan change, or a payment still being confirmed, and reports through the billing notice.
QCoro::Task<void> AppPlansHost::refreshPlanChangeStatus() {
  return awaitOnState(m_appState, [](AppState& state) { return state.reconcileBillingReturn(); });
}

QCoro::Task<void> AppPlansHost::loadPacks() {
  // The lambda is itself a coroutine in order to turn a Task<bool> into the Task<void> that
  // awaitOnState expects. The bool is dropped; the dialog follows the loading through
  // isLoadingPacks and packsErrorMessage in state().
  return awaitOnState(m_appState, [](AppState& state) -> QCoro::Task<void> {
    QCoro::Task<bool> loading = state.billing().loadPacks();
    co_await loading;
  });
}

}  // namespace vorn
