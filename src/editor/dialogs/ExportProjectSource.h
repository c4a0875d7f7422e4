#pragma once

#include "model/CanvasCard.h"
#include "model/Clip.h"
#include "model/ProjectResolution.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

namespace vorn {

class EditorState;

// What the export dialog and its save panel read of the open project besides the editor's export. Each is read
// when it is needed, so a confirmed dialog names and checks its file by the project as it is then.
struct ExportProjectSource {
  // The project's name and output size.
  std::function<QString()> projectName;
  std::function<ProjectResolution()> projectResolution;
  // The canvas card, the first timeline clip and the project asset's name with an id; none when there is no such
  // card or clip, or the asset is missing or unnamed.
  std::function<std::optional<CanvasCard>(const QUuid& cardID)> card;
  std::function<std::optional<Clip>(const QUuid& clipID)> clip;
  std::function<std::optional<QString>(const QUuid& assetID)> assetName;
  // Where an asset's file is.
  std::function<std::optional<QUrl>(const QUuid& assetID)> assetURL;
  // The local files of the project's media, which an export never writes over.
  std::function<QStringList()> mediaFiles;
  // The live timeline's length in seconds.
  std::function<double()> timelineDuration;
  // The program monitor's live picture, when it has one.
  std::function<std::optional<QImage>()> livePreviewFrame;
};

// The editor's project, canvas, timeline and program monitor as its export dialog reads them; each reads nothing
// once the editor is gone.
ExportProjectSource exportProjectSource(EditorState& state);

}  // namespace vorn
