/*
 * Keeps one selection in charge among canvas, timeline and library, and derives the inspector's
 * target and the clip editing requests from it. A non-empty selection on the canvas or timeline
 * clears the other surface under a shared flag that mutes nested notifications. Crop and
 * eyedropper requests are tied to a clip and end when the selection leaves it. Eyedropper changes
 * also set or lift a bypass on the preview service before playback is rebuilt. Renames and tag
 * edits pass through to the canvas, timeline or draft, with tag registries stored in the project.
 */
#include "editor/EditorState.h"

#include "editor/EditorGeneration.h"
#include "editor/EditorInterfaceFlags.h"
#include "editor/EditorPlayback.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <algorithm>

namespace vorn {

namespace {

// The switch has no default, so a compiler that warns about unhandled enum values can point out a
// new card kind. A value outside the list ends up as generic.
InspectorKind inspectorKind(CardKind kind) {
  switch (kind) {
    case CardKind::video:
      return InspectorKind::video;
    case CardKind::image:
      return InspectorKind::image;
    case CardKind::audio:
      return InspectorKind::audio;
    case CardKind::music:
      return InspectorKind::music;
    case CardKind::text:
      return InspectorKind::text;
    case CardKind::stickyNote:
      return InspectorKind::stickyNote;
  }
  return InspectorKind::generic;
}

// One of the three marks is enough, so a card still waiting on its request already counts as
// generated.
bool isGeneratedCard(const CanvasCard& card) {
  return card.metadata.pendingRequest || card.metadata.generationCreatedAt || card.metadata.generationPhase;
}

// Generated cards first, the latest generation first, then ascending id text.
bool precedes(const CanvasCard& a, const CanvasCard& b) {
  const bool generatedA = isGeneratedCard(a);
  const bool generatedB = isGeneratedCard(b);
  if (generatedA != generatedB) return generatedA;
  // A missing date becomes an invalid QDateTime, which sorts after a valid one. Of two generated
  // cards made at 10:00 and 12:00, the 12:00 card comes first, and an undated one follows both.
  const QDateTime dateA = a.metadata.generationCreatedAt.value_or(QDateTime());
  const QDateTime dateB = b.metadata.generationCreatedAt.value_or(QDateTime());
  if (dateA != dateB) {
    if (!dateA.isValid()) return false;
    if (!dateB.isValid()) return true;
    return dateA > dateB;
  }
  // The id breaks ties, so the choice does not depend on the order in which cards are stored.
  return a.id.toString(QUuid::WithoutBraces).toUpper() < b.id.toString(QUuid::WithoutBraces).toUpper();
}

}  // namespace

// ---- Selection surfaces -------------------------------------------------------------------------------

void EditorState::canvasSelectionDidChange(const QSet<QUuid>& cards) {
  // Clearing the other surface can notify back into these handlers. The flag turns that nested
  // call into a no-op; without it the two surfaces could undo each other's selection.
  if (m_isReconcilingSelectionSurfaces) return;
  if (!cards.isEmpty()) {
    setCropRotateRequest(std::nullopt);
    cancelChromaKeyEyedropper();
    m_playback->soloProgramClip(std::nullopt);
    // Passing no item only drops the library selection. It does not clear the canvas, so the cards
    // just selected survive.
    setSelectedLibraryItem(std::nullopt);
  }
  m_playback->retargetProgramSoloMedia();
  if (cards.isEmpty()) {
    // An empty canvas selection gives up the active surface only if the canvas holds it. When the
    // timeline has taken over, its claim stays.
    if (m_activeSelectionSurface == SelectionSurface::canvas) {
      m_activeSelectionSurface.reset();
      qCDebug(logEditor) << "Selection surface cleared source=canvas";
    }
    return;
  }
  m_isReconcilingSelectionSurfaces = true;
  m_activeSelectionSurface = SelectionSurface::canvas;
  // Read before the clearing below, since the log reports what was lost.
  const qsizetype clips = m_timelineState->selectedClipIDs().size();
  const bool track = m_timelineState->selectedTrackID().has_value();
  const bool transition = m_timelineState->editingTransition().has_value();
  if (clips > 0 || track || transition) {
    qCDebug(logEditor).noquote() << QStringLiteral(
                                        "Selection surface changed source=canvas cards=%1 clearedTimelineClips=%2 "
                                        "clearedTimelineTrack=%3 clearedTransition=%4")
                                        .arg(cards.size())
                                        .arg(clips)
                                        .arg(track ? QStringLiteral("true") : QStringLiteral("false"))
                                        .arg(transition ? QStringLiteral("true") : QStringLiteral("false"));
  }
  m_timelineState->clearSelection();
  m_timelineState->setEditingTransition(std::nullopt);
  // No path may leave between raising and lowering this flag, or both selection handlers would
  // stay muted.
  m_isReconcilingSelectionSurfaces = false;
}

void EditorState::timelineSelectionDidChange(const QSet<QUuid>& clipIDs, const std::optional<QUuid>& trackID) {
  if (m_isReconcilingSelectionSurfaces) return;
  m_playback->retargetProgramSoloToSelection();
  if (!clipIDs.isEmpty()) {
    setSelectedLibraryItem(std::nullopt);
    m_playback->soloProgramMedia(std::nullopt);
  }
  // The request lives as long as its clip is among the selected ones: for a request on clip A,
  // selecting A and B keeps it, while selecting only B ends it.
  if (m_cropRotateRequest && !clipIDs.contains(m_cropRotateRequest->clipID)) setCropRotateRequest(std::nullopt);
  if (m_chromaKeyEyedropperRequest && !clipIDs.contains(m_chromaKeyEyedropperRequest->clipID)) {
    cancelChromaKeyEyedropper();
  }
  // A selected track without clips still counts as a timeline selection, so it goes on to clear
  // the canvas, though it leaves the library item alone.
  if (clipIDs.isEmpty() && !trackID) {
    if (m_activeSelectionSurface == SelectionSurface::timeline) {
      m_activeSelectionSurface.reset();
      qCDebug(logEditor) << "Selection surface cleared source=timeline";
    }
    return;
  }
  m_isReconcilingSelectionSurfaces = true;
  m_activeSelectionSurface = SelectionSurface::timeline;
  const qsizetype cards = m_canvasState->selectedCardIDs().size();
  if (cards > 0) {
    qCDebug(logEditor).noquote()
        << QStringLiteral("Selection surface changed source=timeline clips=%1 track=%2 clearedCanvasCards=%3")
               .arg(clipIDs.size())
               .arg(trackID ? QStringLiteral("true") : QStringLiteral("false"))
               .arg(cards);
  }
  m_canvasState->setSelectedCardIDs({});
  // The title edit is committed while its board is still selected, before the next line deselects
  // it.
  m_canvasState->commitRegionBoardTitleEdit();
  m_canvasState->setSelectedRegionBoardID(std::nullopt);
  m_canvasState->setSelectedPlanningArrowID(std::nullopt);
  m_isReconcilingSelectionSurfaces = false;
}

// Items are compared by id alone. Passing one with the same id but other content neither replaces
// the stored item nor signals.
void EditorState::setSelectedLibraryItem(const std::optional<LibraryItem>& item) {
  assertMainThread();
  const bool same =
      (!item && !m_selectedLibraryItem) || (item && m_selectedLibraryItem && item->id == m_selectedLibraryItem->id);
  if (same) return;
  m_selectedLibraryItem = item;
  Q_EMIT selectedLibraryItemChanged();
  // The item is stored before the surfaces are cleared. If those clears reach the handlers above
  // with empty selections, they release the active surface but keep this item.
  if (item) {
    m_canvasState->setSelectedCardIDs({});
    m_canvasState->commitRegionBoardTitleEdit();
    m_canvasState->setSelectedRegionBoardID(std::nullopt);
    m_canvasState->setSelectedPlanningArrowID(std::nullopt);
    m_timelineState->clearSelection();
  }
  m_playback->retargetProgramSoloMedia();
}

// ---- Inspector ------------------------------------------------------------------------------------------

void EditorState::presentProjectSettings() {
  assertMainThread();
  m_canvasState->setActiveTool(CanvasState::CanvasTool::select);
  m_interfaceFlags->setMarkerSettingsVisible(false);
  m_interfaceFlags->setLibraryPanelOpen(false);
  // Cleared first: a selection that changes closes the page again.
  m_canvasState->clearSelection();
  m_timelineState->clearSelection();
  m_timelineState->setEditingTransition(std::nullopt);
  setActiveSection(EditorSection::editor);
  m_interfaceFlags->setShowInspector(true);
  m_interfaceFlags->setProjectSettingsPresented(true);
}

// Cards take precedence over clips, so clips are considered only when no card is selected. With
// neither, the default target is returned.
EditorState::InspectorTarget EditorState::inspectorTarget() const {
  const QList<CanvasCard> cards = m_canvasState->selectedCards();
  if (cards.size() == 1)
    return {InspectorTarget::Kind::canvasCard, {cards.first().id}, inspectorKind(cards.first().kind)};
  if (cards.size() > 1) {
    InspectorTarget target{InspectorTarget::Kind::multipleCards, {}, inspectorKind(cards.first().kind)};
    for (const CanvasCard& card : cards) {
      target.ids.append(card.id);
      // The kind starts as that of the first card, and one mismatch makes it generic for good: two
      // videos give video, a video and an image give generic.
      if (card.kind != cards.first().kind) target.cardKind = InspectorKind::generic;
    }
    return target;
  }
  const QSet<QUuid>& clips = m_timelineState->selectedClipIDs();
  if (clips.isEmpty()) return {};
  if (clips.size() == 1) return {InspectorTarget::Kind::timelineClip, {*clips.begin()}, InspectorKind::generic};
  // These ids come from a set, so their order carries no meaning.
  return {InspectorTarget::Kind::multipleClips, QList<QUuid>(clips.begin(), clips.end()), InspectorKind::generic};
}

std::optional<CanvasCard> EditorState::sourceCard(const QUuid& clipID) const {
  const std::optional<Clip> found = clip(clipID);
  if (!found) return std::nullopt;
  // The recorded source card wins while it is still on the canvas. If it has been removed, the
  // search below falls back to cards showing the same asset.
  if (found->sourceCanvasCardID) {
    if (const CanvasCard* card = m_canvasState->findCard(*found->sourceCanvasCardID)) return *card;
  }
  std::optional<CanvasCard> best;
  for (const CanvasCard& card : m_canvasState->cards()) {
    if (card.assetID != found->assetID) continue;
    // A single pass keeps the card that precedes the others, which avoids sorting the whole
    // canvas.
    if (!best || precedes(card, *best)) best = card;
  }
  return best;
}

// Needs exactly one selected clip, no selected card, and a modifier with this id on that clip.
// Otherwise it returns without a signal.
void EditorState::beginChromaKeyEyedropper(const QUuid& modifierID) {
  assertMainThread();
  const InspectorTarget target = inspectorTarget();
  if (target.kind != InspectorTarget::Kind::timelineClip) return;
  const QUuid clipID = target.ids.first();
  const std::optional<Clip> found = clip(clipID);
  if (!found) return;
  const bool hasModifier = std::any_of(found->modifiers.begin(), found->modifiers.end(),
                                       [&](const Modifier& m) { return m.id == modifierID; });
  if (!hasModifier) return;
  const ChromaKeyEyedropperRequest request{clipID, modifierID};
  if (m_chromaKeyEyedropperRequest == request) return;
  // Moving to another modifier drops the old request without a signal, so listeners see one
  // change, straight to the new request.
  if (m_chromaKeyEyedropperRequest) {
    m_chromaKeyEyedropperRequest.reset();
    if (m_env.previewFrameService) m_env.previewFrameService->setChromaKeyBypassModifierID(std::nullopt);
  }
  if (m_timelineState->isPlaying()) m_timelineState->pause();
  if (m_playback->onPauseCanvasPreviewForEditing) m_playback->onPauseCanvasPreviewForEditing();
  m_chromaKeyEyedropperRequest = request;
  Q_EMIT chromaKeyEyedropperRequestChanged();
  // Set before the rebuild, so the rebuilt playback starts with this modifier bypassed.
  if (m_env.previewFrameService) m_env.previewFrameService->setChromaKeyBypassModifierID(modifierID);
  m_playback->rebuildPlayback();
}

// Ends the eyedropper with a picked color. A sample that arrives with no open request is dropped,
// and the channels are stored as given, without clamping here.
void EditorState::applyChromaKeySample(double red, double green, double blue, double alpha) {
  assertMainThread();
  if (!m_chromaKeyEyedropperRequest) return;
  // Copied before the reset, because the clip and modifier ids are still needed for the update
  // below.
  const ChromaKeyEyedropperRequest request = *m_chromaKeyEyedropperRequest;
  m_chromaKeyEyedropperRequest.reset();
  Q_EMIT chromaKeyEyedropperRequestChanged();
  if (m_env.previewFrameService) m_env.previewFrameService->setChromaKeyBypassModifierID(std::nullopt);
  m_timelineState->updateModifier(request.clipID, request.modifierID, [&](Modifier& modifier) {
    modifier.parameters.setValue(QStringLiteral("keyColor"),
                                 ModifierValue::makeColor(ModifierColor{red, green, blue, alpha}));
  });
  m_playback->rebuildPlayback();
}

// Leaves the modifier's color as it was. Without an open request it neither signals nor rebuilds,
// so the selection handlers can call it freely.
void EditorState::cancelChromaKeyEyedropper() {
  if (!m_chromaKeyEyedropperRequest) return;
  m_chromaKeyEyedropperRequest.reset();
  Q_EMIT chromaKeyEyedropperRequestChanged();
  if (m_env.previewFrameService) m_env.previewFrameService->setChromaKeyBypassModifierID(std::nullopt);
  m_playback->rebuildPlayback();
}

void EditorState::setChromaKeyMatteView(const QUuid& modifierID, bool showMatte) {
  assertMainThread();
  if (m_env.previewFrameService) {
    if (showMatte) {
      m_env.previewFrameService->setChromaKeyMatteModifierID(modifierID);
    } else if (m_env.previewFrameService->chromaKeyMatteModifierID() == modifierID) {
      m_env.previewFrameService->setChromaKeyMatteModifierID(std::nullopt);
    }
  }
  m_playback->rebuildPlayback();
}

void EditorState::setCropRotateRequest(const std::optional<CropRotateEditRequest>& request) {
  // Worked out before the assignment, which overwrites the value it compares against.
  const bool same =
      request.has_value() == m_cropRotateRequest.has_value() && (!request || *request == *m_cropRotateRequest);
  m_cropRotateRequest = request;
  if (!same) Q_EMIT cropRotateRequestChanged();
}

// Accepts only a media clip that carries the modifier and resolves to video or image. It does not
// select the clip, and a later timeline selection without that clip drops the request.
void EditorState::requestCropRotateEdit(const QUuid& clipID, const QUuid& modifierID) {
  assertMainThread();
  const std::optional<Clip> found = clip(clipID);
  if (!found || found->kind != ClipKind::media) return;
  const bool hasModifier = std::any_of(found->modifiers.begin(), found->modifiers.end(),
                                       [&](const Modifier& m) { return m.id == modifierID; });
  if (!hasModifier) return;
  std::optional<CardKind> mediaKind = found->mediaKind;
  if (!mediaKind) {
    // A clip without its own media kind takes it from its asset. If the asset is gone too, the
    // kind stays empty.
    if (const Asset* asset = m_fullProject.asset(found->assetID)) {
      switch (asset->type) {
        case Asset::AssetType::video:
          mediaKind = CardKind::video;
          break;
        case Asset::AssetType::image:
          mediaKind = CardKind::image;
          break;
        case Asset::AssetType::audio:
          mediaKind = CardKind::audio;
          break;
      }
    }
  }
  // An empty kind differs from both values, so an unresolved clip is turned away here along with
  // audio.
  if (mediaKind != CardKind::video && mediaKind != CardKind::image) return;
  // The fresh id lets repeated requests for the same clip and modifier be told apart.
  setCropRotateRequest(CropRotateEditRequest{QUuid::createUuid(), clipID, modifierID});
}

// A name of only whitespace is ignored and the card keeps its old one.
void EditorState::renameCard(const QUuid& id, const QString& name) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return;
  m_canvasState->renameCard(id, trimmed);
}

