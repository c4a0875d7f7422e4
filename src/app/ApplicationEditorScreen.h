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
// application's active editor while it is shown. The pieces that exist so far are placed (the canvas
// board as the canvas section); the others join through the view's factories as they are built.
QWidget* makeApplicationEditor(AppState* appState, RootView* root, const ProjectStub& project,
                               std::shared_ptr<QSettings> defaults);

// The editor state behind the active editor the application state holds, if it is one of these screens'.
EditorState* editorStateOfActiveEditor(class ActiveEditor* editor);

}  // namespace vorn
