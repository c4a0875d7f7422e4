#pragma once

#include <QByteArray>
#include <QString>
#include <QWindow>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <variant>

namespace vorn {

// Obtains a Google ID token for the user, in an interactive sign-in hosted by `presenting`. Throws the sign-in's own
// error unchanged, the user's cancellation included.
class GoogleIdentityProviding {
 public:
  virtual ~GoogleIdentityProviding() = default;
  virtual QCoro::Task<QString> signIn(QWindow* presenting) = 0;
};

// What a successful Sign in with Apple yields; maps one to one onto AppleOAuthBody.
struct AppleIdentityCredential {
  QString identityToken;
  QString authorizationCode;
  std::optional<QString> givenName;
  std::optional<QString> familyName;

  friend bool operator==(const AppleIdentityCredential&, const AppleIdentityCredential&) = default;
};

class AppleIdentityProviding {
 public:
  virtual ~AppleIdentityProviding() = default;
  virtual QCoro::Task<AppleIdentityCredential> signIn(QWindow* presenting) = 0;
};

// Sign in with Apple has no system service on this platform: every sign-in fails with kUnavailable, before anything
// is shown. No flow of the sign-in service asks for it.
class AppleSignInIdentityProvider final : public AppleIdentityProviding {
 public:
  static constexpr char kUnavailable[] = "Sign in with Apple isn't available on this system.";
  QCoro::Task<AppleIdentityCredential> signIn(QWindow* presenting) override;
};

// The system's answer to an Apple ID authorization request, as any platform's authorization service gives it.
struct AppleAuthorization {
  // False for another kind of credential (a saved password, say).
  bool isAppleIDCredential = true;
  std::optional<QByteArray> identityToken{};
  std::optional<QByteArray> authorizationCode{};
  // Present only when Apple supplied the full name (usually the first sign-in only).
  std::optional<QString> givenName{};
  std::optional<QString> familyName{};
};

// A failure of the authorization request: the system's error domain and code, or another error.
struct AppleAuthorizationFailure {
  static constexpr char kAuthorizationErrorDomain[] = "com.apple.AuthenticationServices.AuthorizationError";
  static constexpr int kCanceledCode = 1001;
  QString domain;
  int code = 0;
  std::exception_ptr error;
};

// Receives the system's completion of one authorization request and finishes the waiting sign-in exactly once:
// with the credential, VornError::configuration("cancelled") for the user's cancellation, or the failure. A later
// completion is ignored. Main thread.
class AppleSignInCoordinator {
 public:
  using Outcome = std::variant<AppleIdentityCredential, std::exception_ptr>;
  using Continuation = std::function<void(Outcome)>;

  static constexpr char kNotAppleIDCredential[] = "Apple sign-in did not return an Apple ID credential.";
  static constexpr char kNoIdentityToken[] = "Apple sign-in did not return an identity token.";
  static constexpr char kNoAuthorizationCode[] = "Apple sign-in did not return an authorization code.";

  AppleSignInCoordinator(QWindow* presentationWindow, Continuation continuation);

  QWindow* presentationAnchor() const { return m_presentationWindow; }
  void didCompleteWithAuthorization(const AppleAuthorization& authorization);
  void didCompleteWithError(const AppleAuthorizationFailure& failure);
  void finish(Outcome outcome);
  bool isFinished() const { return !m_continuation; }

 private:
  QWindow* m_presentationWindow;
  Continuation m_continuation;
};

}  // namespace vorn
