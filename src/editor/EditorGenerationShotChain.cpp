/*
 * Carries a video card into a next shot by extracting a still from it and making that still a
 * start frame. continueShot opens a new draft around the still, while chainFrameCard returns the
 * still's ID for a draft that is already picking. Both wait for extractStillForInterface, which
 * answers through a callback, and both hold m_isContinuingShot meanwhile, so one chain runs at a
 * time. Each path that ends a chain has to clear that flag, or later chains are refused.
 */
#include "editor/CanvasState.h"
#include "editor/EditorGeneration.h"
#include "editor/EditorState.h"
#include "generation/service/GenerationService.h"
#include "platform/MainThread.h"

#include <variant>

namespace vorn {

namespace {

// The footprint a continued shot's draft is placed for.
constexpr WorldSize kContinuedShotSize{400, 448};

}  // namespace

// A card without a phase counts as finished; a phase other than complete rules it out. The pending
// request is required because continueShot takes the model and the skill configuration from it.
bool EditorGeneration::canContinueShot(const CanvasCard& card) {
  if (card.kind != CardKind::video || !card.metadata.pendingRequest) return false;
  const auto& phase = card.metadata.generationPhase;
  return !phase || phase->kind == CanvasCardMetadata::GenerationPhase::Kind::complete;
}

// Adds the editor's state to the card's own test: an open draft blocks continuing, which would
// otherwise replace it as the active one.
bool EditorGeneration::canContinueShot(const QUuid& cardID) const {
  const CanvasCard* card = m_editor.canvasState().findCard(cardID);
  return card && canContinueShot(*card) && !hasActiveGenerationDraft();
}

QList<ShotChainSeeding::ModelChoice> EditorGeneration::videoModelChoices() const {
  QList<ShotChainSeeding::ModelChoice> choices;
  for (const ModelOption& option : m_generationService->modelOptions(GenerationRequest::Kind::video)) {
    // A model without capabilities, or with this one left unset, counts as unable to take a start
    // frame.
    const bool startFrame = option.capabilities && option.capabilities->startFrame.value_or(false);
    choices.append({option.value, option.label, startFrame});
  }
  return choices;
}

void EditorGeneration::setContinuingShot(bool value) {
  if (m_isContinuingShot == value) return;
  m_isContinuingShot = value;
  Q_EMIT isContinuingShotChanged();
}

// Calls done with a card only on success; an unsaved project, and an outcome that is not an
// ExtractedFrame, both give none. Callers therefore treat none as the end of the chain.
void EditorGeneration::extractStillForInterface(const CanvasCard& source, std::function<bool()> stillWanted,
                                                std::function<void(std::optional<CanvasCard>)> done) {
  if (!m_editor.projectPath()) {
    m_editor.showTransientMessage(kSaveBeforeChainingMessage, EditorState::TransientMessage::Kind::warning,
                                  kShotChainWarningTime);
    return done(std::nullopt);
  }
  // A read-only project is refused by the core before anything is decoded or written.
  m_editor.extractFrameCard(
      source, std::nullopt,
      [done](FrameExtractionOutcome outcome) {
        if (const auto* frame = std::get_if<ExtractedFrame>(&outcome)) return done(frame->card);
        done(std::nullopt);
      },
      std::move(stillWanted));
}

void EditorGeneration::continueShot(const QUuid& cardID, std::function<void(bool)> done) {
  assertMainThread();
  if (!done) done = [](bool) {};
  const std::optional<CanvasCard> source = m_editor.canvasState().card(cardID);
  if (!source || m_isContinuingShot || hasActiveGenerationDraft() || !canContinueShot(*source) ||
      !source->metadata.pendingRequest) {
    return done(false);
  }
  setContinuingShot(true);
  // The request is copied, since the card may be changed or deleted before the still arrives.
  const GenerationRequest request = *source->metadata.pendingRequest;
  const ShotChainSeeding::Resolution model = ShotChainSeeding::resolveModel(request.model, videoModelChoices());
  // The model is settled before the extraction, so no still is made for a draft that could not use
  // it. The flag is already set by now and has to be cleared here.
  if (!model.modelID) {
    m_editor.showTransientMessage(kNoStartFrameModelMessage, EditorState::TransientMessage::Kind::warning,
                                  kShotChainWarningTime);
    setContinuingShot(false);
    return done(false);
  }
  QPointer<EditorGeneration> self(this);
  // Looks the card up again by ID, so the answer turns false once the card is gone, its phase
  // leaves complete or another draft opens. It does not test m_isContinuingShot, which is true
  // throughout the extraction.
  const auto stillWanted = [self, cardID] { return self && self->canContinueShot(cardID); };
  extractStillForInterface(*source, stillWanted, [self, request, model, done](std::optional<CanvasCard> frame) {
    // The flag went with the destroyed object; only the caller still needs an answer.
    if (!self) return done(false);
    EditorGeneration& editor = *self;
    if (!frame) {
      editor.setContinuingShot(false);
      return done(false);
    }
    ShotChainSeed<PromptDraft> seed;
    seed.warning = model.warning;
    PromptDraft& draft = seed.draft;
    draft.id = QUuid::createUuid();
    draft.kind = CardKind::video;
    // The free position is sought beside the still, not beside the source video.
    draft.worldPosition = editor.m_editor.nextFreePosition(*frame, kContinuedShotSize);
    draft.selectedModel = *model.modelID;
    draft.videoStartFrameCardID = frame->id;
    draft.extraProperties = editor.draftProperties(request.skillConfig, *model.modelID);
    // The old input selection and refine source are dropped before the draft becomes active, so
    // neither carries over to it.
    editor.m_editor.canvasState().setInputSelection(std::nullopt);
    editor.setRefineSourceCardID(std::nullopt);
    editor.setActiveGenerationDraft(draft);
    editor.scheduleDraftModelSync(draft.id);
    // The warning about the model waits until the draft exists; a failed extraction does not raise
    // it.
    if (seed.warning) {
      editor.m_editor.showTransientMessage(*seed.warning, EditorState::TransientMessage::Kind::warning,
                                           kGenerationWarningTime);
    }
    editor.setContinuingShot(false);
    done(true);
  });
}

// An image card is its own start frame and is answered at once, a video goes through the
// extraction, and other kinds, a missing card or a chain already running give none. Unlike
// continueShot this sets no substitute for an empty done, so the caller has to pass one.
void EditorGeneration::chainFrameCard(const QUuid& pickedCardID, const QUuid& draftID,
                                      std::function<void(std::optional<QUuid>)> done) {
  assertMainThread();
  const std::optional<CanvasCard> picked = m_editor.canvasState().card(pickedCardID);
  if (!picked) return done(std::nullopt);
  if (picked->kind == CardKind::image) return done(picked->id);
  if (picked->kind != CardKind::video || m_isContinuingShot) return done(std::nullopt);
  setContinuingShot(true);
  QPointer<EditorGeneration> self(this);
  // Only while the person is still picking this card as this draft's start frame.
  const auto stillWanted = [self, pickedCardID, draftID] {
    if (!self || !self->activeDraft(draftID)) return false;
    const std::optional<InputSelectionMode>& picking = self->m_editor.canvasState().inputSelection();
    return picking && picking->sourceDraftID == draftID &&
           picking->videoFrameTarget == InputSelectionMode::VideoFrameTarget::startFrame &&
           !picking->picked.isEmpty() && picking->picked.first() == pickedCardID &&
           self->m_editor.canvasState().findCard(pickedCardID) != nullptr;
  };
  extractStillForInterface(*picked, stillWanted, [self, done](std::optional<CanvasCard> frame) {
    // done runs even if the editor object is gone; only the flag needs it alive.
    if (self) self->setContinuingShot(false);
    done(frame ? std::optional<QUuid>(frame->id) : std::nullopt);
  });
}

}  // namespace vorn
