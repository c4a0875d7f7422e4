/*
 * Builds a set of closures that read the open editor at the moment they are called, so nothing of
 * the project is copied when the source is made. They share one weak pointer to the editor and
 * test it first: once the editor is destroyed they give an empty name, a default resolution, no
 * value, an empty list or a length of 0.0. The struct can therefore outlive the editor it was
 * built from.
 */
#include "editor/dialogs/ExportProjectSource.h"

#include "editor/CanvasState.h"
#include "editor/EditorPlayback.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"

#include <QPointer>

namespace vorn {

ExportProjectSource exportProjectSource(EditorState& state) {
  const QPointer<EditorState> editor(&state);
  ExportProjectSource source;
  source.projectName = [editor] { return editor ? editor->fullProject().name : QString(); };
  source.projectResolution = [editor] { return editor ? editor->fullProject().resolution : ProjectResolution(); };
  source.card = [editor](const QUuid& cardID) -> std::optional<CanvasCard> {
    return editor ? editor->canvasState().card(cardID) : std::nullopt;
  };
  source.clip = [editor](const QUuid& clipID) -> std::optional<Clip> {
    if (!editor) return std::nullopt;
    const Timeline::ClipLocation found = editor->timelineState().timeline().findClip(clipID);
    return found ? std::optional<Clip>(*found.clip) : std::nullopt;
  };
  source.assetName = [editor](const QUuid& assetID) -> std::optional<QString> {
    const Asset* asset = editor ? editor->fullProject().asset(assetID) : nullptr;
    // An empty name counts as none, so a caller's `value_or` fallback takes over instead of
    // showing a blank.
    if (!asset || asset->name.isEmpty()) return std::nullopt;
    return asset->name;
  };
  source.assetURL = [editor](const QUuid& assetID) -> std::optional<QUrl> {
    if (!editor) return std::nullopt;
    const AssetURLResolver resolve = editor->assetURLResolver();
    return resolve ? resolve(assetID) : std::nullopt;
  };
  source.mediaFiles = [editor] {
    QStringList files;
    if (!editor) return files;
    const AssetURLResolver resolve = editor->assetURLResolver();
    for (const Asset& asset : editor->fullProject().assets) {
      // Without a resolver the asset's stored URL is used, whereas `assetURL` then gives none.
      // With one, its answer stands even when it is none.
      const std::optional<QUrl> url = resolve ? resolve(asset.id) : std::optional<QUrl>(asset.url);
      if (url && url->isLocalFile()) files.append(url->toLocalFile());
    }
    return files;
  };
  source.timelineDuration = [editor] { return editor ? editor->timelineState().timeline().duration() : 0.0; };
  source.livePreviewFrame = [editor]() -> std::optional<QImage> {
    return editor ? editor->playback().livePreviewFrame() : std::nullopt;
  };
  return source;
}

}  // namespace vorn
