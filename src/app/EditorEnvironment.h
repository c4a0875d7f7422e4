#pragma once

#include "editor/EditorState.h"

namespace vorn {

class AppState;

// The services an editor opened in the application works with: the standard scheduler and clock,
// the program monitor's player, and a preview frame service over the frame engine that shares the
// application's preview disk cache (its base render size 1920 × 1080). The editor view passes it to
// every EditorState it makes.
EditorState::Environment makeEditorEnvironment(const AppState& appState);

}  // namespace vorn
