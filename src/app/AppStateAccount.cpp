// The sign-in screen's account operations on the root state. Each checks its guard and sets its flags before its
// task starts, so a second click cannot start a second flow; every outcome goes through the session's handling.

#include "app/AppState.h"

#include "app/TaskEnd.h"

#include "backend/UserFacingErrorMessage.h"
#include "backend/VornError.h"
#include "backend/auth/AuthService.h"
#include "platform/MainThread.h"

namespace vorn {
namespace {

const QString kInvalidResetLink =
    QStringLiteral("Password reset link is invalid or has expired. Request a new reset email to continue.");

}  // namespace

bool AppState::beginSignInFlow(bool clearsNotice) {
  assertMainThread();
  if (m_isAuthenticating || !m_auth) return false;
  setAuthenticating(true);
  setAuthError(std::nullopt);
  if (clearsNotice) setAuthNotice(std::nullopt);
  return true;
}

QCoro::Task<void> AppState::applyInteractiveOutcome(QCoro::Task<AuthResult> source) {
  // The window may close while the sign-in or its routing is out: nothing is touched then.
  const QPointer<AppState> self(this);
  const AuthResult result = co_await source;
  if (!self) co_return;
  QCoro::Task<void> handling = handleAuthResult(result, false);
  co_await handling;
  if (!self) co_return;
  setAuthenticating(false);
}

void AppState::signIn(const QString& email, const QString& password) {
  if (!beginSignInFlow(true)) return;
  applyInteractiveOutcome(m_auth->signIn(email, password));
}

void AppState::register_(const QString& email, const QString& password, const QString& displayName) {
  if (!beginSignInFlow(true)) return;
  applyInteractiveOutcome(m_auth->register_(email, password, displayName));
}

void AppState::signInWithGoogle() {
  if (!beginSignInFlow(true)) return;
  applyInteractiveOutcome(m_auth->signInWithGoogle());
}

void AppState::verifyMFA(const QString& code) {
  assertMainThread();
  if (m_isAuthenticating || !m_pendingMFAToken) return;
  const QString token = *m_pendingMFAToken;
  if (!beginSignInFlow(false)) return;
  applyInteractiveOutcome(m_auth->verifyMFA(token, code));
}

void AppState::resendVerificationEmail() {
  assertMainThread();
  // Allowed during a sign-in: the resend has its own flag.
  if (!m_auth || !m_pendingVerificationEmail || m_isResendingVerificationEmail) return;
  setResendingVerificationEmail(true);
  runVerificationEmailResend(*m_pendingVerificationEmail);
}

QCoro::Task<void> AppState::runVerificationEmailResend(QString email) {
  QCoro::Task<TaskEnd> sending = endOf(m_auth->dependencies().resendEmailVerificationExchange(email));
  const TaskEnd end = co_await sending;
  const std::exception_ptr failure = end.failure;
  if (failure) {
    setAuthError(userFacingMessage(failure, ErrorMessageContext::auth));
  } else {
    setAuthError(std::nullopt);
    setAuthNotice(AuthNotice::verificationEmailResent(email));
  }
  setResendingVerificationEmail(false);
}

void AppState::requestPasswordReset(const QString& email) {
  if (!beginSignInFlow(true)) return;
  runPasswordResetRequest(email);
}

QCoro::Task<void> AppState::runPasswordResetRequest(QString email) {
  QCoro::Task<TaskEnd> sending = endOf(m_auth->dependencies().passwordForgotExchange(email));
  const TaskEnd end = co_await sending;
  const std::exception_ptr failure = end.failure;
  if (failure) {
    setAuthError(userFacingMessage(failure, ErrorMessageContext::auth));
  } else {
    setAuthNotice(AuthNotice::passwordResetEmailSent(email));
  }
  setAuthenticating(false);
}

void AppState::resetPassword(const QString& newPassword) {
  assertMainThread();
  if (m_isAuthenticating || !m_pendingPasswordResetToken) return;
  const QString token = *m_pendingPasswordResetToken;
  if (!beginSignInFlow(false)) return;
  runPasswordReset(token, newPassword);
}

QCoro::Task<void> AppState::runPasswordReset(QString token, QString newPassword) {
  QCoro::Task<TaskEnd> sending =
      endOf(m_auth->dependencies().passwordResetExchange(PasswordResetBody{token, newPassword}));
  const TaskEnd end = co_await sending;
  const std::exception_ptr failure = end.failure;
  if (failure) {
    // The token stays, so the user can try again.
    setAuthError(isClientError(failure) ? kInvalidResetLink : userFacingMessage(failure, ErrorMessageContext::auth));
    setAuthenticating(false);
    co_return;
  }
  // The new password ends every session of the account, this one included; nothing else of the session is reset.
  m_auth->signOut();
  setCurrentUser(std::nullopt);
  setPendingPasswordResetToken(std::nullopt);
  setAuthNotice(AuthNotice::of(AuthNotice::Kind::passwordResetComplete));
  navigate(AppRoute::signIn());
  setAuthenticating(false);
}

void AppState::clearAuthError() { setAuthError(std::nullopt); }

}  // namespace vorn
