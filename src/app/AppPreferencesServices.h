#pragma once

#include "preferences/PreferencesServices.h"

#include <memory>

namespace vorn {

class AppState;
class DiskFrameCacheControl;

// GET "/v1/legal" of the production back end, sent without a signed-in user (the settings' legal pane and the
// sign-in screen's consent both list the documents this way); throws the request's error.
QCoro::Task<LegalDocumentsResponse> fetchLegalDocumentsWithoutUser();

// What the settings window may reach of the running application: its settings, its system prompts,
// the Agent Access switch, the preview disk cache and the audio devices of the root state, and the
// back end of the build. Main thread.
class AppPreferencesServices : public PreferencesServices {
 public:
  AppPreferencesServices(AppState* appState, QSettings& defaults, SystemPromptsStore& systemPrompts);
  ~AppPreferencesServices() override;

  QSettings& defaults() override { return m_defaults; }
  SystemPromptsStore& systemPrompts() override { return m_systemPrompts; }
  AgentAccessControl* agentAccess() override;
  PreviewCacheControl& previewCache() override;
  QCoro::Task<LegalDocumentsResponse> fetchLegalDocuments() override;
  QUrl webHost() override;
  PreferencesAccount& account() override;
  AudioDeviceStore& audioDevices() override;
  std::unique_ptr<AudioInputLevelMonitor> makeInputLevelMonitor() override;

 private:
  class CoordinatorControl;
  class Account;

  AppState* m_appState;
  QSettings& m_defaults;
  SystemPromptsStore& m_systemPrompts;
  std::unique_ptr<CoordinatorControl> m_agentAccess;
  std::unique_ptr<DiskFrameCacheControl> m_previewCache;
  std::unique_ptr<Account> m_account;
};

}  // namespace vorn
