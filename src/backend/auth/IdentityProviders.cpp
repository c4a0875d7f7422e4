/*
 * Turns the platform's answer to an Apple authorization request into one call of a continuation,
 * carrying either a credential or an exception. Both completion entry points of the coordinator
 * end in finish(), which lets only the first outcome through. The provider's own signIn() does not
 * use the coordinator and always fails.
 */
#include "backend/auth/IdentityProviders.h"

#include "backend/VornError.h"

#include <QStringDecoder>

namespace vorn {
namespace {

// The bytes as UTF-8 text; none when absent, not UTF-8 or empty.
std::optional<QString> utf8Text(const std::optional<QByteArray>& bytes) {
  if (!bytes || bytes->isEmpty()) return std::nullopt;
  // Stateless makes a sequence cut off at the end an error instead of a remainder kept for a next
  // call.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(*bytes);
  if (decoder.hasError() || text.isEmpty()) return std::nullopt;
  return text;
}

std::exception_ptr configurationError(const char* text) {
  return std::make_exception_ptr(VornError::configuration(QString::fromUtf8(text)));
}

}  // namespace

QCoro::Task<AppleIdentityCredential> AppleSignInIdentityProvider::signIn(QWindow*) {
  throw VornError::configuration(QString::fromUtf8(kUnavailable));
  // Never reached, but it makes this a coroutine, so the exception is kept in the task and
  // surfaces when awaited, not at the call.
  co_return AppleIdentityCredential{};
}

AppleSignInCoordinator::AppleSignInCoordinator(QWindow* presentationWindow, Continuation continuation)
    : m_presentationWindow(presentationWindow), m_continuation(std::move(continuation)) {}

void AppleSignInCoordinator::didCompleteWithAuthorization(const AppleAuthorization& authorization) {
  if (!authorization.isAppleIDCredential) return finish(configurationError(kNotAppleIDCredential));
  const std::optional<QString> identityToken = utf8Text(authorization.identityToken);
  if (!identityToken) return finish(configurationError(kNoIdentityToken));
  const std::optional<QString> authorizationCode = utf8Text(authorization.authorizationCode);
  if (!authorizationCode) return finish(configurationError(kNoAuthorizationCode));
  finish(AppleIdentityCredential{*identityToken, *authorizationCode, authorization.givenName,
                                 authorization.familyName});
}

void AppleSignInCoordinator::didCompleteWithError(const AppleAuthorizationFailure& failure) {
  // Both must match: code 1001 under another domain is reported as a failure.
  if (failure.domain == QLatin1String(AppleAuthorizationFailure::kAuthorizationErrorDomain) &&
      failure.code == AppleAuthorizationFailure::kCanceledCode) {
    return finish(configurationError("cancelled"));
  }
  finish(failure.error ? failure.error
                       : std::make_exception_ptr(VornError::configuration(
                             QStringLiteral("Apple sign-in failed (%1 %2).").arg(failure.domain).arg(failure.code))));
}

void AppleSignInCoordinator::finish(Outcome outcome) {
  if (!m_continuation) return;
  // Taken first, so that a completion arriving from inside the continuation is ignored too.
  Continuation continuation = std::move(m_continuation);
  // A moved-from std::function has an unspecified state; the explicit null makes isFinished()
  // dependable.
  m_continuation = nullptr;
  // No member is touched after this call, so the continuation may destroy the coordinator.
  continuation(std::move(outcome));
}

}  // namespace vorn
