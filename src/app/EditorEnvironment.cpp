#include "app/EditorEnvironment.h"

#include "app/AppState.h"
#include "editor/FrameEnginePreviewService.h"
#include "media/MediaImporter.h"
#include "timeline/monitor/PlayerController.h"

namespace vorn {

EditorState::Environment makeEditorEnvironment(const AppState& appState) {
  EditorState::Environment environment = EditorState::Environment::standard();
  environment.player = std::make_shared<PlayerController>();
  environment.previewFrameService =
      std::make_shared<FrameEnginePreviewService>(appState.previewDiskCache(), QSizeF(1920, 1080));
  environment.measureMediaDuration = [](const QUrl& file, Asset::AssetType) -> std::optional<double> {
    if (!file.isLocalFile()) return std::nullopt;
    return MediaImporter::durationSeconds(file.toLocalFile());
  };
  return environment;
}

}  // namespace vorn
