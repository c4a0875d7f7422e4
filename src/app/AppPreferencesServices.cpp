#include "app/AppPreferencesServices.h"

#include "agent/AgentAccessCoordinator.h"
#include "app/AppState.h"
#include "backend/APIEnvironment.h"
#include "backend/WebHost.h"
#include "backend/auth/AccountEndpoints.h"
#include "media/recording/AudioInputLevelMonitor.h"
#include "media/recording/MicrophoneAudioSource.h"
#include "preferences/DiskFrameCacheControl.h"
#include "storage/SaveScheduler.h"

#include <chrono>

namespace vorn {
namespace {

// The endpoints live in the coroutine's frame for as long as the request runs.
QCoro::Task<LegalDocumentsResponse> fetchLegalDocumentsWithoutUser() {
  const AccountEndpoints endpoints(APIEnvironment::production());
  co_return co_await endpoints.fetchLegalDocuments();
}

}  // namespace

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

AppPreferencesServices::AppPreferencesServices(AppState* appState, QSettings& defaults,
                                               SystemPromptsStore& systemPrompts)
    : m_appState(appState),
      m_defaults(defaults),
      m_systemPrompts(systemPrompts),
      m_agentAccess(std::make_unique<CoordinatorControl>(appState)),
      m_previewCache(std::make_unique<DiskFrameCacheControl>(appState->previewDiskCache())) {}

AppPreferencesServices::~AppPreferencesServices() = default;

AgentAccessControl* AppPreferencesServices::agentAccess() {
  return m_appState->agentAccess() ? m_agentAccess.get() : nullptr;
}

PreviewCacheControl& AppPreferencesServices::previewCache() { return *m_previewCache; }

QCoro::Task<LegalDocumentsResponse> AppPreferencesServices::fetchLegalDocuments() {
  return fetchLegalDocumentsWithoutUser();
}

QUrl AppPreferencesServices::webHost() { return webHostBaseURL(); }

AudioDeviceStore& AppPreferencesServices::audioDevices() { return m_appState->audioDevices(); }

std::unique_ptr<AudioInputLevelMonitor> AppPreferencesServices::makeInputLevelMonitor() {
  using namespace std::chrono_literals;
  // Each start opens the input stored at that moment, so a new choice in the pane takes effect on restart.
  return std::make_unique<AudioInputLevelMonitor>([] { return makeDefaultMicrophoneSource(); },
                                                  MicrophoneAuthorization::live(), 33ms,
                                                  std::make_shared<QtSaveScheduler>());
}

}  // namespace vorn
