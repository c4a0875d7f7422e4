#pragma once

#include "backend/views/SignInHost.h"

#include <QPointer>

namespace vorn {

class AppState;

// The sign-in and waitlist screens' view of the running application: the root state's account fields and flows, the
// production back end's legal documents, the web host and the hardware profile's effects intensity. Main thread.
class AppSignInHost : public SignInHost {
  Q_OBJECT

 public:
  explicit AppSignInHost(AppState* appState, QObject* parent = nullptr);

  bool isAuthenticating() const override;
  bool hasCompletedInitialSessionValidation() const override;
  std::optional<QString> authError() const override;
  std::optional<AuthNotice> authNotice() const override;
  std::optional<QString> pendingMFAToken() const override;
  std::optional<QString> pendingPasswordResetToken() const override;
  std::optional<QString> pendingVerificationEmail() const override;
  bool isResendingVerificationEmail() const override;

  void clearAuthError() override;
  void clearAuthNotice() override;
  void clearPendingMFAToken() override;
  void clearPendingPasswordResetToken() override;
  void noteFormEdited() override;

  void signIn(const QString& email, const QString& password) override;
  void registerAccount(const QString& email, const QString& password, const QString& displayName) override;
  void signInWithGoogle() override;
  void verifyMFA(const QString& code) override;
  void requestPasswordReset(const QString& email) override;
  void resetPassword(const QString& newPassword) override;
  void resendVerificationEmail() override;
  void signOut() override;

  QCoro::Task<LegalDocumentsResponse> fetchLegalDocuments() override;
  QUrl webHost() const override;
  double effectsIntensity() const override;

 private:
  AppState* m_appState;
};

}  // namespace vorn
