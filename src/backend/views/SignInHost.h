#pragma once

#include "backend/auth/AuthNotice.h"
#include "backend/records/LegalRecords.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vorn {

// What the sign-in and waitlist screens read of the application's account state and the flows they start. The
// screens never run a request themselves: every action calls a flow here, and the screens redraw from the fields
// when the matching signal arrives. The application implements it over its root state; tests script it. Main thread
// only.
class SignInHost : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~SignInHost() override;

  // A sign-in flow runs; the screen disables its inputs.
  virtual bool isAuthenticating() const = 0;
  // The launch-time check of the stored session has ended.
  virtual bool hasCompletedInitialSessionValidation() const = 0;
  virtual std::optional<QString> authError() const = 0;
  virtual std::optional<AuthNotice> authNotice() const = 0;
  // The challenge of a sign-in waiting for its second factor.
  virtual std::optional<QString> pendingMFAToken() const = 0;
  // The token of an opened password-reset link; while set the screen asks for the new password.
  virtual std::optional<QString> pendingPasswordResetToken() const = 0;
  virtual std::optional<QString> pendingVerificationEmail() const = 0;
  virtual bool isResendingVerificationEmail() const = 0;

  // The only writes the screen makes, each to nothing.
  virtual void clearAuthError() = 0;
  virtual void clearAuthNotice() = 0;
  virtual void clearPendingMFAToken() = 0;
  virtual void clearPendingPasswordResetToken() = 0;

  // Told each time the person types into one of the screen's fields: they have begun to sign in themselves. Nothing
  // by default.
  virtual void noteFormEdited();

  // The flows; each does nothing while another runs or without what it needs.
  virtual void signIn(const QString& email, const QString& password) = 0;
  virtual void registerAccount(const QString& email, const QString& password, const QString& displayName) = 0;
  virtual void signInWithGoogle() = 0;
  virtual void verifyMFA(const QString& code) = 0;
  virtual void requestPasswordReset(const QString& email) = 0;
  virtual void resetPassword(const QString& newPassword) = 0;
  virtual void resendVerificationEmail() = 0;
  // Ends the session; the route goes back to sign-in.
  virtual void signOut() = 0;

  // GET "/v1/legal" without a signed-in user; throws the request's error.
  virtual QCoro::Task<LegalDocumentsResponse> fetchLegalDocuments() = 0;
  // The web host the legal documents' addresses resolve against.
  virtual QUrl webHost() const = 0;
  // The hardware profile's effects intensity, read when an animation starts.
  virtual double effectsIntensity() const = 0;

 Q_SIGNALS:
  void isAuthenticatingChanged();
  void hasCompletedInitialSessionValidationChanged();
  void authErrorChanged();
  void authNoticeChanged();
  void pendingMFATokenChanged();
  void pendingPasswordResetTokenChanged();
  void pendingVerificationEmailChanged();
  void isResendingVerificationEmailChanged();
};

}  // namespace vorn
