/*
 * Binds the panel's project access to one editor through closures that hold a QPointer, so each
 * call checks whether the editor still exists before using it.
 */
#include "generation/views/GenerationPanelProject.h"

#include "editor/CanvasState.h"
#include "editor/EditorState.h"

#include <QObject>

namespace vorn {

GenerationPanelProject generationPanelProject(EditorState& state) {
  const QPointer<EditorState> editor(&state);
  GenerationPanelProject project;
  project.canvas = &state.canvasState();
  project.tagRegistry = [editor] { return editor ? editor->fullProject().tagRegistry : TagRegistry(); };
  project.observeProject = [editor](QObject* context, std::function<void()> changed) {
    // With the editor gone the caller gets an empty connection, and `changed` is not called.
    if (!editor) return QMetaObject::Connection();
    return QObject::connect(editor, &EditorState::fullProjectChanged, context, std::move(changed));
  };
  project.updateDraftTags = [editor](const QUuid& draftID, const QList<QUuid>& tagIDs, const TagRegistry& registry) {
    if (editor) editor->updateDraftTags(draftID, tagIDs, registry);
  };
  project.assetURL = [editor](const QUuid& assetID) -> std::optional<QUrl> {
    // No URL can therefore also mean that the editor is gone.
    return editor ? editor->assetURL(assetID) : std::nullopt;
  };
  return project;
}

}  // namespace vorn
