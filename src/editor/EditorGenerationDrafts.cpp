/*
 * Owns the generation client and keeps the single open prompt draft: creating, replacing and
 * closing it, picking canvas cards into it, and moving it to a model the catalog offers. Edits
 * copy the open draft, change the copy and hand it to setActiveGenerationDraft, which signals the
 * change. Opening or closing a draft advances a ticket, so a catalog sync that wakes up late can
 * tell it was superseded. Picking lives in the canvas state and is tied to its draft by id,
 * compared again before writing. Code that waits holds QPointers and checks them afterwards.
 */
#include "editor/CanvasState.h"
#include "editor/CanvasVoiceRecordingSession.h"
#include "editor/EditorGeneration.h"
#include "editor/EditorGenerationHost.h"
#include "editor/EditorState.h"
#include "generation/GenerationDraftModelSync.h"
#include "generation/catalog/ModelCatalogService.h"
#include "generation/service/GenerationService.h"
#include "model/ModelDisplayName.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

namespace vorn {

// ---- The service and its links -------------------------------------------------------------------------------

EditorGeneration::EditorGeneration(EditorState& editor, Environment environment, QObject* parent)
    : QObject(parent), m_editor(editor), m_env(std::move(environment)) {
  // The service reaches the editor only through this link, which dies with the editor.
  m_generationHost = std::make_shared<EditorGenerationHost>(editor);
  // The result is used on the next statement without a test, so a factory that is set must return
  // a client.
  m_generationService =
      m_env.makeGenerationService ? m_env.makeGenerationService() : std::make_unique<GenerationService>();
  m_generationService->setHost(m_generationHost);
}

// Releasing in the destructor body ends the client while the draft, the balance provider and the
// other members still exist.
EditorGeneration::~EditorGeneration() { releaseService(); }

// The client goes before the link it was given. Calling this twice is harmless, but afterwards
// nothing may ask for the client: generationService() and the draft methods dereference the
// pointer untested.
void EditorGeneration::releaseService() {
  m_generationService.reset();
  m_generationHost.reset();
}

void EditorGeneration::setCreditBalanceProvider(std::function<std::optional<qint64>()> provider) {
  m_creditBalance = std::move(provider);
}

void EditorGeneration::resumePendingGenerations() {
  assertMainThread();
  if (m_editor.isClosed()) return;
  // The task is not kept; the coroutine carries on by itself after its first wait. That is why it
  // is static and takes a QPointer: a plain this could dangle by then.
  runGenerationPreparation(QPointer<EditorGeneration>(this));
}

QCoro::Task<void> EditorGeneration::runGenerationPreparation(QPointer<EditorGeneration> self) {
  // Tracked separately from self, because releaseService can destroy the client during the wait
  // while this object lives on.
  QPointer<GenerationService> service(self->m_generationService.get());
  QCoro::Task<void> preparing = service->prepareForEditor();
  co_await preparing;
  if (!self || self->m_editor.isClosed() || !service) co_return;
  // The cards are read after the wait, so cards added or removed meanwhile are taken into account.
  service->resumeGenerations(self->m_editor.canvasState().cards());
}

// ---- The open draft -------------------------------------------------------------------------------------------

void EditorGeneration::setActiveGenerationDraft(const std::optional<PromptDraft>& draft) {
  assertMainThread();
  // A view that writes the same draft back from its change handler stops here instead of
  // signalling again.
  if (m_activeGenerationDraft == draft) return;
  m_activeGenerationDraft = draft;
  Q_EMIT activeGenerationDraftChanged();
}

void EditorGeneration::setRefineSourceCardID(const std::optional<QUuid>& id) {
  if (m_refineSourceCardID == id) return;
  m_refineSourceCardID = id;
  Q_EMIT refineSourceCardIDChanged();
}

// Hands out a copy; changes to it take effect only when it is passed to setActiveGenerationDraft.
std::optional<PromptDraft> EditorGeneration::activeDraft(const QUuid& id) const {
  if (m_activeGenerationDraft && m_activeGenerationDraft->id == id) return m_activeGenerationDraft;
  return std::nullopt;
}

PromptDraft EditorGeneration::makePromptDraft(CardKind kind, const WorldPoint& at) const {
  PromptDraft draft;
  draft.id = QUuid::createUuid();
  draft.kind = kind;
  draft.worldPosition = at;
  if (kind == CardKind::stickyNote) return draft;
  draft.selectedModel = m_generationService->defaultModelID(generationKindOfCard(kind));
  // With no default model the draft is still returned, without a model or parameters, and can be
  // opened like any other.
  if (!draft.selectedModel) return draft;
  if (ModelCatalogService* catalog = m_generationService->modelCatalog()) {
    if (const std::optional<ModelDescriptor> descriptor = catalog->descriptor(*draft.selectedModel)) {
      draft.extraProperties = GenerationDraftModelSync::defaultProperties(*descriptor);
    }
  }
  return draft;
}

void EditorGeneration::openDraft(const PromptDraft& draft, const std::optional<QUuid>& refineSource) {
  m_editor.canvasState().setInputSelection(std::nullopt);
  // Set before the draft, so handlers of activeGenerationDraftChanged already see the source that
  // belongs to the new draft, or none for a plain one.
  setRefineSourceCardID(refineSource);
  setActiveGenerationDraft(draft);
  // Comes last because the sync finds the draft by id and, without a catalog to wait for, looks it
  // up at once. Its new ticket also retires the sync of the draft just replaced.
  startDraftModelSync(draft.id);
}

void EditorGeneration::openGenerationDraft(CardKind kind) {
  assertMainThread();
  openDraft(makePromptDraft(kind, m_editor.visibleCanvasCenter()), std::nullopt);
}

bool EditorGeneration::completeRailDrop(CardKind kind, const QPointF& screenPoint) {
  assertMainThread();
  const WorldPoint at = m_editor.worldPoint(screenPoint);
  if (kind != CardKind::stickyNote) {
    openDraft(makePromptDraft(kind, at), std::nullopt);
    return true;
  }
  // A read-only project refuses the step, and with it the note (the history gate logs why).
  if (!m_editor.recordHistory()) return false;
  CanvasCard note;
  note.id = QUuid::createUuid();
  note.assetID = QUuid::createUuid();
  note.kind = CardKind::stickyNote;
  note.label = placeholderName(CardKind::stickyNote);
  note.worldPosition = at;
  note.worldSize = EditorState::placeholderSize(CardKind::stickyNote);
  note.metadata.scriptText = QString();
  // The note has to be on the canvas before the next two calls, which refer to it by id.
  m_editor.canvasState().appendCard(note);
  m_editor.canvasState().setSelectedCardIDs({note.id});
  m_editor.canvasState().setEditingCardID(note.id);
  return true;
}

bool EditorGeneration::openRefineDraft(const QUuid& cardID, const SystemPromptsStore* systemPrompts,
                                       bool handedOffFromRetry) {
  assertMainThread();
  const std::optional<CanvasCard> card = m_editor.canvasState().card(cardID);
  if (!card) return false;
  // Room is sought for the kind's placeholder size, not for the size of the source card.
  const WorldPoint at = m_editor.nextFreePosition(*card, EditorState::placeholderSize(card->kind));
  const std::optional<PromptDraft> draft = buildRefineDraft(*card, systemPrompts, handedOffFromRetry, at);
  // Returns before openDraft, so a failed rebuild does not replace a draft that is already open.
  if (!draft) return false;
  openDraft(*draft, card->id);
  return true;
}

void EditorGeneration::closeGenerationDraft() {
  assertMainThread();
  const std::optional<InputSelectionMode>& picking = m_editor.canvasState().inputSelection();
  // Must run while the draft is still set, since its id decides. Picking that was started for
  // another draft is left alone.
  if (m_activeGenerationDraft && picking && picking->sourceDraftID == m_activeGenerationDraft->id) {
    m_editor.canvasState().setInputSelection(std::nullopt);
  }
  // A sync still waiting on the catalog finds its ticket gone.
  ++m_draftModelSyncTicket;
  setActiveGenerationDraft(std::nullopt);
  setRefineSourceCardID(std::nullopt);
}

void EditorGeneration::closeGenerationDraft(const QUuid& id) {
  // A late close for a draft that has since been replaced does nothing to the new one.
  if (m_activeGenerationDraft && m_activeGenerationDraft->id == id) closeGenerationDraft();
}

// ---- Picking inputs -------------------------------------------------------------------------------------------

void EditorGeneration::prepareCanvasForPicking() {
  m_editor.canvasState().clearSelection();
  m_editor.canvasState().commitRegionBoardTitleEdit();
  m_editor.canvasState().setSelectedRegionBoardID(std::nullopt);
  m_editor.canvasState().setSelectedPlanningArrowID(std::nullopt);
}

void EditorGeneration::beginReferenceSelection(const PromptDraft& draft) {
  assertMainThread();
  // A draft without a model is measured against the kind's default model.
  const std::optional<QString> model =
      draft.selectedModel ? draft.selectedModel : m_generationService->defaultModelID(generationKindOfCard(draft.kind));
  // Stays 0 when there is no model, its capabilities are unknown, or they name no maximum for
  // reference images.
  int capacity = 0;
  if (model) {
    if (const std::optional<ModelCapabilities> capabilities = m_generationService->modelCapabilities(*model)) {
      capacity = static_cast<int>(capabilities->maxReferenceImages.value_or(0));
    }
  }
  prepareCanvasForPicking();
  InputSelectionMode mode;
  mode.forCardKind = draft.kind;
  mode.acceptedInputKinds = acceptedInputKinds(draft.kind);
  // Picking starts from the cards already attached, so confirming replaces the whole list instead
  // of adding to it.
  mode.picked = draft.attachedCardIDs;
  mode.imageCapacity = capacity;
  mode.sourceDraftID = draft.id;
  m_editor.canvasState().setInputSelection(mode);
}

void EditorGeneration::beginFrameSelection(InputSelectionMode::VideoFrameTarget target, const PromptDraft& draft) {
  assertMainThread();
  const bool start = target == InputSelectionMode::VideoFrameTarget::startFrame;
  std::optional<QUuid> current = start ? draft.videoStartFrameCardID : draft.videoEndFrameCardID;
  // A frame card deleted since it was chosen is dropped, so picking starts empty rather than with
  // an id that leads nowhere.
  if (current && !m_editor.canvasState().findCard(*current)) current.reset();
  prepareCanvasForPicking();
  InputSelectionMode mode;
  mode.forCardKind = draft.kind;
  // A video is accepted only for the start frame, because confirmInputSelection turns it into a
  // still; the end frame has no such step.
  mode.acceptedInputKinds = start ? QSet<CardKind>{CardKind::image, CardKind::video} : QSet<CardKind>{CardKind::image};
  if (current) mode.picked = {*current};
  mode.imageCapacity = 1;
  mode.videoFrameTarget = target;
  mode.sourceDraftID = draft.id;
  m_editor.canvasState().setInputSelection(mode);
}

void EditorGeneration::confirmInputSelection(std::function<void()> done) {
  assertMainThread();
  if (!done) done = [] {};
  // Taken as a copy: apply clears the canvas's picking, and the still may arrive after this method
  // has returned.
  const std::optional<InputSelectionMode> picking = m_editor.canvasState().inputSelection();
  if (!picking) return done();
  if (!picking->sourceDraftID) {
    m_editor.canvasState().setInputSelection(std::nullopt);
    return done();
  }
  // Writes the picks into the draft they were made for; a draft closed or replaced meanwhile takes none.
  const auto apply = [](EditorGeneration& editor, const InputSelectionMode& mode) {
    if (editor.m_activeGenerationDraft && editor.m_activeGenerationDraft->id == *mode.sourceDraftID) {
      PromptDraft draft = *editor.m_activeGenerationDraft;
      // An empty pick gives none, so confirming with nothing picked clears the frame.
      // Dereferencing sourceDraftID above relies on the early return for picking without a draft.
      const std::optional<QUuid> first =
          mode.picked.isEmpty() ? std::nullopt : std::optional<QUuid>(mode.picked.first());
      if (!mode.videoFrameTarget) {
        draft.attachedCardIDs = mode.picked;
      } else if (*mode.videoFrameTarget == InputSelectionMode::VideoFrameTarget::startFrame) {
        draft.videoStartFrameCardID = first;
      } else {
        draft.videoEndFrameCardID = first;
      }
      editor.setActiveGenerationDraft(draft);
    }
    // Picking ends even when its draft is gone and nothing was written.
    editor.m_editor.canvasState().setInputSelection(std::nullopt);
  };
  const bool videoStart =
      picking->videoFrameTarget == InputSelectionMode::VideoFrameTarget::startFrame && !picking->picked.isEmpty();
  const CanvasCard* first = videoStart ? m_editor.canvasState().findCard(picking->picked.first()) : nullptr;
  if (!first || first->kind != CardKind::video) {
    apply(*this, *picking);
    return done();
  }
  // The callback may outlive this object, so it checks self before applying; done runs either way.
  QPointer<EditorGeneration> self(this);
  chainFrameCard(first->id, *picking->sourceDraftID, [self, picking, apply, done](std::optional<QUuid> still) {
    // No still: the picking goes on and the draft stays as it was.
    if (self && still) {
      InputSelectionMode resolved = *picking;
      // The still takes the video's place in the pick, so the draft's start frame is an image
      // card.
      resolved.picked = {*still};
      apply(*self, resolved);
    }
    done();
  });
}

// ---- Keeping the draft on an offered model --------------------------------------------------------------------

void EditorGeneration::startDraftModelSync(const QUuid& draftID) {
  assertMainThread();
  // The increment comes first, so the sync carries the newest number. With the counter at 4 it
  // holds 5; closing the draft makes the counter 6, and the sync stops after its wait.
  runDraftModelSync(QPointer<EditorGeneration>(this), ++m_draftModelSyncTicket, draftID);
}

QCoro::Task<void> EditorGeneration::runDraftModelSync(QPointer<EditorGeneration> self, std::uint64_t ticket,
                                                      QUuid draftID) {
  if (!self) co_return;
  // A catalog that cannot refresh leaves its models as they were; the sync runs with those.
  if (QPointer<ModelCatalogService> catalog = self->m_generationService->modelCatalog()) {
    QCoro::Task<void> refreshing = catalog->refresh();
    co_await refreshing;
  }
  if (!self || self->m_editor.isClosed() || self->m_draftModelSyncTicket != ticket) co_return;
  if (!self->activeDraft(draftID)) co_return;
  // The draft is read afresh there, so edits made during the catalog refresh are kept.
  self->resyncDraftModel(draftID);
}

void EditorGeneration::resyncDraftModel(const QUuid& draftID) {
  assertMainThread();
  const std::optional<PromptDraft> draft = activeDraft(draftID);
  if (!draft) return;
  // Stays empty without a catalog; the sync then decides on an empty offer.
  QList<ModelDescriptor> models;
  if (ModelCatalogService* catalog = m_generationService->modelCatalog()) {
    models = catalog->models(GenerationService::backendModelKind(generationKindOfCard(draft->kind)));
  }
  const GenerationDraftModelSync::Result synced =
      GenerationDraftModelSync::sync(draft->selectedModel, draft->extraProperties, models);
  if (!synced.didChange) return;
  PromptDraft updated = *draft;
  // Model and parameters go out in one write, so no listener sees the new model with the old
  // model's parameters.
  updated.selectedModel = synced.model;
  updated.extraProperties = synced.properties;
  setActiveGenerationDraft(updated);
  // A changed model is shown to the user, since it can alter the result; parameters repaired under
  // the same model are only logged.
  if (synced.retiredModel) {
    const QString retiredName = modelDisplayName(*synced.retiredModel);
    const QString replacementName =
        synced.model ? modelDisplayName(*synced.model) : QStringLiteral("the default model");
    qCInfo(logEditor).noquote() << QStringLiteral("Open draft re-pinned after catalog refresh — retired: %1, using: %2")
                                       .arg(*synced.retiredModel, synced.model.value_or(QStringLiteral("none")));
    m_editor.showTransientMessage(retiredName + QStringLiteral(" is no longer available — this generation now uses ") +
                                      replacementName + QStringLiteral(". Review the settings before generating."),
                                  EditorState::TransientMessage::Kind::warning, kGenerationWarningTime);
  } else if (!synced.repairedKeys.isEmpty()) {
    qCInfo(logEditor).noquote() << QStringLiteral(
                                       "Open draft parameters realigned to the current model contract — keys: %1")
                                       .arg(synced.repairedKeys.join(QLatin1Char(',')));
  }
}

QString EditorGeneration::modelDisplayName(const QString& modelID) const {
  if (ModelCatalogService* catalog = m_generationService->modelCatalog()) {
    // A model the catalog no longer describes falls through to the name built from its id, so a
    // retired model can still be named in the warning.
    if (const std::optional<ModelDescriptor> descriptor = catalog->descriptor(modelID)) return descriptor->displayName;
  }
  return fallbackModelDisplayName(modelID);
}

}  // namespace vorn
