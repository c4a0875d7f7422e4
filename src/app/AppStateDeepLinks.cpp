// The root state's deep links: an opened link becomes the pending one, and the root view has the pending one carried
// out here. Every step runs on the main thread; between the awaited calls other work may change what a step writes.

#include "app/AppState.h"

#include "app/EditorLeaveReasons.h"

#include "app/TaskEnd.h"

#include "backend/UserFacingErrorMessage.h"
#include "backend/VornError.h"
#include "backend/auth/AuthService.h"
#include "billing/BillingService.h"
#include "billing/CreditBalanceService.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QPointer>

#include <functional>

namespace vorn {
namespace {

const QString kInvalidVerificationLink = QStringLiteral(
    "Verification link is invalid or has expired. Request a new verification email to continue.");

}  // namespace

bool AppState::receiveDeepLink(const QUrl& url) {
  assertMainThread();
  const std::optional<AppDeepLink> link = AppDeepLink::parse(url);
  if (!link) return false;
  // The link's query carries tokens: only its kind is logged.
  qCInfo(logRuntime).noquote() << QStringLiteral("Deep link received: %1").arg(link->kindName());
  setShouldSuppressNextStoredSessionRouteForDeepLink(true);
  // The same link again is stored silently, so it is carried out once.
  setPendingDeepLink(link);
  m_bringMainWindowForward();
  return true;
}

QCoro::Task<void> AppState::handlePendingDeepLink() {
  assertMainThread();
  if (!m_pendingDeepLink) co_return;
  const AppDeepLink link = *m_pendingDeepLink;
  setPendingDeepLink(std::nullopt);
  switch (link.kind) {
    case AppDeepLink::Kind::authVerify:
    case AppDeepLink::Kind::authVerified: {
      QCoro::Task<void> verifying =
          runEmailVerificationLink(link.kind == AppDeepLink::Kind::authVerify ? link.value : std::nullopt);
      co_await verifying;
      co_return;
    }
    case AppDeepLink::Kind::authPasswordReset: {
      // The sign-in is off the editor: an open project is left as Close Project leaves it, and when the person keeps
      // it open (its last save failed) the link is dropped with the sign-in it leads to.
      const QPointer<AppState> self(this);
      QCoro::Task<bool> leaving = editorLeft(editorleave::passwordResetLink());
      const bool left = co_await leaving;
      if (!self || !left) co_return;
      if (link.value && !link.value->isEmpty()) {
        setPendingPasswordResetToken(link.value);
        setAuthError(std::nullopt);
        setAuthNotice(AuthNotice::of(AuthNotice::Kind::passwordResetReady));
      } else {
        setPendingPasswordResetToken(std::nullopt);
        setAuthError(std::nullopt);
        setAuthNotice(AuthNotice::of(AuthNotice::Kind::passwordResetComplete));
      }
      navigate(AppRoute::signIn());
      co_return;
    }
    case AppDeepLink::Kind::billingSuccess: {
      QCoro::Task<void> confirming = runBillingSuccessLink(link.value);
      co_await confirming;
      co_return;
    }
    case AppDeepLink::Kind::billingPortalReturn: {
      QCoro::Task<void> returning = runBillingPortalReturnLink();
      co_await returning;
      co_return;
    }
    case AppDeepLink::Kind::billingCancelled: {
      QCoro::Task<void> cancelling = runBillingCancelledLink();
      co_await cancelling;
      co_return;
    }
  }
}

QCoro::Task<void> AppState::runEmailVerificationLink(std::optional<QString> token) {
  // A token means the web link, whose exchange verifies the address here; without one the page has done it.
  const bool exchanges = token.has_value();
  setAuthError(std::nullopt);
  setAuthenticating(true);
  const QPointer<AppState> self(this);
  // The sign-in is off the editor: an open project is left as Close Project leaves it first, and what the link would
  // tell there goes with it when the person keeps the project open (its last save failed).
  const auto toSignIn = [this, self](std::function<void()> tell) -> QCoro::Task<void> {
    QCoro::Task<bool> leaving = editorLeft(editorleave::verificationLink());
    const bool left = co_await leaving;
    if (!self) co_return;
    if (left) {
      tell();
      navigate(AppRoute::signIn());
    }
    setAuthenticating(false);
  };
  const auto failureOf = [this, exchanges](std::exception_ptr failure) -> std::function<void()> {
    return [this, exchanges, failure = std::move(failure)] {
      setAuthError(exchanges && isClientError(failure) ? kInvalidVerificationLink
                                                       : userFacingMessage(failure, ErrorMessageContext::auth));
    };
  };
  if (!m_auth) {
    QCoro::Task<void> failing = toSignIn(failureOf(std::make_exception_ptr(VornError::notAuthenticated())));
    co_await failing;
    co_return;
  }
  if (exchanges) {
    QCoro::Task<TaskEnd> sending = endOf(m_auth->dependencies().verifyEmailExchange(*token));
    const TaskEnd end = co_await sending;
    if (!self) co_return;
    if (end.failure) {
      QCoro::Task<void> failing = toSignIn(failureOf(end.failure));
      co_await failing;
      co_return;
    }
  }
  if (!m_auth->session().accessToken()) {
    QCoro::Task<void> telling = toSignIn([this, exchanges] {
      setAuthNotice(
          AuthNotice::of(exchanges ? AuthNotice::Kind::emailVerified : AuthNotice::Kind::emailVerifiedSignInRequired));
    });
    co_await telling;
    co_return;
  }
  QCoro::Task<TaskEnd> reloading = endOf(reloadSignedInUser());
  const TaskEnd reloaded = co_await reloading;
  if (!self) co_return;
  if (reloaded.failure) {
    QCoro::Task<void> failing = toSignIn(failureOf(reloaded.failure));
    co_await failing;
    co_return;
  }
  if (!m_currentUser) {
    noteEmailVerificationResult();
    setAuthenticating(false);
    co_return;
  }
  // Routed as after a restored session; the flag that would keep the route for the link is off meanwhile and
  // written back afterwards, whatever happened to it in between.
  const bool suppressed = m_shouldSuppressNextStoredSessionRouteForDeepLink;
  setShouldSuppressNextStoredSessionRouteForDeepLink(false);
  QCoro::Task<void> completing = completeAuthentication(*m_currentUser, true);
  co_await completing;
  // The window may have closed while the routing waited on the billing services.
  if (!self) co_return;
  setShouldSuppressNextStoredSessionRouteForDeepLink(suppressed);
  noteEmailVerificationResult();
  setAuthenticating(false);
}

QCoro::Task<void> AppState::reloadSignedInUser() {
  QCoro::Task<std::optional<UserDTO>> fetching = m_auth->currentUser();
  const std::optional<UserDTO> user = co_await fetching;
  if (!user) throw VornError::notAuthenticated();
  setCurrentUser(user);
}

void AppState::noteEmailVerificationResult() {
  const bool stillUnverified = m_currentUser && m_currentUser->emailVerified == false;
  setAuthNotice(AuthNotice::of(stillUnverified ? AuthNotice::Kind::emailStillUnverified
                                               : AuthNotice::Kind::emailVerified));
}

QCoro::Task<void> AppState::runBillingSuccessLink(std::optional<QString> sessionID) {
  setBillingNotice(BillingNotice::of(BillingNotice::Kind::processing));
  QCoro::Task<void> confirming = m_billing->handlePaymentReturn(sessionID, std::nullopt, std::nullopt);
  co_await confirming;
  switch (m_billing->status()) {
    case BillingStatus::processing: {
      // Still settling: the requested destination stays stored for the settlement to use.
      setBillingNotice(BillingNotice::of(BillingNotice::Kind::processing));
      QCoro::Task<void> refreshing = refreshCurrentUser();
      co_await refreshing;
      QCoro::Task<void> following = handleBillingDeepLinkDestination(
          m_billing->requestedDeepLinkDestination().value_or(BillingDeepLinkDestination::billing));
      co_await following;
      co_return;
    }
    case BillingStatus::failed:
      setBillingNotice(BillingNotice::of(BillingNotice::Kind::failed));
      co_return;
    default:
      break;
  }
  setBillingNotice(BillingNotice::confirmed(sessionID));
  dismissPlansDialog();
  QCoro::Task<void> refreshing = refreshAccountAfterSettledPayment();
  co_await refreshing;
}

QCoro::Task<void> AppState::runBillingPortalReturnLink() {
  QCoro::Task<void> returning = m_billing->handlePortalReturn();
  co_await returning;
  if (m_billing->status() == BillingStatus::failed) {
    setBillingNotice(BillingNotice::of(BillingNotice::Kind::failed));
    co_return;
  }
  setBillingNotice(BillingNotice::confirmed(std::nullopt));
  dismissPlansDialog();
  QCoro::Task<void> refreshing = refreshAccountAfterSettledPayment();
  co_await refreshing;
}

QCoro::Task<void> AppState::refreshAccountAfterSettledPayment() {
  QCoro::Task<void> refreshingUser = refreshCurrentUser();
  co_await refreshingUser;
  QCoro::Task<bool> loadingTiers = m_billing->loadTiers();
  co_await loadingTiers;
  if (hasPaidPlan()) {
    QCoro::Task<bool> loadingPacks = m_billing->loadPacks();
    co_await loadingPacks;
  }
  QCoro::Task<void> refreshingBalance = m_creditBalance->refresh();
  co_await refreshingBalance;
  const std::optional<BillingDeepLinkDestination> requested = m_billing->requestedDeepLinkDestination();
  if (requested) m_billing->setRequestedDeepLinkDestination(std::nullopt);
  m_billing->persistPendingState();
  QCoro::Task<void> following = handleBillingDeepLinkDestination(requested.value_or(BillingDeepLinkDestination::billing));
  co_await following;
}

QCoro::Task<void> AppState::runBillingCancelledLink() {
  m_billing->handleCheckoutCancelled();
  setBillingNotice(BillingNotice::of(BillingNotice::Kind::cancelled));
  const std::optional<BillingDeepLinkDestination> requested = m_billing->requestedDeepLinkDestination();
  if (requested) m_billing->setRequestedDeepLinkDestination(std::nullopt);
  m_billing->persistPendingState();
  QCoro::Task<void> following = handleBillingDeepLinkDestination(requested.value_or(BillingDeepLinkDestination::pricing));
  co_await following;
}

}  // namespace vorn
