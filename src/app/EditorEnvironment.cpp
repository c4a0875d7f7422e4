#include "app/EditorEnvironment.h"

#include "app/AppState.h"
#include "editor/FrameEnginePreviewService.h"
#include "timeline/monitor/PlayerController.h"

namespace vorn {

EditorState::Environment makeEditorEnvironment(const AppState& appState) {
  EditorState::Environment environment = EditorState::Environment::standard();
  environment.player = std::make_shared<PlayerController>();
  environment.previewFrameService =
      std::make_shared<FrameEnginePreviewService>(appState.previewDiskCache(), QSizeF(1920, 1080));
  return environment;
}

}  // namespace vorn
