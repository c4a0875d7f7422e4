#pragma once

#include "editor/view/EditorViewFactories.h"

#include <memory>

namespace vorn {

class AppState;
class EditorPreviewFrameService;
class EditorState;
class EditorView;
class PlayerController;
class SystemPromptsStore;
struct EditorCanvasAreaServices;

// Gives a new editor state the objects its views share (see EditorViewObjects).
void attachEditorViewObjects(EditorState& state, std::shared_ptr<PlayerController> player,
                             std::shared_ptr<EditorPreviewFrameService> previewFrames);

// The editor's pieces as the application places them: the toolbar kept in step with the editor and the account,
// the canvas area with its lab rail, the Library panel, inspector, voice recorder and load status, the assembly
// workspace with the media browser, inspector column and timeline bars, the feedback, credits, export and export
// progress dialogs and the generation gate. The system prompts (none: no prompt is matched) are those a refine or
// regenerate on the canvas matches.
EditorViewFactories makeApplicationEditorFactories(AppState* appState, SystemPromptsStore* systemPrompts = nullptr);

// The canvas area's services as the application's canvas section makes them for the view's editor.
EditorCanvasAreaServices makeApplicationCanvasAreaServices(EditorView& view, EditorState& state, AppState* appState,
                                                           SystemPromptsStore* systemPrompts = nullptr);

}  // namespace vorn
