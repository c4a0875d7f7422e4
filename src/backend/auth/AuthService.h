#pragma once

#include "backend/APIEnvironment.h"
#include "backend/EmptyResponse.h"
#include "backend/VornError.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "backend/auth/IdentityProviders.h"
#include "backend/records/AccountRecords.h"
#include "backend/records/AuthRecords.h"
#include "backend/records/LegalRecords.h"
#include "backend/records/ProfileRecords.h"
#include "backend/records/SecondFactorRecords.h"
#include "platform/network/HTTPHeaderFields.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWindow>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vorn {

class AccountEndpoints;

// The outcome of a sign-in flow. What a caller needs later travels in it: the address to verify, the token of the
// second-factor challenge, the text to show.
struct AuthResult {
  enum class Kind {
    authenticated,
    emailVerificationRequired,
    mfaRequired,
    failed,
    // Part of the type for its users; no flow of the service gives it.
    waitlisted,
    mfaChallengeExpired,
    authExpired,
  };

  Kind kind = Kind::failed;
  // authenticated: the user fetched with the new access token.
  std::optional<UserDTO> user;
  // emailVerificationRequired: the address; mfaRequired: the challenge's token; failed: the text to show.
  QString text;
  // failed: the error behind the text, when one was caught (a caller tells an offline failure from a refusal).
  std::exception_ptr error{};

  static AuthResult authenticated(UserDTO user) { return {Kind::authenticated, std::move(user), {}, nullptr}; }
  static AuthResult emailVerificationRequired(QString email) {
    return {Kind::emailVerificationRequired, std::nullopt, std::move(email), nullptr};
  }
  static AuthResult mfaRequired(QString mfaToken) {
    return {Kind::mfaRequired, std::nullopt, std::move(mfaToken), nullptr};
  }
  static AuthResult failed(QString message, std::exception_ptr error = nullptr) {
    return {Kind::failed, std::nullopt, std::move(message), std::move(error)};
  }
  static AuthResult waitlisted() { return {Kind::waitlisted, std::nullopt, {}, nullptr}; }
  static AuthResult mfaChallengeExpired() { return {Kind::mfaChallengeExpired, std::nullopt, {}, nullptr}; }
  static AuthResult authExpired() { return {Kind::authExpired, std::nullopt, {}, nullptr}; }
};

// Where a failed sign-in is reported ("auth_sign_in_failed" with "auth_provider"). The back-end library knows nothing
// of the crash reporter: the launch installs one that forwards to the observability facade.
using AuthSignInFailureReporter = std::function<void(const std::exception_ptr& error, const QString& provider)>;

// The application's one sign-in service: runs every sign-in flow against the back end and turns its outcome into an
// AuthResult, hands newly issued tokens to the session (only once the user record was fetched with them), ends the
// session on sign-out and carries the account operations of the settings. It keeps no state beyond what it is made
// with: the session keeps the tokens, the caller keeps the pending challenge and the address to verify.
//
// No sign-in flow throws: every failure becomes failed, mfaChallengeExpired or authExpired, and a failed text is the
// one the user reads. The account operations and the exchanges throw their request's error unchanged. Main thread.
class AuthService final : public QObject {
  Q_OBJECT

 public:
  template <typename T>
  using Exchange0 = std::function<QCoro::Task<T>()>;
  template <typename T, typename A>
  using Exchange1 = std::function<QCoro::Task<T>(A)>;
  template <typename T, typename A>
  using HeaderedExchange = std::function<QCoro::Task<T>(A, HTTPHeaderFields)>;
  using DeviceLabelProvider = std::function<QCoro::Task<std::optional<QString>>()>;
  using PresentationWindowProvider = std::function<QWindow*()>;

  // What the service is made with; none of it changes afterwards.
  struct Dependencies {
    explicit Dependencies(APIEnvironment environment) : env(std::move(environment)) {}

