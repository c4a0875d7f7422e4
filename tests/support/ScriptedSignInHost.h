#pragma once

// A sign-in host whose fields the test sets and whose flows only record their calls (and, for the sign-in flows, raise
// the busy flag as the application state does), so a test plays the flow's outcome by setting the fields. The legal
// documents come from a fake back end when one is given, else from `legalAnswer`.

#include "backend/APIEnvironment.h"
#include "backend/auth/AccountEndpoints.h"
#include "backend/views/SignInHost.h"

#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace vorn::test {

class ScriptedSignInHost : public SignInHost {
 public:
  bool authenticating = false;
  bool validated = true;
  std::optional<QString> error;
  std::optional<AuthNotice> notice;
  std::optional<QString> mfaToken;
  std::optional<QString> resetToken;
  std::optional<QString> verificationEmail;
  bool resending = false;
  double intensity = 1.0;
  QUrl web = QUrl(QStringLiteral("https://www.vorn.invalid/"));
  // Where the legal documents come from: a back end's origin, or else this answer (none: the request fails).
  std::optional<QUrl> backendOrigin;
  std::optional<LegalDocumentsResponse> legalAnswer;
  // Every call by name and arguments, in order: "signIn:<email>:<password>", "clearAuthError", ...
  QStringList calls;

  void setAuthenticating(bool value) {
    authenticating = value;
    Q_EMIT isAuthenticatingChanged();
  }
  void setValidated(bool value) {
    validated = value;
    Q_EMIT hasCompletedInitialSessionValidationChanged();
  }
  void setError(std::optional<QString> value) {
    error = std::move(value);
    Q_EMIT authErrorChanged();
  }
  void setNotice(std::optional<AuthNotice> value) {
    notice = std::move(value);
    Q_EMIT authNoticeChanged();
  }
  void setMFAToken(std::optional<QString> value) {
    mfaToken = std::move(value);
    Q_EMIT pendingMFATokenChanged();
  }
  void setResetToken(std::optional<QString> value) {
    resetToken = std::move(value);
    Q_EMIT pendingPasswordResetTokenChanged();
  }
  void setVerificationEmail(std::optional<QString> value) {
    verificationEmail = std::move(value);
    Q_EMIT pendingVerificationEmailChanged();
  }
  void setResending(bool value) {
    resending = value;
    Q_EMIT isResendingVerificationEmailChanged();
  }

  bool isAuthenticating() const override { return authenticating; }
  bool hasCompletedInitialSessionValidation() const override { return validated; }
  std::optional<QString> authError() const override { return error; }
  std::optional<AuthNotice> authNotice() const override { return notice; }
  std::optional<QString> pendingMFAToken() const override { return mfaToken; }
  std::optional<QString> pendingPasswordResetToken() const override { return resetToken; }
  std::optional<QString> pendingVerificationEmail() const override { return verificationEmail; }
  bool isResendingVerificationEmail() const override { return resending; }

  // Like the application state, a write of nothing over nothing notifies nobody.
  void clearAuthError() override {
    calls << QStringLiteral("clearAuthError");
    if (error) setError(std::nullopt);
  }
  void clearAuthNotice() override {
    calls << QStringLiteral("clearAuthNotice");
    if (notice) setNotice(std::nullopt);
  }
  void clearPendingMFAToken() override {
    calls << QStringLiteral("clearPendingMFAToken");
    if (mfaToken) setMFAToken(std::nullopt);
  }
  void clearPendingPasswordResetToken() override {
    calls << QStringLiteral("clearPendingPasswordResetToken");
    if (resetToken) setResetToken(std::nullopt);
  }

  void signIn(const QString& email, const QString& password) override {
    begin(QStringLiteral("signIn:") + email + QLatin1Char(':') + password);
  }
  void registerAccount(const QString& email, const QString& password, const QString& displayName) override {
    begin(QStringLiteral("register:") + email + QLatin1Char(':') + password + QLatin1Char(':') + displayName);
  }
  void signInWithGoogle() override { begin(QStringLiteral("google")); }
  void verifyMFA(const QString& code) override { begin(QStringLiteral("verifyMFA:") + code); }
  void requestPasswordReset(const QString& email) override { begin(QStringLiteral("requestPasswordReset:") + email); }
  void resetPassword(const QString& newPassword) override { begin(QStringLiteral("resetPassword:") + newPassword); }
  void resendVerificationEmail() override { calls << QStringLiteral("resendVerificationEmail"); }
  void signOut() override { calls << QStringLiteral("signOut"); }

  QCoro::Task<LegalDocumentsResponse> fetchLegalDocuments() override {
    calls << QStringLiteral("fetchLegalDocuments");
    if (backendOrigin) {
      const AccountEndpoints endpoints(APIEnvironment::fixed(*backendOrigin));
      co_return co_await endpoints.fetchLegalDocuments();
    }
    if (!legalAnswer) throw std::runtime_error("no legal documents");
    co_return *legalAnswer;
  }
  QUrl webHost() const override { return web; }
  double effectsIntensity() const override { return intensity; }

  // The calls whose names begin with `prefix`.
  QStringList callsTo(const QString& prefix) const {
    QStringList found;
    for (const QString& call : calls) {
      if (call.startsWith(prefix)) found << call;
    }
    return found;
  }

 private:
  // The flows refuse while one runs, as the application state's do.
  void begin(const QString& call) {
    calls << call;
    if (!authenticating) setAuthenticating(true);
  }
};

}  // namespace vorn::test
