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

  AppAgentHost(AppState* appState, bool isTestOrPreviewHost)
      : m_appState(appState), m_isTestOrPreviewHost(isTestOrPreviewHost) {}

  std::shared_ptr<AgentEditorAccess> activeEditor() const override;
  bool isTestOrPreviewHost() const override { return m_isTestOrPreviewHost; }
  const ModelCatalogService* modelCatalog() const override;
  const CreditBalanceService* creditBalance() const override;
  std::optional<qint64> cloudProjectBytesUsed(const QUuid& projectID) const override;
  bool isSignedIn() const override;
  std::shared_ptr<const OutlivingExport> agentsExport() const override;
  void agentStartsExport() override;

  void setEditorStateResolver(EditorStateResolver resolver) { m_resolveEditorState = std::move(resolver); }

 private:
  AppState* m_appState;
  bool m_isTestOrPreviewHost;
  EditorStateResolver m_resolveEditorState;
};

}  // namespace vorn