void EditorState::renameClip(const QUuid& id, const QString& name) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return;
  // The rename yields a whole timeline built from the current one, and that is what gets
  // committed.
  m_timelineState->commitTimeline(timelineRenamingClip(id, m_timelineState->timeline(), trimmed));
}

void EditorState::updateCardTags(const QUuid& cardID, const QList<QUuid>& tagIDs, const TagRegistry& tagRegistry) {
  assertMainThread();
  m_canvasState->setCardTags(cardID, tagIDs);
  // The registry is replaced, not merged, so callers must pass the complete one. Listeners are
  // signalled after both the card and the registry are updated.
  m_fullProject.tagRegistry = tagRegistry;
  m_fullProject.modifiedAt = QDateTime::currentDateTimeUtc();
  Q_EMIT fullProjectChanged();
  scheduleSave();
}

void EditorState::updateDraftTags(const QUuid& draftID, const QList<QUuid>& tagIDs, const TagRegistry& registry) {
  assertMainThread();
  if (const std::optional<PromptDraft> open = m_generation->activeDraft(draftID)) {
    // The draft is edited as a copy, so the new tags take effect only when it is handed back.
    PromptDraft draft = *open;
    draft.tagIDs = tagIDs;
    m_generation->setActiveGenerationDraft(draft);
  }
  // A tag made in the draft's field belongs to the project whether or not the draft is still open.
  m_fullProject.tagRegistry = registry;
  m_fullProject.modifiedAt = QDateTime::currentDateTimeUtc();
  Q_EMIT fullProjectChanged();
  scheduleSave();
}

}  // namespace vorn
