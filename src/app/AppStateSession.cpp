// The session's life on the root state: the restore of the stored session, the handling of every sign-in outcome,
// what follows an authentication, the entitlement refreshes and the account event stream, expiry and sign-out.

#include "app/AppState.h"

#include "app/ApplicationAuthorizedClient.h"
#include "app/EditorLeaveReasons.h"

#include "backend/EntitlementsEventStream.h"
#include "backend/VornError.h"
#include "backend/auth/AuthService.h"
#include "backend/push/PushNotificationService.h"
#include "billing/BillingService.h"
#include "billing/CreditBalanceService.h"
#include "cloud/CloudProjectsService.h"
#include "cloud/ProjectSyncEngineRegistry.h"
#include "generation/catalog/ModelCatalogService.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/ProcessKeeps.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

namespace vorn {
namespace {

const QString kSessionExpired = QStringLiteral("Your session expired. Please sign in again.");
const QString kCheckConnection = QStringLiteral("Check your internet connection and try again.");
// How long a sign-out waits for the back end to give back the storage of the moves it ends.
constexpr std::chrono::seconds kEndedMovesBound{3};

bool isNetworkFailure(const std::exception_ptr& error) {
  const std::optional<VornError> vornError = vornErrorIn(error);
  return vornError && vornError->kind() == VornError::Kind::network;
}

AppState::StoredSessionWaitBound& storedSessionWaitBound() {
  static AppState::StoredSessionWaitBound bound;
  static const processkeeps::Registration forgettable([] { bound = {}; });
  return bound;
}

}  // namespace

void AppState::setStoredSessionWaitBound(StoredSessionWaitBound bound) {
  assertMainThread();
  storedSessionWaitBound() = std::move(bound);
}

void AppState::startInitialSessionValidationIfNeeded() {
  assertMainThread();
  if (m_launchConfiguration.isVerification() || m_hasStartedInitialSessionValidation) return;
  setHasStartedInitialSessionValidation(true);
  restoreStoredSession();
}

QCoro::Task<void> AppState::restoreStoredSession() {
  // The window may close while the restore is out: nothing is touched then.
  const QPointer<AppState> self(this);
  setAuthenticating(true);
  std::optional<AuthResult> result;
  // Whether the wait for the keyring outlasted its bound and the form was shown meanwhile.
  auto waitEnded = std::make_shared<bool>(false);
  auto keyringAnswered = std::make_shared<bool>(false);
  if (m_auth) {
    const std::function<void()> expire = [self, waitEnded, keyringAnswered] {
      if (!self || *keyringAnswered || *waitEnded) return;
      *waitEnded = true;
      qCInfo(logAuth).noquote() << QStringLiteral("The keyring has not answered; the sign-in form is shown meanwhile");
      self->setAuthenticating(false);
      self->setHasCompletedInitialSessionValidation(true);
    };
    if (const StoredSessionWaitBound& bound = storedSessionWaitBound()) {
      bound(this, expire);
    } else {
      QTimer::singleShot(kStoredSessionWait, this, expire);
    }
    // The keyring may wait for its start or an unlock prompt, or never answer: that wait alone is bounded (the
    // account's record is fetched under the network's own bounds).
    {
      QCoro::Task<void> reading = m_auth->session().store().preload();
      co_await reading;
      if (!self) co_return;
      *keyringAnswered = true;
    }
    // A late answer: the person signed in, or began to (typed into the form, or pressed Return), meanwhile; theirs
    // is the session now, and the form they type into stays theirs.
    const auto leftToThePerson = [this, waitEnded] {
      if (!*waitEnded || !(m_currentUser || m_isAuthenticating || m_hasTypedInSignInForm)) return false;
      qCInfo(logAuth).noquote() << QStringLiteral(
          "The keyring answered after the person began to sign in; the stored session is not restored");
      return true;
    };
    if (leftToThePerson()) co_return;
    QCoro::Task<std::optional<AuthResult>> restoring = m_auth->restoreSession();
    result = co_await restoring;
    if (!self) co_return;
    if (leftToThePerson()) co_return;
  }
  if (result) {
    // Offline at launch the stored tokens stay and the user is told why the sign-in screen shows; every other
    // failed restore stays silent.
    if (result->kind == AuthResult::Kind::failed && isNetworkFailure(result->error)) {
      qCInfo(logAuth).noquote() << QStringLiteral("Stored-session restore failed offline: %1").arg(result->text);
      setAuthError(kCheckConnection);
    } else {
      QCoro::Task<void> handling = handleAuthResult(*result, true);
      co_await handling;
      if (!self) co_return;
    }
  }
  // Past the bound the form was given back already, and a sign-in the person starts owns the flag.
  if (*waitEnded) co_return;
  setAuthenticating(false);
  setHasCompletedInitialSessionValidation(true);
}

QCoro::Task<void> AppState::handleAuthResult(AuthResult result, bool isStoredSession) {
  assertMainThread();
  switch (result.kind) {
    case AuthResult::Kind::authenticated: {
      QCoro::Task<void> completing = completeAuthentication(*result.user, isStoredSession);
      co_await completing;
      co_return;
    }
    // The person may have gone back to the project while the answer was out (the sign-in's "Back to project"), or a
    // restored session's answer may come to a project opened meanwhile: the sign-in leaves it as Close Project does,
    // and says nothing when the person keeps it open (its last save failed).
    case AuthResult::Kind::emailVerificationRequired: {
      QCoro::Task<bool> telling = navigateOffTheEditor(
          AppRoute::signIn(),
          [this, email = result.text] {
            setPendingMFAToken(std::nullopt);
            setPendingVerificationEmail(email);
            setAuthError(std::nullopt);
            setAuthNotice(AuthNotice::checkEmailVerification(email));
          },
          editorleave::verificationNeeded());
      co_await telling;
      co_return;
    }
    case AuthResult::Kind::mfaRequired: {
      QCoro::Task<bool> telling = navigateOffTheEditor(
          AppRoute::signIn(),
          [this, token = result.text] {
            setPendingMFAToken(token);
            setAuthNotice(AuthNotice::of(AuthNotice::Kind::mfaRequired));
            setAuthError(std::nullopt);
          },
          editorleave::secondFactor());
      co_await telling;
      co_return;
    }
    case AuthResult::Kind::failed:
      if (result.text == QLatin1String(AuthService::kCancelled)) co_return;
      setAuthError(authErrorMessage(result.text, isStoredSession));
      co_return;
    case AuthResult::Kind::waitlisted:
      setAuthError(std::nullopt);
      navigate(AppRoute::waitlist());
      co_return;
    case AuthResult::Kind::mfaChallengeExpired: {
      setPendingMFAToken(std::nullopt);
      QCoro::Task<bool> telling = navigateOffTheEditor(
          AppRoute::signIn(),
          [this] {
            setAuthNotice(AuthNotice::of(AuthNotice::Kind::mfaChallengeExpired));
            setAuthError(std::nullopt);
          },
          editorleave::secondFactorExpired());
      co_await telling;
      co_return;
    }
    case AuthResult::Kind::authExpired: {
      // The tokens, the monitor and a running refresh stay: the session coordinator has dealt with the tokens. The
      // session is over at once; a project kept open stays open signed out.
      forgetBillingAccount();
      stopEntitlementsStream();
      setCurrentUser(std::nullopt);
      setPendingMFAToken(std::nullopt);
      QCoro::Task<bool> telling = navigateOffTheEditor(
          AppRoute::signIn(),
          [this, error = authErrorMessage(kSessionExpired, isStoredSession)] { setAuthError(error); },
          editorleave::sessionExpired());
      co_await telling;
      co_return;
    }
  }
}

std::optional<QString> AppState::authErrorMessage(const QString& message, bool isStoredSession) const {
  if (!isStoredSession) return message;
  qCInfo(logAuth).noquote() << QStringLiteral("Stored-session restore failed silently: %1").arg(message);
  return std::nullopt;
}

QCoro::Task<void> AppState::completeAuthentication(UserDTO user, bool isStoredSession) {
  assertMainThread();
  setAuthError(std::nullopt);
  if (user.emailVerified == false) {
    // A verification link handled in the editor may find the address still unverified: the sign-in that says so
    // leaves an open project as Close Project does.
    QCoro::Task<bool> telling = navigateOffTheEditor(
        AppRoute::signIn(),
        [this, email = user.email] {
          setPendingMFAToken(std::nullopt);
          setAuthNotice(AuthNotice::checkEmailVerification(email));
        },
        editorleave::verificationNeeded());
    co_await telling;
    co_return;
  }
  m_billing->bindAccount(user.id);
  if (m_entitlementsMonitor) m_entitlementsMonitor->reset();
  const bool routeSuppressed = isStoredSession && m_shouldSuppressNextStoredSessionRouteForDeepLink;
  // A link being handled may already have signed this account in; a restored record that says nothing new about the
  // address keeps it.
  if (!(routeSuppressed && m_currentUser && !user.emailVerified.has_value())) setCurrentUser(user);
  setHasContinuedWithFreePlan(false);
  setPendingMFAToken(std::nullopt);
  if (!isStoredSession) setPendingPasswordResetToken(std::nullopt);
  if (m_push) m_push->registerIfNeeded();
  startEntitlementsStream();
  // Nobody waits for the repair of stranded projects.
  m_cloudProjects->reconcileCloudLinkages();
  const QPointer<AppState> self(this);
  QCoro::Task<bool> loadingTiers = m_billing->loadTiers();
  co_await loadingTiers;
  if (!self) co_return;
  QCoro::Task<void> routing =
      routeAfterSignIn(user.id, isStoredSession ? EntryFlowAuthSource::storedSession : EntryFlowAuthSource::interactive,
                       routeSuppressed);
  co_await routing;
}

QCoro::Task<void> AppState::refreshCurrentUser() {
  assertMainThread();
  if (!m_auth) co_return;
  std::optional<UserDTO> user;
  try {
    QCoro::Task<std::optional<UserDTO>> fetching = m_auth->currentUser();
    user = co_await fetching;
  } catch (...) {
    qCCritical(logAuth).noquote()
        << QStringLiteral("Current user refresh failed: %1").arg(describeError(std::current_exception()));
    co_return;
  }
  if (user) setCurrentUser(user);
}

void AppState::scheduleEntitlementsRefresh(EntitlementsRefreshReason reason) {
  // The monitor calls from whatever thread saw the answer.
  QPointer<AppState> self(this);
  QMetaObject::invokeMethod(
      this,
      [self, reason] {
        if (self) self->refreshEntitlements(reason);
      },
      Qt::QueuedConnection);
}

QCoro::Task<void> AppState::refreshEntitlements(EntitlementsRefreshReason reason) {
  assertMainThread();
  if (!m_currentUser || !m_auth || !m_auth->session().accessToken()) co_return;
  if (m_entitlementsRefreshTask) {
    SharedFlightAwaiter joined{m_entitlementsRefreshTask->flight};
    co_await joined;
    co_return;
  }
  qCInfo(logNetwork).noquote() << QStringLiteral("Refreshing entitlements — reason: %1").arg(toString(reason));
  const auto refresh = std::make_shared<EntitlementsRefresh>();
  m_entitlementsRefreshTask = refresh;
  QPointer<AppState> self(this);
  QCoro::Task<void> running = refreshAccountAfterEntitlementsChange(refresh->cancel);
  co_await running;
  // A refresh installed meanwhile stays; sign-out has already cleared this one.
  if (self && self->m_entitlementsRefreshTask == refresh) self->m_entitlementsRefreshTask.reset();
  refresh->flight->finish();
}

QCoro::Task<void> AppState::refreshAccountAfterEntitlementsChange(CancellationToken cancel) {
  // A cancelled refresh (sign-out) takes no further step; each step settles its own failures.
  QCoro::Task<void> user = refreshCurrentUser();
  co_await user;
  if (cancel.isCancelled()) co_return;
  QCoro::Task<bool> tiers = m_billing->loadTiers();
  co_await tiers;
  if (cancel.isCancelled()) co_return;
  if (hasPaidPlan()) {
    QCoro::Task<void> subscription = m_billing->refreshSubscription();
    co_await subscription;
    if (cancel.isCancelled()) co_return;
    QCoro::Task<void> credits = m_creditBalance->refresh();
    co_await credits;
    if (cancel.isCancelled()) co_return;
  }
  if (m_modelCatalog) {
    QCoro::Task<void> catalog = m_modelCatalog->refresh();
    co_await catalog;
  }
}

void AppState::startEntitlementsStream() {
  assertMainThread();
  if (!m_entitlementsStream || m_entitlementsStream->isRunning()) return;
  QPointer<AppState> self(this);
  m_entitlementsStream->start([self]() -> QCoro::Task<void> {
    if (!self) co_return;
    QCoro::Task<void> refreshing = self->refreshEntitlements(EntitlementsRefreshReason::streamedEvent);
    co_await refreshing;
  });
}

void AppState::stopEntitlementsStream() {
  if (m_entitlementsStream) m_entitlementsStream->stop();
}

void AppState::cancelEntitlementsRefresh() {
  if (!m_entitlementsRefreshTask) return;
  m_entitlementsRefreshTask->cancel.cancel();
  m_entitlementsRefreshTask.reset();
}

void AppState::forgetBillingAccount() {
  m_billing->setBoundAccountID(std::nullopt);
  m_billing->resetAccountState();
}

void AppState::signOut() {
  assertMainThread();
  if (m_isSigningOut) return;
  // The sign-in it ends on closes the open project: one whose changes could not be saved asks first, as every other
  // way out of it does, and "Don't Close" keeps the person signed in with the project and its changes.
  if (m_projectCloser && m_route.kind() == AppRoute::Case::editor && m_activeEditor &&
      m_activeEditor->hasUnsavedChanges()) {
    m_isSigningOut = true;
    signOutAfterAsking();
    return;
  }
  closeTheSession();
}

void AppState::closeTheSession() {
  if (!m_sessionCloser) {
    m_isSigningOut = false;
    endSession();
    return;
  }
  m_isSigningOut = true;
  const QPointer<AppState> self(this);
  m_sessionCloser([self](bool proceed) {
    if (!self) return;
    if (!proceed) {
      self->m_isSigningOut = false;
      return;
    }
    self->endSessionAfterMoves();
  });
}

QCoro::Task<void> AppState::signOutAfterAsking() {
  const QPointer<AppState> self(this);
  QCoro::Task<bool> leaving = editorLeft(editorleave::signOut());
  const bool left = co_await leaving;
  if (!self) co_return;
  if (!left) {
    m_isSigningOut = false;
    co_return;
  }
  closeTheSession();
}

QCoro::Task<void> AppState::endSessionAfterMoves() {
  const QPointer<AppState> self(this);
  // A move still under way ends with the session, and says so; its project stays on this computer.
  QCoro::Task<void> ending = m_cloudProjects->endMovesForSignOut(kEndedMovesBound);
  co_await ending;
  if (!self) co_return;
  m_isSigningOut = false;
  endSession();
}

void AppState::endSession(bool throughTheGate) {
  assertMainThread();
  // What the ended session still has in flight or waiting to retry ends here: afterwards only its own last calls below
  // (the device, the lease releases, the revocation) go out with its tokens.
  endSessionRequests();
  if (m_push) m_push->unregisterDevice();
  forgetBillingAccount();
  // What the cloud still lacks is kept for the account first, whichever road ended the session: once the engines
  // stop, nothing says which bundles held it.
  if (m_currentUser && m_syncRegistry && m_unpushedAtSessionEnd) {
    QStringList unpushed = m_syncRegistry->bundlesWithUnpushedChanges();
    // A move that did not finish is no change waiting: it ends with the session, and says so itself.
    for (const QString& moving : m_cloudProjects->movingBundlePaths()) unpushed.removeAll(moving);
    if (!unpushed.isEmpty()) m_unpushedAtSessionEnd(*m_currentUser, unpushed);
  }
  // Every sync engine stops (an open project's and a move's) and every lease is given back; each release starts
  // here, before the tokens below are cleared.
  if (m_syncRegistry) m_syncRegistry->shutDownAll();
  if (m_auth) m_auth->signOut();
  if (m_entitlementsMonitor) m_entitlementsMonitor->reset();
  stopEntitlementsStream();
  cancelEntitlementsRefresh();
  setCurrentUser(std::nullopt);
  setHasContinuedWithFreePlan(false);
  setPendingMFAToken(std::nullopt);
  setPendingPasswordResetToken(std::nullopt);
  setAuthNotice(std::nullopt);
  setBillingNotice(std::nullopt);
  setDeferredBillingDeepLinkDestination(std::nullopt);
  dismissPlansDialog();
  setProjectListEntrySource(EntryFlowAuthSource::storedSession);
  if (throughTheGate) {
    // A project kept open (its last save failed, or its export runs) stays open signed out.
    navigateOffTheEditor(AppRoute::signIn(), {}, editorleave::sessionExpired());
  } else {
    navigate(AppRoute::signIn());
  }
}

void AppState::expireSession() {
  assertMainThread();
  if (!m_currentUser) return;
  endSession(true);
  setAuthError(kSessionExpired);
}

}  // namespace vorn
