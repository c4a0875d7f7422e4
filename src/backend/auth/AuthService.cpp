/*
 * Runs the sign-in flows and account operations on top of replaceable exchange functions and one
 * shared session. The sign-in flows end in an authResult overload, which fetches the user to prove
 * the tokens work, and turn errors into an AuthResult instead of throwing. For newly issued pairs,
 * tokens are stored only after that fetch has succeeded. The later account operations and
 * currentUser let errors reach the caller. C++ forbids co_await inside a catch handler, so the
 * flows save the exception there and deal with it after the block.
 */
#include "backend/auth/AuthService.h"

#include "backend/DeviceLabel.h"
#include "backend/UserFacingErrorMessage.h"
#include "backend/auth/AccountEndpoints.h"
#include "platform/Logging.h"

#include <QGuiApplication>

#include <utility>

namespace vorn {
namespace {

constexpr char kEmailUnverified[] = "AUTH_EMAIL_UNVERIFIED";
constexpr char kLegalAcceptanceRequired[] = "LEGAL_ACCEPTANCE_REQUIRED";
constexpr char kMFATokenExpired[] = "AUTH_MFA_TOKEN_EXPIRED";
constexpr char kMFARequired[] = "MFA_REQUIRED";

// The pointer refers into the holder, so it is valid only while the holder lives and is not filled
// again. Null means that the error is of another type, or that there was none.
const VornError* asVornError(const std::exception_ptr& error, std::optional<VornError>& holder) {
  holder = vornErrorIn(error);
  return holder ? &*holder : nullptr;
}

bool hasCode(const VornError& error, const char* code) {
  // An error without a body has no code and matches nothing.
  return error.body() && error.body()->error.code == QLatin1String(code);
}

bool isStatus(const VornError* error, int status) {
  // Accepts null, and a true result proves that the pointer is not null. Callers rely on this when
  // they write isStatus(error, 400) && hasCode(*error, ...): the order of the two tests must stay.
  return error && error->kind() == VornError::Kind::http && error->statusCode() == status;
}

// The failures after which the session cannot be had back without signing in again.
bool endsSession(const VornError* error) {
  if (!error) return false;
  return error->kind() == VornError::Kind::notAuthenticated || error->kind() == VornError::Kind::authExpired ||
         isStatus(error, 401);
}

// A 400 "LEGAL_ACCEPTANCE_REQUIRED" is the back end asking for consent: reported and shown as that.
std::exception_ptr withLegalAcceptance(const std::exception_ptr& error) {
  std::optional<VornError> holder;
  const VornError* vornError = asVornError(error, holder);
  if (isStatus(vornError, 400) && hasCode(*vornError, kLegalAcceptanceRequired)) {
    return std::make_exception_ptr(VornError::legalAcceptanceRequired(vornError->body()));
  }
  // Any other error is passed on as the same pointer, so callers can apply this to every failure
  // without checking first.
  return error;
}

// Blank input counts as no input: "  " gives none and " 123 " gives "123". An optional field left
// empty is thus sent as absent and not as an empty string.
std::optional<QString> trimmedOrNone(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  QString trimmed = text->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

}  // namespace

AuthService::Dependencies AuthService::Dependencies::defaults(APIEnvironment env, AuthSessionCoordinator* session,
                                                              std::shared_ptr<AccountEndpoints> e) {
  // Each lambda holds its own share of the endpoints, which therefore live as long as any of these
  // functions does. The session is a plain pointer and is not owned. The Google identity provider
  // and the failure reporter are not set here; without them Google sign-in ends in a configuration
  // error and reporting does nothing.
  Dependencies d{std::move(env)};
  d.session = session;
  d.fetchLegalDocuments = [e] { return e->fetchLegalDocuments(); };
  d.emailRegisterExchange = [e](RegisterBody b, HTTPHeaderFields h) { return e->emailRegisterExchange(b, h); };
  d.googleOAuthExchange = [e](GoogleOAuthBody b, HTTPHeaderFields h) { return e->googleOAuthExchange(b, h); };
  d.appleOAuthExchange = [e](AppleOAuthBody b, HTTPHeaderFields h) { return e->appleOAuthExchange(b, h); };
  d.mfaVerifyExchange = [e](MFAVerifyBody b, HTTPHeaderFields h) { return e->mfaVerifyExchange(b, h); };
  d.verifyEmailExchange = [e](QString token) { return e->verifyEmailExchange(token); };
  d.resendEmailVerificationExchange = [e](QString email) { return e->resendEmailVerificationExchange(email); };
  d.passwordForgotExchange = [e](QString email) { return e->passwordForgotExchange(email); };
  d.passwordResetExchange = [e](PasswordResetBody b) { return e->passwordResetExchange(b); };
  d.authSessionsFetcher = [e] { return e->authSessionsFetcher(); };
  d.authSessionRevoker = [e](QString id) { return e->authSessionRevoker(id); };
  d.mfaTOTPSetupExchange = [e] { return e->mfaTOTPSetupExchange(); };
  d.mfaConfirmExchange = [e](QString code) { return e->mfaConfirmExchange(code); };
  d.mfaDisableExchange = [e](MFADisableBody b) { return e->mfaDisableExchange(b); };
  d.mfaRecoveryRegenerateExchange = [e] { return e->mfaRecoveryRegenerateExchange(); };
  d.deviceLabelProvider = &AuthSessionCoordinator::defaultDeviceLabelProvider;
  d.presentationWindowProvider = &AuthService::defaultPresentationWindow;
  d.fetchCurrentUser = [e](QString token) { return e->fetchCurrentUser(token); };
  d.loginExchange = [e](LoginBody b, HTTPHeaderFields h) { return e->signIn(b, h); };
  d.logoutExchange = [e](LogoutBody b) { return e->signOut(b); };
  d.updateProfileExchange = [e](UpdateProfileBody b) { return e->updateDisplayName(b); };
  d.deleteAccountExchange = [e](DeleteAccountBody b) { return e->deleteAccount(b); };
  d.notificationConsentExchange = [e](NotificationConsentBody b) { return e->updateNotificationConsent(b); };
  return d;
}

AuthService::AuthService(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)) {
  // The flows use the session without testing it, and the assertion disappears in release builds,
  // so the caller must supply one that outlives this service.
  Q_ASSERT(m_deps.session);
}

QWindow* AuthService::defaultPresentationWindow() {
  // Without a GUI application, as in a console program, there are no windows to ask for. Otherwise
  // the active window is preferred, then the first top-level one; a null result makes
  // signInWithGoogle stop before it starts.
  if (!qGuiApp) return nullptr;
  const QWindowList windows = QGuiApplication::topLevelWindows();
  for (QWindow* window : windows) {
    if (window->isActive()) return window;
  }
  return windows.isEmpty() ? nullptr : windows.first();
}

// --- Helpers --------------------------------------------------------------------------------------------------------

QCoro::Task<HTTPHeaderFields> AuthService::deviceHeaders() {
  QCoro::Task<std::optional<QString>> labelling = m_deps.deviceLabelProvider();
  const std::optional<QString> label = sanitizeDeviceLabel(co_await labelling);
  HTTPHeaderFields headers;
  // Without a usable label the headers stay empty, and the sign-in goes ahead without naming the
  // device.
  if (label) headers.set(AuthSessionCoordinator::kDeviceLabelHeader, label->toUtf8());
  co_return headers;
}

QCoro::Task<AuthResult> AuthService::authResult(QString accessToken) {
  std::exception_ptr failure;
  try {
    QCoro::Task<UserDTO> fetching = m_deps.fetchCurrentUser(accessToken);
    co_return AuthResult::authenticated(co_await fetching);
  } catch (...) {
    failure = std::current_exception();
  }
  std::optional<VornError> holder;
  // A 401 means the stored access token may merely have run out, so one renewal is tried. Other
  // errors, such as a lost connection, say nothing about the token and become a plain failure that
  // leaves the session stored.
  if (isStatus(asVornError(failure, holder), 401)) co_return co_await authResultAfterRefresh();
  co_return AuthResult::failed(failureMessage(failure), failure);
}

QCoro::Task<AuthResult> AuthService::authResultAfterRefresh() {
  std::exception_ptr failure;
  try {
    QCoro::Task<QString> renewing = m_deps.session->refreshAccessToken();
    const QString accessToken = co_await renewing;
    QCoro::Task<UserDTO> fetching = m_deps.fetchCurrentUser(accessToken);
    co_return AuthResult::authenticated(co_await fetching);
  } catch (...) {
    failure = std::current_exception();
  }
  std::optional<VornError> holder;
  // A second 401, now with a freshly renewed token, ends here as an expired sign-in: this method
  // does not call itself, so there is no renewal loop. A network failure during the renewal is
  // reported as a failure and not as an expiry.
  if (endsSession(asVornError(failure, holder))) co_return AuthResult::authExpired();
  co_return AuthResult::failed(failureMessage(failure), failure);
}

// A pair just issued is checked with its own tokens only: renewing through the session would use whatever refresh
// token is stored, and with an older session still stored the older account's user would come back beside the new
// pair. The pair that is stored is the one the user was fetched with.
QCoro::Task<AuthResult> AuthService::authResult(TokenPairResponse pair) {
  std::exception_ptr failure;
  try {
    QCoro::Task<UserDTO> fetching = m_deps.fetchCurrentUser(pair.accessToken);
    UserDTO user = co_await fetching;
    // Storing comes after the fetch, so a pair that could not be checked never replaces tokens
    // already in the store.
    m_deps.session->storeTokens(pair.accessToken, pair.refreshToken);
    co_return AuthResult::authenticated(std::move(user));
  } catch (...) {
    failure = std::current_exception();
  }
  std::optional<VornError> holder;
  // Only a 401 leads on to the renewal below. After any other error the new pair is dropped
  // unstored, and the person has to sign in again.
  if (!isStatus(asVornError(failure, holder), 401)) co_return AuthResult::failed(failureMessage(failure), failure);

  failure = nullptr;
  try {
    QCoro::Task<TokenPairResponse> renewing = m_deps.session->exchangeRefreshToken(pair.refreshToken);
    const TokenPairResponse renewed = co_await renewing;
    QCoro::Task<UserDTO> fetching = m_deps.fetchCurrentUser(renewed.accessToken);
    UserDTO user = co_await fetching;
    // The renewed pair is stored and not the one passed in, because that is the pair this user was
    // fetched with.
    m_deps.session->storeTokens(renewed.accessToken, renewed.refreshToken);
    co_return AuthResult::authenticated(std::move(user));
  } catch (...) {
    failure = std::current_exception();
  }
  if (endsSession(asVornError(failure, holder)) || AuthSessionCoordinator::isSessionRejection(failure)) {
    co_return AuthResult::authExpired();
  }
  // A refused refresh token of the fresh pair ends it like any rejected session.
  const VornError* vornError = asVornError(failure, holder);
  if (vornError && vornError->kind() == VornError::Kind::http &&
      (hasCode(*vornError, AuthSessionCoordinator::kRefreshInvalid) ||
       hasCode(*vornError, AuthSessionCoordinator::kRefreshReuseDetected))) {
    co_return AuthResult::authExpired();
  }
  co_return AuthResult::failed(failureMessage(failure), failure);
}

QString AuthService::failureMessage(const std::exception_ptr& error) {
  std::optional<VornError> holder;
  const VornError* vornError = asVornError(error, holder);
  // Cancellation travels as a configuration error with a fixed text. That text is returned
  // unchanged, without going through userFacingMessage, so a caller can recognise it by comparing.
  if (vornError && vornError->kind() == VornError::Kind::configuration && vornError->text() == QLatin1String(kCancelled)) {
    return QString::fromLatin1(kCancelled);
  }
  return userFacingMessage(error, ErrorMessageContext::auth);
}

bool AuthService::shouldReportSignInFailure(const std::exception_ptr& error) {
  std::optional<VornError> holder;
  const VornError* vornError = asVornError(error, holder);
  // A person closing the sign-in is no fault worth reporting. Every other error is, including one
  // that is not a VornError.
  return !(vornError && vornError->kind() == VornError::Kind::configuration &&
           vornError->text() == QLatin1String(kCancelled));
}

bool AuthService::isMFATokenExpired(const VornError& error) {
  switch (error.kind()) {
    case VornError::Kind::http:
    case VornError::Kind::mfaRequired:
    case VornError::Kind::rateLimited:
      // The code in the body decides, not the kind, since an expired challenge can arrive under
      // any of these three. A rateLimited error without that code gives false, and so does one
      // without a body.
      return hasCode(error, kMFATokenExpired);
    default:
      return false;
  }
}

void AuthService::report(const std::exception_ptr& error, const QString& provider) const {
  // The reporter is optional; with none set the failure is dropped here, and the flow still
  // returns its result.
  if (m_deps.reportSignInFailure) m_deps.reportSignInFailure(error, provider);
}

QCoro::Task<AuthResult> AuthService::authResult(AuthSessionResponse answer) {
  // A challenge stores nothing: the tokens come with the second step.
  if (const MFAChallengeResponse* challenge = answer.mfaChallenge()) co_return AuthResult::mfaRequired(challenge->mfaToken);
  // An answer without a challenge is taken to hold tokens, so they are used without a test. The
  // argument's type selects the overload that stores the pair once it is checked.
  co_return co_await authResult(*answer.tokens());
}

// --- Sign-in flows --------------------------------------------------------------------------------------------------

QCoro::Task<std::optional<AuthResult>> AuthService::restoreSession() {
  // The keyring is read off the main thread; the window stays live while it asks to be unlocked.
  QCoro::Task<void> preloading = m_deps.session->store().preload();
  // The preload has to finish before the token is read below, so that the read finds what the
  // keyring gave.
  co_await preloading;
  const std::optional<QString> accessToken = m_deps.session->store().loadAccessToken();
  // No value means that nobody was signed in, which callers can tell apart from a stored session
  // that failed or expired.
  if (!accessToken) co_return std::nullopt;
  co_return co_await authResult(*accessToken);
}

QCoro::Task<AuthResult> AuthService::signIn(QString email, QString password) {
  std::exception_ptr failure;
  std::optional<AuthSessionResponse> answer;
  try {
    QCoro::Task<HTTPHeaderFields> heading = deviceHeaders();
    const HTTPHeaderFields headers = co_await heading;
    QCoro::Task<AuthSessionResponse> sending = m_deps.loginExchange(LoginBody{email, password}, headers);
    answer = co_await sending;
  } catch (...) {
    failure = std::current_exception();
  }
  // The user fetch runs outside the try block, so its failures come back as results and are not
  // reported as failures of the e-mail sign-in itself.
  if (answer) co_return co_await authResult(std::move(*answer));

  // The conversion comes before the report, so both the reporter and the sentence shown see a
  // request for consent and not a bare 400.
  failure = withLegalAcceptance(failure);
  report(failure, QStringLiteral("email"));
  std::optional<VornError> holder;
  const VornError* vornError = asVornError(failure, holder);
  // A 403 leads to the verification step only with this code; a 403 for another reason stays an
  // ordinary failure. The unverified case has already been reported by this point.
  if (isStatus(vornError, 403) && hasCode(*vornError, kEmailUnverified)) {
    co_return AuthResult::emailVerificationRequired(email);
  }
  if (vornError) co_return AuthResult::failed(userFacingMessage(failure, ErrorMessageContext::auth), failure);
  co_return AuthResult::failed(failureMessage(failure), failure);
}

QCoro::Task<AuthResult> AuthService::register_(QString email, QString password, QString displayName) {
  std::optional<AcceptedLegalDTO> accepted;
  try {
    QCoro::Task<LegalDocumentsResponse> fetching = m_deps.fetchLegalDocuments();
    // The accepted documents are part of the registration body, so they are fetched first. If that
    // fails, the method logs and returns without trying to register, and *accepted below always
    // has a value.
    accepted = (co_await fetching).acceptedLegal();
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    qCCritical(logAuth).noquote() << QStringLiteral("Legal fetch failed before register: %1").arg(describeError(failure));
    co_return AuthResult::failed(failureMessage(failure), failure);
  }

  std::exception_ptr failure;
  try {
    QCoro::Task<HTTPHeaderFields> heading = deviceHeaders();
    const HTTPHeaderFields headers = co_await heading;
    QCoro::Task<RegisteredResponse> sending =
        m_deps.emailRegisterExchange(RegisterBody{email, password, displayName, *accepted}, headers);
    const RegisteredResponse registered = co_await sending;
    // Registering yields no tokens and stores nothing: the next step is the verification mail. The
    // address shown is the one the back end returned, not the one typed.
    co_return AuthResult::emailVerificationRequired(registered.email);
  } catch (...) {
    failure = std::current_exception();
  }
  failure = withLegalAcceptance(failure);
  report(failure, QStringLiteral("email_register"));
  std::optional<VornError> holder;
  if (asVornError(failure, holder)) co_return AuthResult::failed(userFacingMessage(failure, ErrorMessageContext::auth), failure);
  co_return AuthResult::failed(failureMessage(failure), failure);
}

QCoro::Task<AuthResult> AuthService::signInWithGoogle() {
  QWindow* window = m_deps.presentationWindowProvider ? m_deps.presentationWindowProvider() : nullptr;
  // This result carries a message but no exception, and it is neither logged nor reported.
  if (!window) co_return AuthResult::failed(QString::fromLatin1(kNoPresentationWindow));

  std::exception_ptr failure;
  std::optional<AuthSessionResponse> answer;
  try {
    // Thrown inside the try block so that a missing provider takes the same path as a failed
    // sign-in and is logged and reported with it.
    if (!m_deps.googleIdentityProvider) throw VornError::configuration(QStringLiteral("Google sign-in is not available."));
    // The identity step comes first, so a person who cancels causes no request to the back end.
    // The legal documents and the device label are gathered only once there is a token to send.
    QCoro::Task<QString> signingIn = m_deps.googleIdentityProvider->signIn(window);
    const QString idToken = co_await signingIn;
    QCoro::Task<LegalDocumentsResponse> fetching = m_deps.fetchLegalDocuments();
    const AcceptedLegalDTO accepted = (co_await fetching).acceptedLegal();
    QCoro::Task<HTTPHeaderFields> heading = deviceHeaders();
    const HTTPHeaderFields headers = co_await heading;
    QCoro::Task<AuthSessionResponse> sending = m_deps.googleOAuthExchange(GoogleOAuthBody{idToken, accepted}, headers);
    answer = co_await sending;
  } catch (...) {
    failure = std::current_exception();
  }
  if (answer) co_return co_await authResult(std::move(*answer));
  qCCritical(logAuth).noquote() << QStringLiteral("Google OAuth error: %1").arg(describeError(failure));
  // A cancelled attempt still leaves a line in the log but does not reach the reporter.
  if (shouldReportSignInFailure(failure)) report(failure, QStringLiteral("google"));
  co_return AuthResult::failed(failureMessage(failure), failure);
}

QCoro::Task<AuthResult> AuthService::verifyMFA(QString mfaToken, QString code) {
  std::exception_ptr failure;
  std::optional<TokenPairResponse> pair;
  try {
    QCoro::Task<HTTPHeaderFields> heading = deviceHeaders();
    const HTTPHeaderFields headers = co_await heading;
    QCoro::Task<TokenPairResponse> sending = m_deps.mfaVerifyExchange(MFAVerifyBody{mfaToken, code}, headers);
    pair = co_await sending;
  } catch (...) {
    failure = std::current_exception();
  }
  // The pair gets the same check as one from a direct sign-in: the user is fetched first, and the
  // tokens are stored after that.
  if (pair) co_return co_await authResult(std::move(*pair));
  std::optional<VornError> holder;
  const VornError* vornError = asVornError(failure, holder);
  // An expired challenge has its own result because another code cannot help; the person has to
  // sign in again. Other errors stay failures. Unlike the sign-in flows, this one does not call
  // the reporter.
  if (vornError && isMFATokenExpired(*vornError)) co_return AuthResult::mfaChallengeExpired();
  if (vornError) co_return AuthResult::failed(userFacingMessage(failure, ErrorMessageContext::auth), failure);
  co_return AuthResult::failed(failureMessage(failure), failure);
}

// --- Session --------------------------------------------------------------------------------------------------------

QCoro::Task<std::optional<UserDTO>> AuthService::currentUser() {
  const std::optional<QString> accessToken = m_deps.session->store().loadAccessToken();
  // No stored token gives no value and sends nothing, whereas a failed fetch throws. Callers must
  // handle both.
  if (!accessToken) co_return std::nullopt;
  std::exception_ptr failure;
  try {
    QCoro::Task<UserDTO> fetching = m_deps.fetchCurrentUser(*accessToken);
    co_return co_await fetching;
  } catch (...) {
    failure = std::current_exception();
  }
  std::optional<VornError> holder;
  const VornError* vornError = asVornError(failure, holder);
  if (!isStatus(vornError, 401)) std::rethrow_exception(failure);
  // This 401 asks for a second factor, which a renewed token would not supply, so it is thrown as
  // its own kind before any renewal. The test relies on the line above, which has already let
  // every other error out.
  if (hasCode(*vornError, kMFARequired)) throw VornError::mfaRequired(vornError->body());
  // Any other 401 gets one renewal and one repeat. Both run outside a try block, so if the renewal
  // fails or the second fetch is refused too, that error goes to the caller unchanged.
  QCoro::Task<QString> renewing = m_deps.session->refreshAccessToken();
  const QString renewed = co_await renewing;
  QCoro::Task<UserDTO> fetching = m_deps.fetchCurrentUser(renewed);
  co_return co_await fetching;
}

namespace {
// Started and forgotten: the answer and any error are of no interest once the local session is gone.
QCoro::Task<void> sendLogout(std::function<QCoro::Task<EmptyResponse>(LogoutBody)> exchange, QString refreshToken) {
  try {
    // The exchange and the token are parameters taken by value, so they live in the coroutine and
    // the request does not depend on the service still existing. Errors are caught below because
    // nobody awaits this task.
    QCoro::Task<EmptyResponse> sending = exchange(LogoutBody{std::move(refreshToken)});
    co_await sending;
  } catch (...) {
  }
}
}  // namespace

void AuthService::signOut() {
  // The refresh token has to be read before clearSession removes it, or there would be nothing to
  // send. With no token stored, the request is skipped and just the local session is cleared.
  if (const std::optional<QString> refreshToken = m_deps.session->store().loadRefreshToken();
      refreshToken && m_deps.logoutExchange) {
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle, so signing out locally does not wait for the network.
    sendLogout(m_deps.logoutExchange, *refreshToken);
  }
  m_deps.session->clearSession();
}

// --- Account operations ---------------------------------------------------------------------------------------------

QCoro::Task<void> AuthService::updateDisplayName(QString displayName) {
  // This and the two operations below turn no error into a result or a sentence; the exchange's
  // exception reaches whoever awaits the task.
  QCoro::Task<EmptyResponse> sending = m_deps.updateProfileExchange(UpdateProfileBody{std::move(displayName)});
  co_await sending;
}

QCoro::Task<void> AuthService::deleteAccount(std::optional<QString> password, std::optional<QString> mfaCode) {
  QCoro::Task<EmptyResponse> sending =
      m_deps.deleteAccountExchange(DeleteAccountBody{trimmedOrNone(password), trimmedOrNone(mfaCode)});
  co_await sending;
}

QCoro::Task<NotificationConsentDTO> AuthService::updateNotificationConsent(std::optional<bool> transactional,
                                                                           std::optional<bool> marketing) {
  // An unset choice is passed on as unset, which keeps "not asked" apart from an explicit false.
  // The caller gets the consent as the back end answered it, not an echo of the arguments.
  QCoro::Task<NotificationConsentDTO> sending =
      m_deps.notificationConsentExchange(NotificationConsentBody{transactional, marketing});
  co_return co_await sending;
}

}  // namespace vorn
