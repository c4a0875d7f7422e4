#include "editor/view/canvas/CanvasBoardWiring.h"

#include "editor/EditorState.h"
#include "editor/view/canvas/CanvasAreaRules.h"
#include "model/LibraryItem.h"
#include "model/WorldGeometry.h"
#include "platform/MainThread.h"
#include "render/export/ExportScope.h"

#include <QMetaObject>
#include <QPointer>

namespace vorn::CanvasBoardWiring {

CanvasBoard::Options boardOptions(EditorState& state, const Inputs& inputs) {
  CanvasBoard::Options options;
  options.isActive = inputs.isActive;
  options.isLoadingProject = state.isLoadingProject();
  options.isCanvasHydrating = state.isCanvasHydrating();
  options.hasPendingDrafts = inputs.hasGenerationDraft;
  options.isRailDragArmed = inputs.isRailDragArmed;
  // The editor shows its own zoom bar and read-out over the whole area.
  options.showsZoomControls = false;
  options.trailingChromeInset = inputs.trailingChromeInset;
  QPointer<EditorState> editor(&state);
  options.onFileDrop = [editor](const QList<QUrl>& files, const QPointF& point) {
    if (editor) importDroppedFiles(*editor, files, point);
  };
  options.onOpenMediaInPlayback = [editor](const QUuid& id) {
    if (editor) openMediaInPlayback(*editor, id);
  };
  options.onOpenTextStudio = inputs.openTextStudio;
  return options;
}

void importDroppedFiles(EditorState& state, const QList<QUrl>& files, const QPointF& viewPoint) {
  assertMainThread();
  const CanvasState& canvas = state.canvasState();
  const QPointF world = CanvasAreaRules::dropWorldPoint(viewPoint, canvas.viewportOffset(), canvas.viewportZoom());
  // The editor is the context object: when it is gone before the event loop gets here, nothing runs.
  QMetaObject::invokeMethod(
      &state,
      [editor = &state, files, world]() {
        editor->importExternalFiles(files, WorldPoint{world.x(), world.y()});
      },
      Qt::QueuedConnection);
}

void openMediaInPlayback(EditorState& state, const QUuid& cardID) {
  assertMainThread();
  CanvasState& canvas = state.canvasState();
  canvas.setPreviewingCardID(cardID);
  if (state.canvasPreviewSource() != EditorState::CanvasPreviewSource::selection) {
    state.setCanvasPreviewSource(EditorState::CanvasPreviewSource::selection);
  }
  state.setShowCanvasCompositionPreview(true);
  const auto card = canvas.card(cardID);
  if (card && CanvasAreaRules::isPreviewableKind(card->kind) && !CanvasAreaRules::isGeneratingOrFailed(*card)) {
    state.setFullscreenPreviewCardID(cardID);
  }
}

void addLibraryItemAtCentre(EditorState& state, const LibraryItem& item) {
  assertMainThread();
  const CanvasState& canvas = state.canvasState();
  const QPointF world =
      CanvasAreaRules::libraryPlacementPoint(canvas.viewportOffset(), canvas.viewportZoom(), canvas.canvasScreenSize());
  state.addLibraryItemToCanvas(item, WorldPoint{world.x(), world.y()});
}

void exportCard(EditorState& state, const QUuid& cardID) { state.requestExportDialog(ExportScope::canvasCard(cardID)); }

bool isCanvasPasteEnabled(EditorState& state) {
  return CanvasAreaRules::isCanvasPasteEnabled(state.timelineState().selectedClipIDs());
}

}  // namespace vorn::CanvasBoardWiring
