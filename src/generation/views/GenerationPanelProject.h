#pragma once

#include "model/TagRegistry.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

class QObject;

namespace vorn {

class CanvasState;
class EditorState;

// What the generation panel reads and writes of the open project besides the editor's generation: the canvas, the
// project's tags and the files of attached cards.
struct GenerationPanelProject {
  // The cards a draft attaches and the canvas picking for it.
  QPointer<CanvasState> canvas;
  // The project's tags as they are now.
  std::function<TagRegistry()> tagRegistry;
  // Calls `changed` on every change of the project (its tags among them) while `context` lives.
  std::function<QMetaObject::Connection(QObject* context, std::function<void()> changed)> observeProject;
  // The tag field's edit: the open draft's tags when it is `draftID`, and the registry with the tags made in the
  // field, which belong to the project whether or not the draft is still open.
  std::function<void(const QUuid& draftID, const QList<QUuid>& tagIDs, const TagRegistry& registry)> updateDraftTags;
  // Where an attached card's asset is.
  std::function<std::optional<QUrl>(const QUuid& assetID)> assetURL;
};

// The editor's canvas, tags and asset files for its generation panel; each reads nothing once the editor is gone.
GenerationPanelProject generationPanelProject(EditorState& state);

}  // namespace vorn
