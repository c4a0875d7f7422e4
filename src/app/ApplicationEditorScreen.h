#pragma once

#include "storage/ProjectStub.h"

#include <QSettings>

#include <memory>

class QWidget;

namespace vorn {

class AppState;
class EditorState;
class NetworkConnectivityMonitor;
class RootView;
class SystemPromptsStore;
struct EditorViewServices;

// What the application hands its editor screens besides the application state; either may be absent.
struct ApplicationEditorLinks {
  // Its status is the generation service's network test; coming back online resumes waiting generations.
  NetworkConnectivityMonitor* connectivity = nullptr;
  // The saved system prompts, matched when a generated card is refined or regenerated.
  SystemPromptsStore* systemPrompts = nullptr;
  // The editor's wait for its entrance on the screen to come to rest (EditorState::Environment::afterEntrance);
  // unset waits for nothing.
  std::function<void(std::function<void()> then)> afterEntrance;
};

// What the editor screen's view is given of the application (see makeApplicationEditor); `defaults` absent: the
// standard user settings.
EditorViewServices makeApplicationEditorServices(AppState* appState, std::shared_ptr<QSettings> defaults,
                                                 ApplicationEditorLinks links = {});

// The editor screen the root view hosts on the editor route: an EditorView for the project, its editor
// state made with the application's editor environment and the section memory in `defaults`, made the
// application's active editor while it is shown. It places the application's editor pieces
// (makeApplicationEditorFactories) over objects made once per editor (EditorViewObjects).
QWidget* makeApplicationEditor(AppState* appState, RootView* root, const ProjectStub& project,
                               std::shared_ptr<QSettings> defaults, ApplicationEditorLinks links = {});
// Links a new editor's generation service to the application: the account's credits, the model catalog, the plan's
// concurrency limit, its paid-plan test and the connectivity monitor.
void linkEditorGeneration(EditorState& state, AppState* appState, NetworkConnectivityMonitor* connectivity);

// The editor state behind the active editor the application state holds, if it is one of these screens'.
EditorState* editorStateOfActiveEditor(class ActiveEditor* editor);

}  // namespace vorn
