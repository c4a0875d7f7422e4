#include "app/AppAgentHost.h"

#include "app/AppState.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "billing/CreditBalanceService.h"
#include "cloud/CloudProjectsService.h"
#include "editor/OutlivingExport.h"
#include "generation/catalog/ModelCatalogService.h"
#include "platform/MainThread.h"

#include <QPointer>

namespace vorn {
namespace {

// Holds the editor weakly: once the editor has closed it does nothing and reports an editable project.
class EditorAccess : public AgentEditorAccess {
 public:
  EditorAccess(ActiveEditor* editor, AppAgentHost::EditorStateResolver resolve)
      : m_editor(editor), m_resolve(std::move(resolve)) {}

  bool isEditable() const override { return m_editor ? m_editor->isEditable() : true; }
  void setAgentUndoLabel(const std::optional<QString>& label) override {
    if (m_editor) m_editor->setAgentUndoLabel(label);
  }
  EditorState* editorState() const override { return m_editor && m_resolve ? m_resolve(m_editor.data()) : nullptr; }

 private:
  QPointer<ActiveEditor> m_editor;
  AppAgentHost::EditorStateResolver m_resolve;
};

}  // namespace

std::shared_ptr<AgentEditorAccess> AppAgentHost::activeEditor() const {
  assertMainThread();
  ActiveEditor* editor = m_appState ? m_appState->activeEditorState() : nullptr;
  if (!editor) return nullptr;
  return std::make_shared<EditorAccess>(editor, m_resolveEditorState);
}

const ModelCatalogService* AppAgentHost::modelCatalog() const {
  assertMainThread();
  return m_appState ? m_appState->modelCatalog() : nullptr;
}

const CreditBalanceService* AppAgentHost::creditBalance() const {
  assertMainThread();
  return m_appState ? &m_appState->creditBalance() : nullptr;
}

std::optional<qint64> AppAgentHost::cloudProjectBytesUsed(const QUuid& projectID) const {
  assertMainThread();
  if (!m_appState) return std::nullopt;
  for (const CloudProjectDTO& remote : m_appState->cloudProjects().remoteProjects()) {
    if (remote.id == projectID) return remote.bytesUsed;
  }
  return std::nullopt;
}

// A stored session is what back-end calls are made with; the account record may still be loading.
bool AppAgentHost::isSignedIn() const {
  assertMainThread();
  if (m_appState && m_appState->currentUser()) return true;
  AuthSessionCoordinator& session = m_appState ? m_appState->authSession() : AuthSessionCoordinator::shared();
  return session.accessToken().has_value();
}

// The agent's export once its editor has let go of it is the application's, which keeps it to its account.
std::shared_ptr<const OutlivingExport> AppAgentHost::agentsExport() const {
  assertMainThread();
  return m_appState ? m_appState->outlivingExports().agentsExport() : nullptr;
}

void AppAgentHost::agentStartsExport() {
  assertMainThread();
  if (m_appState) m_appState->outlivingExports().forgetAgentsExport();
}

}  // namespace vorn
