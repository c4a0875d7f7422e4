#include "app/AppPreferencesServices.h"

#include "agent/AgentAccessCoordinator.h"
#include "app/AppState.h"
#include "preferences/DiskFrameCacheControl.h"

namespace vorn {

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

}  // namespace vorn
