#pragma once

#include "backend/records/AccountRecords.h"
#include "backend/records/SecondFactorRecords.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vorn {

// The signed-in account as the settings panes reach it: the user record the application state holds, and the
// account calls of the sign-in service. The application implements it over its root state; the panes never see
// either. Every call throws the request's error, and throws at once while nobody is signed in. Main thread.
class PreferencesAccount : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // The user record as last fetched by the application; none while signed out.
  virtual std::optional<UserDTO> currentUser() const = 0;
  // Sends both consents (PATCH "/v1/me/notifications") and returns what the back end stored.
  virtual QCoro::Task<NotificationConsentDTO> updateNotificationPreferences(bool transactional, bool marketing) = 0;
  // The account's signed-in sessions, in the back end's order.
  virtual QCoro::Task<AuthSessionsResponse> fetchSessions() = 0;
  virtual QCoro::Task<void> revokeSession(QString id) = 0;
  virtual QCoro::Task<void> updateDisplayName(QString displayName) = 0;
  // Fetches the user record again into the application's state; a failure is the application's to log.
  virtual QCoro::Task<void> refreshCurrentUser() = 0;
  // Deletes the account at once; the service trims both and leaves out an empty one.
  virtual QCoro::Task<void> deleteAccount(QString password, QString mfaCode) = 0;
  // Ends the session here and on the back end.
  virtual void signOut() = 0;
  // What the sign-out's question says more of the work under way here (an export that goes on); none for nothing.
  virtual std::optional<QString> signOutNote() const { return std::nullopt; }

  // The authenticator-app second factor: a new setup (its secret and otpauth URI), its confirmation with the first
  // code (answering the recovery codes), turning it off with whichever proofs were typed, and a new set of recovery
  // codes. None of them reloads the user.
  virtual QCoro::Task<MFATOTPSetupResponse> beginTOTPSetup() = 0;
  virtual QCoro::Task<MFARecoveryCodesResponse> confirmTOTPSetup(QString code) = 0;
  virtual QCoro::Task<void> disableMFA(MFADisableBody body) = 0;
  virtual QCoro::Task<MFARecoveryCodesResponse> regenerateRecoveryCodes() = 0;

 Q_SIGNALS:
  void currentUserChanged();
};

}  // namespace vorn
