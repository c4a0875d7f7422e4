#pragma once

#include "editor/EditorCloudLink.h"
#include "editor/EditorState.h"

namespace vorn {

class AppState;
class AuthSessionCoordinator;
class ProjectSyncEngineRegistry;
class ProjectsLibrary;

// The services an editor opened in the application works with: the standard scheduler and clock,
// the program monitor's player, and a preview frame service over the frame engine that shares the
// application's preview disk cache (its base render size 1920 × 1080). The editor view passes it to
// every EditorState it makes. A cloud-linked bundle gets the live cloud machinery (makeEditorCloudEnvironment).
EditorState::Environment makeEditorEnvironment(const AppState& appState);

// The editor's cloud side over the signed-in `session`: the sync engine's calls, the lease client under this
// installation's cloud device id (30 s heartbeat, registered where sign-out and quit find it), the project's event
// stream, the delta pull (6 s head deadline), the conflict fork service, whose copies go into `projects`, and this
// computer's device label. The engine and the lease join `registry` and the engine reads the network from it; none
// leaves both to the process's registry.
EditorState::CloudEnvironment makeEditorCloudEnvironment(ProjectsLibrary& projects, AuthSessionCoordinator& session,
                                                         ProjectSyncEngineRegistry* registry = nullptr);

}  // namespace vorn
