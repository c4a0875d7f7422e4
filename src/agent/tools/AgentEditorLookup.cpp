#include "agent/tools/AgentEditorLookup.h"

#include "agent/AgentHost.h"
#include "agent/AgentToolError.h"
#include "editor/EditorState.h"

namespace vorn {

bool holdsOpenProject(const EditorState& editor) {
  // A closed editor keeps its last project but takes no edits; to an agent it is no open project.
  return !editor.isClosed() && !editor.isLoadingProject() && !editor.projectLoadErrorMessage();
}

EditorState* activeEditorState(const AgentToolContext& context) {
  if (!context.appState) return nullptr;
  const std::shared_ptr<AgentEditorAccess> access = context.appState->activeEditor();
  if (!access) return nullptr;
  EditorState* editor = access->editorState();
  if (!editor || !holdsOpenProject(*editor)) return nullptr;
  return editor;
}

EditorState& requireEditorState(const AgentToolContext& context) {
  EditorState* editor = activeEditorState(context);
  if (!editor) throw AgentToolError::noProjectOpen();
  return *editor;
}

}  // namespace vorn
