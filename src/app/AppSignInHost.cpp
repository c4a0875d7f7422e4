/*
 * Relays between the sign-in screens and the application state, and keeps no account data of its
 * own. A request goes straight down to the state; when a field there changes, the state signals,
 * the constructor's connections re-emit that as the host's own signal, and a view reads the new
 * value through the matching getter. The legal documents and the web host bypass the state.
 */
#include "app/AppSignInHost.h"

#include "app/AppPreferencesServices.h"
#include "app/AppState.h"
#include "backend/WebHost.h"
#include "design/foundation/ControlConventions.h"
#include "media/HardwareProfile.h"

namespace vorn {

// The state must be non-null and outlive this host: Qt drops the connections when either object
// goes, but the raw pointer is not cleared.
AppSignInHost::AppSignInHost(AppState* appState, QObject* parent) : SignInHost(parent), m_appState(appState) {
  connect(appState, &AppState::isAuthenticatingChanged, this, &SignInHost::isAuthenticatingChanged);
  connect(appState, &AppState::hasCompletedInitialSessionValidationChanged, this,
          &SignInHost::hasCompletedInitialSessionValidationChanged);
  connect(appState, &AppState::authErrorChanged, this, &SignInHost::authErrorChanged);
  connect(appState, &AppState::authNoticeChanged, this, &SignInHost::authNoticeChanged);
  connect(appState, &AppState::pendingMFATokenChanged, this, &SignInHost::pendingMFATokenChanged);
  connect(appState, &AppState::pendingPasswordResetTokenChanged, this, &SignInHost::pendingPasswordResetTokenChanged);
  connect(appState, &AppState::pendingVerificationEmailChanged, this, &SignInHost::pendingVerificationEmailChanged);
  connect(appState, &AppState::isResendingVerificationEmailChanged, this,
          &SignInHost::isResendingVerificationEmailChanged);
}

// Read afresh on each call. The state assigns a field before it signals, so a slot run by the
// relayed signal already gets the new value here.
bool AppSignInHost::isAuthenticating() const { return m_appState->isAuthenticating(); }
bool AppSignInHost::hasCompletedInitialSessionValidation() const {
  return m_appState->hasCompletedInitialSessionValidation();
}
std::optional<QString> AppSignInHost::authError() const { return m_appState->authError(); }
std::optional<AuthNotice> AppSignInHost::authNotice() const { return m_appState->authNotice(); }
std::optional<QString> AppSignInHost::pendingMFAToken() const { return m_appState->pendingMFAToken(); }
std::optional<QString> AppSignInHost::pendingPasswordResetToken() const {
  return m_appState->pendingPasswordResetToken();
}
std::optional<QString> AppSignInHost::pendingVerificationEmail() const {
  return m_appState->pendingVerificationEmail();
}
bool AppSignInHost::isResendingVerificationEmail() const { return m_appState->isResendingVerificationEmail(); }

void AppSignInHost::clearAuthError() { m_appState->clearAuthError(); }
// Clearing what is already empty is silent: the setter compares first, so nullopt over nullopt
// emits no signal. The same holds for the two tokens below.
void AppSignInHost::clearAuthNotice() { m_appState->setAuthNotice(std::nullopt); }
void AppSignInHost::clearPendingMFAToken() { m_appState->setPendingMFAToken(std::nullopt); }
void AppSignInHost::clearPendingPasswordResetToken() { m_appState->setPendingPasswordResetToken(std::nullopt); }
void AppSignInHost::noteFormEdited() { m_appState->noteSignInFormEdited(); }

void AppSignInHost::signIn(const QString& email, const QString& password) { m_appState->signIn(email, password); }
void AppSignInHost::registerAccount(const QString& email, const QString& password, const QString& displayName) {
  // The trailing underscore is needed because `register` is a reserved word in C++.
  m_appState->register_(email, password, displayName);
}
void AppSignInHost::signInWithGoogle() { m_appState->signInWithGoogle(); }
void AppSignInHost::verifyMFA(const QString& code) { m_appState->verifyMFA(code); }
void AppSignInHost::requestPasswordReset(const QString& email) { m_appState->requestPasswordReset(email); }
void AppSignInHost::resetPassword(const QString& newPassword) { m_appState->resetPassword(newPassword); }
void AppSignInHost::resendVerificationEmail() { m_appState->resendVerificationEmail(); }
void AppSignInHost::signOut() { m_appState->signOut(); }

// Hands over the fetch's own task without awaiting it, so its result or failure reaches whoever
// awaits it.
QCoro::Task<LegalDocumentsResponse> AppSignInHost::fetchLegalDocuments() { return fetchLegalDocumentsWithoutUser(); }
QUrl AppSignInHost::webHost() const { return webHostBaseURL(); }
double AppSignInHost::effectsIntensity() const {
  // Worked out on each call; none of the signals relayed above announces a change in it.
  return VornFoundation::effectsIntensity(m_appState->hardwareProfile().effectsIntensity());
}

}  // namespace vorn
