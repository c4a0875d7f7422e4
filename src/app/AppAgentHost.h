#pragma once

#include "agent/AgentHost.h"

namespace vorn {

class AppState;

// The application as the agent server sees it: the open project's editor, reached through the root
// state each time a tool asks, so a tool call that outlives its editor finds nothing to act on.
class AppAgentHost : public AgentHost {
 public:
  explicit AppAgentHost(AppState* appState) : m_appState(appState) {}

  std::shared_ptr<AgentEditorAccess> activeEditor() const override;

 private:
  AppState* m_appState;
};

}  // namespace vorn
