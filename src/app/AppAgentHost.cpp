#include "app/AppAgentHost.h"

#include "app/AppState.h"
#include "platform/MainThread.h"

#include <QPointer>

namespace vorn {
namespace {

// Holds the editor weakly: once the editor has closed it does nothing and reports an editable project.
class EditorAccess : public AgentEditorAccess {
 public:
  explicit EditorAccess(ActiveEditor* editor) : m_editor(editor) {}

  bool isEditable() const override { return m_editor ? m_editor->isEditable() : true; }
  void setAgentUndoLabel(const std::optional<QString>& label) override {
    if (m_editor) m_editor->setAgentUndoLabel(label);
  }

 private:
  QPointer<ActiveEditor> m_editor;
};

}  // namespace

std::shared_ptr<AgentEditorAccess> AppAgentHost::activeEditor() const {
  assertMainThread();
  ActiveEditor* editor = m_appState ? m_appState->activeEditorState() : nullptr;
  if (!editor) return nullptr;
  return std::make_shared<EditorAccess>(editor);
}

}  // namespace vorn
