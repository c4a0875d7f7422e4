/*
 * Fills in the board's options from the editor state and carries out the actions the board reports
 * back. boardOptions() runs when the board is built; its callbacks run later, on user actions, and
 * either call the editor directly or go through the free functions below. Geometry and card rules
 * come from CanvasAreaRules, so these functions only read state, ask a rule and pass the result
 * on.
 */
#include "editor/view/canvas/CanvasBoardWiring.h"

#include "editor/EditorExport.h"
#include "editor/EditorGeneration.h"
#include "editor/EditorInterfaceFlags.h"
#include "editor/EditorState.h"
#include "editor/view/canvas/CanvasAreaRules.h"
#include "model/CanvasCard.h"
#include "model/LibraryItem.h"
#include "model/WorldGeometry.h"
#include "platform/MainThread.h"
#include "render/export/ExportScope.h"

#include <QMetaObject>
#include <QPointer>

namespace vorn::CanvasBoardWiring {

CanvasBoard::Options boardOptions(EditorState& state, const Inputs& inputs) {
  CanvasBoard::Options options;
  // The plain values here are a snapshot taken at build time. Later changes reach the board
  // through its own setters, which the canvas area calls when it refreshes.
  options.isActive = inputs.isActive;
  options.isLoadingProject = state.isLoadingProject();
  options.isCanvasHydrating = state.isCanvasHydrating();
  options.hasPendingDrafts = inputs.hasGenerationDraft;
  options.isRailDragArmed = inputs.isRailDragArmed;
  // The editor shows its own zoom bar and read-out over the whole area.
  options.showsZoomControls = false;
  options.trailingChromeInset = inputs.trailingChromeInset;
  // The board keeps the callbacks, so they hold the editor weakly: the pointer turns null when the
  // editor is destroyed, and each callback then does nothing or answers with false or an empty
  // value.
  QPointer<EditorState> editor(&state);
  options.onFileDrop = [editor](const QList<QUrl>& files, const QPointF& point) {
    if (editor) importDroppedFiles(*editor, files, point);
  };
  options.onOpenMediaInPlayback = [editor](const QUuid& id) {
    if (editor) openMediaInPlayback(*editor, id);
  };
  options.onOpenTextStudio = inputs.openTextStudio;
  options.assetURLResolver = [editor](const QUuid& assetID) -> std::optional<QUrl> {
    return editor ? editor->assetURL(assetID) : std::nullopt;
  };
  options.assetResolver = [editor](const QUuid& assetID) -> std::optional<Asset> {
    const Asset* asset = editor ? editor->fullProject().asset(assetID) : nullptr;
    // Copied out, so that the board holds no pointer into the project, whose assets may change
    // later.
    return asset ? std::optional<Asset>(*asset) : std::nullopt;
  };
  options.waveformCache = state.sharedWaveformCache();
  options.hardwareProfile = state.hardwareProfile();
  options.imageThumbnails = state.imageThumbnails();
  // Asked afresh at each call, so the timeline selection of that moment counts, not the one at
  // build time.
  options.isCanvasPasteEnabled = [editor]() { return editor && isCanvasPasteEnabled(*editor); };
  options.isGenerationPanelOpen = inputs.hasGenerationDraft;
  options.onContextNewGenerationAt = [editor](CardKind kind, const QPointF& point) {
    if (editor) createCard(*editor, kind, point);
  };
  // `inputs` is only borrowed for this call, so the pointer to the prompts is copied into the
  // callback.
  options.onCardRetry = [editor, systemPrompts = inputs.systemPrompts](const QUuid& id) {
    if (editor) editor->generation().regenerate(id, systemPrompts);
  };
  // This copies the callback as it is now, so it has to come after onCardRetry is set; before that
  // it would copy an empty function.
  options.onContextRetry = options.onCardRetry;
  options.onContextRefine = [editor, systemPrompts = inputs.systemPrompts](const QUuid& id) {
    if (editor) editor->generation().openRefineDraft(id, systemPrompts, false);
  };
  options.onContextContinueShot = [editor](const QUuid& id) {
    if (editor) editor->generation().continueShot(id);
  };
  options.canContextContinueShot = [editor](const QUuid& id) {
    // A continuation already running blocks every card, whatever the card itself would allow.
    return editor && !editor->generation().isContinuingShot() && editor->generation().canContinueShot(id);
  };
  options.onContextAttachTo = [editor](const QUuid& id, CardKind kind) {
    if (editor) editor->generation().openDraftAttaching(id, kind);
  };
  options.canContextSaveGeneratedToLibrary = [editor](const QUuid& id) {
    return editor && editor->canSaveCardToLibrary(id);
  };
  options.onContextSaveGeneratedToLibrary = [editor](const QUuid& id) {
    if (editor) editor->saveCardToLibrary(id);
  };
  options.onContextExportCard = [editor](const QUuid& id) {
    if (editor) exportCard(*editor, id);
  };
  options.canContextPlaceOnTimeline = [editor](const QUuid& id) {
    return editor && editor->canPlaceCardOnTimeline(id);
  };
  options.onContextPlaceOnTimeline = [editor](const QUuid& id) {
    if (editor) editor->placeCardOnTimelineAtPlayhead(id);
  };
  options.perfMonitor = inputs.perfMonitor;
  // The editor shows its own read-out over the whole area.
  options.showsPerfHUD = false;
  options.editor = &state;
  return options;
}

bool createCard(EditorState& state, CardKind kind, const QPointF& areaPoint) {
  assertMainThread();
  // The point is passed on in area coordinates; completeRailDrop() receives it unconverted, unlike
  // the dropped files below.
  return state.generation().completeRailDrop(kind, areaPoint);
}

void importDroppedFiles(EditorState& state, const QList<QUrl>& files, const QPointF& viewPoint) {
  assertMainThread();
  const CanvasState& canvas = state.canvasState();
  // Converted now rather than in the queued call, so scrolling or zooming before the import starts
  // does not move the drop point.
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
  // Set before the flags: the canvas area refreshes when they change and would otherwise look up
  // the card previewed before.
  canvas.setPreviewingCardID(cardID);
  if (state.interfaceFlags().canvasPreviewSource() != EditorInterfaceFlags::CanvasPreviewSource::selection) {
    state.interfaceFlags().setCanvasPreviewSource(EditorInterfaceFlags::CanvasPreviewSource::selection);
  }
  state.interfaceFlags().setShowCanvasCompositionPreview(true);
  const auto card = canvas.card(cardID);
  // The preview settings above apply to any card, but full screen needs a finished one. A card
  // still generating can then show in the preview pane only; a failed one is refused there too by
  // previewPaneCard().
  if (card && CanvasAreaRules::isPreviewableKind(card->kind) && !CanvasAreaRules::isGeneratingOrFailed(*card)) {
    state.setFullscreenPreviewCardID(cardID);
  }
}

void addLibraryItemAtCentre(EditorState& state, const LibraryItem& item) {
  assertMainThread();
  const CanvasState& canvas = state.canvasState();
  // Offset, zoom and size are read at the moment of adding. While the canvas size is still 0 × 0,
  // the centre is the view's top-left corner.
  const QPointF world =
      CanvasAreaRules::libraryPlacementPoint(canvas.viewportOffset(), canvas.viewportZoom(), canvas.canvasScreenSize());
  state.addLibraryItemToCanvas(item, WorldPoint{world.x(), world.y()});
}

void exportCard(EditorState& state, const QUuid& cardID) {
  // The scope holds just this card, whatever else is selected.
  state.exports().requestExportDialog(ExportScope::canvasCard(cardID));
}

bool isCanvasPasteEnabled(EditorState& state) {
  return CanvasAreaRules::isCanvasPasteEnabled(state.timelineState().selectedClipIDs());
}

}  // namespace vorn::CanvasBoardWiring
