#pragma once

#include "agent/AgentHost.h"

#include <functional>

namespace vorn {

class ActiveEditor;
class AppState;
class EditorState;

// The application as the agent server sees it: the open project's editor, reached through the root
// state each time a tool asks, so a tool call that outlives its editor finds nothing to act on.
class AppAgentHost : public AgentHost {
 public:
  // Finds the editor state behind the active editor; the editor view, which makes both, installs it.
  using EditorStateResolver = std::function<EditorState*(ActiveEditor* editor)>;

  explicit AppAgentHost(AppState* appState) : m_appState(appState) {}

  std::shared_ptr<AgentEditorAccess> activeEditor() const override;

  void setEditorStateResolver(EditorStateResolver resolver) { m_resolveEditorState = std::move(resolver); }

 private:
  AppState* m_appState;
  EditorStateResolver m_resolveEditorState;
};

}  // namespace vorn