    APIEnvironment env;
    AuthSessionCoordinator* session = nullptr;
    std::shared_ptr<GoogleIdentityProviding> googleIdentityProvider;
    std::shared_ptr<AppleIdentityProviding> appleIdentityProvider;
    Exchange0<LegalDocumentsResponse> fetchLegalDocuments;
    HeaderedExchange<RegisteredResponse, RegisterBody> emailRegisterExchange;
    HeaderedExchange<AuthSessionResponse, GoogleOAuthBody> googleOAuthExchange;
    // Held for Sign in with Apple; no flow here uses it.
    HeaderedExchange<AuthSessionResponse, AppleOAuthBody> appleOAuthExchange;
    HeaderedExchange<TokenPairResponse, MFAVerifyBody> mfaVerifyExchange;
    Exchange1<EmptyResponse, QString> verifyEmailExchange;
    Exchange1<EmptyResponse, QString> resendEmailVerificationExchange;
    Exchange1<EmptyResponse, QString> passwordForgotExchange;
    Exchange1<EmptyResponse, PasswordResetBody> passwordResetExchange;
    Exchange0<AuthSessionsResponse> authSessionsFetcher;
    Exchange1<void, QString> authSessionRevoker;
    Exchange0<MFATOTPSetupResponse> mfaTOTPSetupExchange;
    Exchange1<MFARecoveryCodesResponse, QString> mfaConfirmExchange;
    Exchange1<EmptyResponse, MFADisableBody> mfaDisableExchange;
    Exchange0<MFARecoveryCodesResponse> mfaRecoveryRegenerateExchange;
    DeviceLabelProvider deviceLabelProvider;
    PresentationWindowProvider presentationWindowProvider;
    Exchange1<UserDTO, QString> fetchCurrentUser;
    // The login, sign-out and account operations of the service itself.
    HeaderedExchange<AuthSessionResponse, LoginBody> loginExchange;
    Exchange1<EmptyResponse, LogoutBody> logoutExchange;
    Exchange1<EmptyResponse, UpdateProfileBody> updateProfileExchange;
    Exchange1<EmptyResponse, DeleteAccountBody> deleteAccountExchange;
    Exchange1<NotificationConsentDTO, NotificationConsentBody> notificationConsentExchange;
    AuthSignInFailureReporter reportSignInFailure;

    // Every exchange from `endpoints` (kept alive by the exchanges), the device label of this computer and the
    // application's key window; the providers and the reporter are the caller's to set.
    static Dependencies defaults(APIEnvironment env, AuthSessionCoordinator* session,
                                 std::shared_ptr<AccountEndpoints> endpoints);
  };

  static constexpr char kNoPresentationWindow[] = "No presentation window is available for Google sign-in.";
  static constexpr char kCancelled[] = "cancelled";

  explicit AuthService(Dependencies dependencies, QObject* parent = nullptr);

  const Dependencies& dependencies() const { return m_deps; }
  const APIEnvironment& env() const { return m_deps.env; }
  AuthSessionCoordinator& session() const { return *m_deps.session; }

  // --- Sign-in flows --------------------------------------------------------------------------------------------
  // Resumes the stored session: none without a stored access token (nothing is sent).
  QCoro::Task<std::optional<AuthResult>> restoreSession();
  QCoro::Task<AuthResult> signIn(QString email, QString password);
  // Every successful registration asks for the e-mail address to be verified.
  QCoro::Task<AuthResult> register_(QString email, QString password, QString displayName);
  QCoro::Task<AuthResult> signInWithGoogle();
  QCoro::Task<AuthResult> verifyMFA(QString mfaToken, QString code);

  // --- Session --------------------------------------------------------------------------------------------------
  // The signed-in user re-read; none while nobody is signed in. Throws the request's error, VornError::mfaRequired
  // for a 401 "MFA_REQUIRED", and the renewal's error after another 401.
  QCoro::Task<std::optional<UserDTO>> currentUser();
  // Ends the local session at once; the back end is told in the background when a refresh token is stored.
  void signOut();

  // --- Account operations (throw VornError::notAuthenticated while signed out) -----------------------------------
  QCoro::Task<void> updateDisplayName(QString displayName);
  // Each argument is trimmed; one that is absent or empty after trimming is left out of the body.
  QCoro::Task<void> deleteAccount(std::optional<QString> password, std::optional<QString> mfaCode);
  QCoro::Task<NotificationConsentDTO> updateNotificationConsent(std::optional<bool> transactional,
                                                                std::optional<bool> marketing);

  // --- Helpers shared by the flows --------------------------------------------------------------------------------
  // The "X-Device-Label" header with the sanitised label, or nothing without one.
  QCoro::Task<HTTPHeaderFields> deviceHeaders();
  // The user for an access token that is already stored; a 401 renews once with the stored refresh token.
  QCoro::Task<AuthResult> authResult(QString accessToken);
  QCoro::Task<AuthResult> authResultAfterRefresh();
  // The user for a pair just issued and not stored yet: a 401 renews with the pair's own refresh token, so that
  // an older session still stored can never lend its account to the new pair.
  QCoro::Task<AuthResult> authResult(TokenPairResponse pair);
  // A sign-in's answer: the challenge's token, or the pair checked as above.
  QCoro::Task<AuthResult> authResult(AuthSessionResponse answer);

  static QString failureMessage(const std::exception_ptr& error);
  static bool shouldReportSignInFailure(const std::exception_ptr& error);
  static bool isMFATokenExpired(const VornError& error);

  // The application's key window, else its first window, else none.
  static QWindow* defaultPresentationWindow();

 private:
  void report(const std::exception_ptr& error, const QString& provider) const;

  Dependencies m_deps;
};

}  // namespace vorn
