#include "app/AppPreferencesServices.h"

#include "agent/AgentAccessCoordinator.h"
#include "app/AppState.h"
#include "app/ApplicationAuthorizedClient.h"
#include "backend/APIEnvironment.h"
#include "backend/VornError.h"
#include "backend/WebHost.h"
#include "backend/auth/AccountEndpoints.h"
#include "backend/auth/AuthService.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "media/recording/AudioInputLevelMonitor.h"
#include "media/recording/MicrophoneAudioSource.h"
#include "platform/Logging.h"
#include "preferences/DiskFrameCacheControl.h"
#include "preferences/PreferencesAccount.h"
#include "storage/SaveScheduler.h"

#include <QPointer>

#include <chrono>

namespace vorn {

// The endpoints live in the coroutine's frame for as long as the request runs.
QCoro::Task<LegalDocumentsResponse> fetchLegalDocumentsWithoutUser() {
  const AccountEndpoints endpoints(APIEnvironment::production());
  co_return co_await endpoints.fetchLegalDocuments();
}

// The coordinator the application state holds at the moment of each call.
class AppPreferencesServices::CoordinatorControl : public AgentAccessControl {
 public:
  explicit CoordinatorControl(AppState* appState) : m_appState(appState) {}
  bool isEnabled() const override { return m_appState->agentAccess() && m_appState->agentAccess()->isEnabled(); }
  void setEnabled(bool enabled) override {
    if (AgentAccessCoordinator* coordinator = m_appState->agentAccess()) coordinator->setEnabled(enabled);
  }

 private:
  AppState* m_appState;
};

// The root state's signed-in user, and the account calls of a sign-in service over the process's session.
class AppPreferencesServices::Account : public PreferencesAccount {
 public:
  explicit Account(AppState* appState) : m_appState(appState) {
    connect(appState, &AppState::currentUserChanged, this, &PreferencesAccount::currentUserChanged);
  }
  std::optional<UserDTO> currentUser() const override { return m_appState->currentUser(); }
  QCoro::Task<NotificationConsentDTO> updateNotificationPreferences(bool transactional, bool marketing) override {
    return auth().updateNotificationConsent(transactional, marketing);
  }
  QCoro::Task<AuthSessionsResponse> fetchSessions() override { return auth().dependencies().authSessionsFetcher(); }
  QCoro::Task<void> revokeSession(QString id) override {
    return auth().dependencies().authSessionRevoker(std::move(id));
  }
  QCoro::Task<void> updateDisplayName(QString displayName) override {
    return auth().updateDisplayName(std::move(displayName));
  }
  QCoro::Task<void> refreshCurrentUser() override {
    if (m_appState->auth()) return m_appState->refreshCurrentUser();
    return refreshUser(this);
  }
  QCoro::Task<void> deleteAccount(QString password, QString mfaCode) override {
    return auth().deleteAccount(std::move(password), std::move(mfaCode));
  }
  QCoro::Task<MFATOTPSetupResponse> beginTOTPSetup() override { return auth().dependencies().mfaTOTPSetupExchange(); }
  QCoro::Task<MFARecoveryCodesResponse> confirmTOTPSetup(QString code) override {
    return auth().dependencies().mfaConfirmExchange(std::move(code));
  }
  QCoro::Task<void> disableMFA(MFADisableBody body) override {
    return discardAnswer(auth().dependencies().mfaDisableExchange(std::move(body)));
  }
  QCoro::Task<MFARecoveryCodesResponse> regenerateRecoveryCodes() override {
    return auth().dependencies().mfaRecoveryRegenerateExchange();
  }
  // A local export needs no account: it goes on, and the question says so.
  std::optional<QString> signOutNote() const override {
    return OutlivingExports::signOutNote(m_appState->runningExports());
  }
  // The application's sign-out: the session, the device's push registration, leases and account state all go.
  void signOut() override {
    if (m_appState->auth()) {
      m_appState->signOut();
      return;
    }
    auth().signOut();
    m_appState->setCurrentUser(std::nullopt);
  }

 private:
  // The application's sign-in service; an application state built without one (a verification run, some tests) gets
  // one made on first use, which lives with the settings window for the whole process.
  AuthService& auth() {
    if (AuthService* shared = m_appState->auth()) return *shared;
    if (!m_auth) {
      const APIEnvironment env = APIEnvironment::production();
      AuthSessionCoordinator& session = m_appState->authSession();
      m_auth = std::make_unique<AuthService>(AuthService::Dependencies::defaults(
          env, &session, std::make_shared<AccountEndpoints>(env, applicationAuthorizedClient(session))));
    }
    return *m_auth;
  }

  static QCoro::Task<void> discardAnswer(QCoro::Task<EmptyResponse> call) { co_await std::move(call); }

  static QCoro::Task<void> refreshUser(QPointer<Account> self) {
    try {
      std::optional<UserDTO> user = co_await self->auth().currentUser();
      if (self) self->m_appState->setCurrentUser(user);
    } catch (...) {
      logNonFatal(logAuth(), QStringLiteral("Could not refresh the signed-in user"),
                  describeError(std::current_exception()));
    }
  }

  AppState* m_appState;
  std::unique_ptr<AuthService> m_auth;
};

AppPreferencesServices::AppPreferencesServices(AppState* appState, QSettings& defaults,
                                               SystemPromptsStore& systemPrompts)
    : m_appState(appState),
      m_defaults(defaults),
      m_systemPrompts(systemPrompts),
      m_agentAccess(std::make_unique<CoordinatorControl>(appState)),
      m_previewCache(std::make_unique<DiskFrameCacheControl>(appState->previewDiskCache())),
      m_account(std::make_unique<Account>(appState)) {}

AppPreferencesServices::~AppPreferencesServices() = default;

AgentAccessControl* AppPreferencesServices::agentAccess() {
  return m_appState->agentAccess() ? m_agentAccess.get() : nullptr;
}

PreviewCacheControl& AppPreferencesServices::previewCache() { return *m_previewCache; }

QCoro::Task<LegalDocumentsResponse> AppPreferencesServices::fetchLegalDocuments() {
  return fetchLegalDocumentsWithoutUser();
}

QUrl AppPreferencesServices::webHost() { return webHostBaseURL(); }

PreferencesAccount& AppPreferencesServices::account() { return *m_account; }

AudioDeviceStore& AppPreferencesServices::audioDevices() { return m_appState->audioDevices(); }

std::unique_ptr<AudioInputLevelMonitor> AppPreferencesServices::makeInputLevelMonitor() {
  using namespace std::chrono_literals;
  // Each start opens the input stored at that moment, so a new choice in the pane takes effect on restart.
  return std::make_unique<AudioInputLevelMonitor>([] { return makeDefaultMicrophoneSource(); },
                                                  MicrophoneAuthorization::live(), 33ms,
                                                  std::make_shared<QtSaveScheduler>());
}

}  // namespace vorn
