#pragma once

#include "storage/ProjectStub.h"

#include <QSettings>

#include <memory>

class QWidget;

namespace vorn {

class AppState;
class EditorState;
class RootView;

// The editor screen the root view hosts on the editor route: an EditorView for the project, its editor
// state made with the application's editor environment and the section memory in `defaults`, made the
// application's active editor while it is shown. It places the application's editor pieces
// (makeApplicationEditorFactories) over objects made once per editor (EditorViewObjects).
QWidget* makeApplicationEditor(AppState* appState, RootView* root, const ProjectStub& project,
                               std::shared_ptr<QSettings> defaults);

// The editor state behind the active editor the application state holds, if it is one of these screens'.
EditorState* editorStateOfActiveEditor(class ActiveEditor* editor);

}  // namespace vorn
