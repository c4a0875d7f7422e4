// The sign-in screen's account operations on the root state. Each checks its guard and sets its flags before its
// task starts, so a second click cannot start a second flow; every outcome goes through the session's handling.

#include "app/AppState.h"

#include "app/TaskEnd.h"

#include "backend/CaughtErrors.h"
#include "backend/UserFacingErrorMessage.h"
#include "backend/VornError.h"
#include "backend/auth/AuthService.h"
#include "platform/MainThread.h"

namespace vorn {
namespace {

const QString kInvalidResetLink =
    QStringLiteral("Password reset link is invalid or has expired. Request a new reset email to continue.");

// What failed when a reset email was asked for and not sent: the request never reached the back end, or the back
// end refused it and said why (its own words when they are fit to show), rather than a sign-in that failed.
QString passwordResetRequestFailure(const std::exception_ptr& failure) {
  const QString lead = QStringLiteral("The reset email wasn't sent: ");
  std::optional<VornError> vornError;
  try {
    std::rethrow_exception(failure);
  } catch (const VornError& error) {
    vornError = error;
  } catch (const NetworkFailure&) {
    return lead + QStringLiteral(
                      "Vorn Studio couldn't reach the server. Check your internet connection and try "
                      "again.");
  } catch (...) {
  }
  if (!vornError) return lead + QStringLiteral("the request couldn't be sent. Please try again.");
  switch (vornError->kind()) {
    case VornError::Kind::network:
      return lead + QStringLiteral(
                        "Vorn Studio couldn't reach the server. Check your internet connection and try "
                        "again.");
    case VornError::Kind::rateLimited:
      return userFacingMessage(failure, ErrorMessageContext::auth);
    case VornError::Kind::http:
      break;
    default:
      return lead + QStringLiteral("the request couldn't be sent. Please try again.");
  }
  const int status = vornError->statusCode();
  if (status == 429) return userFacingMessage(failure, ErrorMessageContext::auth);
  // The back end's own sentence, when it is one a person can read.
  if (const auto& body = vornError->body()) {
    if (const std::optional<QString> said = usableText(body->error.message)) {
      QString sentence = *said;
      if (!sentence.endsWith(QLatin1Char('.')) && !sentence.endsWith(QLatin1Char('!')) &&
          !sentence.endsWith(QLatin1Char('?')))
        sentence += QLatin1Char('.');
      return lead + QStringLiteral("the server said \u201c") + sentence + QStringLiteral("\u201d");
    }
  }
  if (status == 404) return lead + QStringLiteral("no account uses that email address. Check it and try again.");
  if (status == 400 || status == 422)
    return lead + QStringLiteral("the server didn't accept that email address. Check it and try again.");
  if (status >= 500) return lead + QStringLiteral("the server couldn't send it right now. Please try again later.");
  return lead + QStringLiteral("the server refused the request (error %1). Please try again.").arg(status);
}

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
  // The sign-in screen says the outcome in its own banners; the account popover of the list or the editor has none.
  const bool askedOnTheSignInScreen = m_route.kind() == AppRoute::Case::signIn;
  QCoro::Task<TaskEnd> sending = endOf(m_auth->dependencies().passwordForgotExchange(email));
  const TaskEnd end = co_await sending;
  const std::exception_ptr failure = end.failure;
  const QString told =
      failure ? passwordResetRequestFailure(failure) : AuthNotice::passwordResetEmailSent(email).message();
  if (failure) {
    setAuthError(told);
  } else {
    setAuthNotice(AuthNotice::passwordResetEmailSent(email));
  }
  setAuthenticating(false);
  if (!askedOnTheSignInScreen && m_route.kind() != AppRoute::Case::signIn && m_passwordResetReporter)
    m_passwordResetReporter(told, failure != nullptr);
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

void AppState::noteSignInFormEdited() {
  assertMainThread();
  m_hasTypedInSignInForm = true;
}

}  // namespace vorn
