/*
 * Turns prompt drafts, regenerations and direct generation requests into generating cards on the
 * canvas, and hands each request to the generation service under its card's id. Each path checks
 * connectivity and the gate (plan, job limit, credits) first, then records history, adds the card
 * and submits; sticky notes skip the checks and the service. The request stays on the card as
 * pendingRequest, and that is what a later regenerate or refine is rebuilt from. Regenerating
 * submits the recorded request again, or opens a refine draft when its model can no longer be
 * used. The paths share the editor's canvas state, the open draft with its refine source, and the
 * current gate.
 */
#include "editor/EditorGeneration.h"

#include "editor/CanvasState.h"
#include "editor/EditorState.h"

#include "editor/CanvasPlacement.h"
#include "generation/GenerationDraftModelSync.h"
#include "generation/SystemPromptsStore.h"
#include "generation/catalog/ModelCatalogService.h"
#include "generation/service/GenerationService.h"
#include "media/VornObservability.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <exception>

namespace vorn {

namespace {

// Used when buildRefineDraft joins both of its notices into one message; a single notice gets
// kGenerationWarningTime.
constexpr std::chrono::milliseconds kTwoNoticeTime{8000};

// A card made for a generation: everything the generation service needs to fill it, nothing else.
CanvasCard generatingCard(const QUuid& id, CardKind kind, const QString& label, const WorldPoint& position,
                          const WorldSize& size, const QString& prompt, const GenerationRequest& request,
                          std::optional<qint64> estimatedCredits) {
  // Tags and modifiers are not set here, so a caller that wants to carry them over sets them on
  // the returned card before appending it.
  CanvasCard card;
  card.id = id;
  // The asset gets its own new id, apart from the card's: requests refer to images and frames by
  // asset id, while drafts refer to cards.
  card.assetID = QUuid::createUuid();
  card.kind = kind;
  card.label = label;
  card.worldPosition = position;
  card.worldSize = size;
  card.metadata.prompt = prompt;
  // The whole request is kept because regenerate submits it again and buildRefineDraft turns it
  // back into a draft; without it both refuse the card.
  card.metadata.pendingRequest = request;
  card.metadata.generationPhase = CanvasCardMetadata::GenerationPhase::generating(0);
  card.metadata.generationSubmittedAt = QDateTime::currentDateTimeUtc();
  card.metadata.estimatedGenerationCredits = estimatedCredits;
  return card;
}

// The failure code as the hand-over rule compares it: trimmed, "-" and " " as "_", upper-case; none when empty.
std::optional<QString> normalisedFailureCode(const std::optional<QString>& code) {
  // For example " model-unavailable " becomes "MODEL_UNAVAILABLE" and "invalid input" becomes
  // "INVALID_INPUT". A code of nothing but spaces counts as none.
  if (!code) return std::nullopt;
  QString text = code->trimmed();
  if (text.isEmpty()) return std::nullopt;
  text.replace(QLatin1Char('-'), QLatin1Char('_')).replace(QLatin1Char(' '), QLatin1Char('_'));
  return text.toUpper();
}

// A card without a phase matches no kind, so it counts neither as generating nor as failed.
bool hasPhase(const CanvasCard& card, CanvasCardMetadata::GenerationPhase::Kind kind) {
  return card.metadata.generationPhase && card.metadata.generationPhase->kind == kind;
}

// The estimate race of the agent path: the first of the quote and the timer settles it. The quote's request is
// cancelled when the timer wins, so it holds no connection (nor the race) after nobody waits for it.
struct EstimateRace {
  // Empty until the race is decided. It is tested as well as the future, since the quote can
  // settle before anyone waits.
  std::optional<EditorGeneration::CreditEstimateOutcome> outcome;
  QPromise<void> settled;
  CancellationToken quote;

  // Started at once, so the future counts as running until settle finishes it.
  EstimateRace() { settled.start(); }
  void settle(EditorGeneration::CreditEstimateOutcome result) {
    // Only the first result counts. A quote that fails because the timer cancelled it arrives here
    // second and changes nothing.
    if (outcome) return;
    // Stored before the promise finishes, because finishing can resume the waiting coroutine,
    // which reads it.
    outcome = result;
    settled.finish();
  }
};

// The parameters are taken by value so that they live in the coroutine's frame; the caller goes
// on, and may be gone, before the answer arrives.
QCoro::Task<void> quoteEstimate(QPointer<GenerationService> service, GenerationRequest request,
                                std::shared_ptr<EstimateRace> race) {
  using Outcome = EditorGeneration::CreditEstimateOutcome;
  try {
    // Thrown so that a service already destroyed ends in the same failed outcome as a request that
    // goes wrong.
    if (!service) throw std::runtime_error("no generation service");
    const GenerationEstimateSnapshot snapshot = service->estimateSnapshot(request, {});
    QCoro::Task<JobEstimateResponse> fetching = service->fetchEstimate(snapshot.body, race->quote);
    const JobEstimateResponse answer = co_await fetching;
    race->settle(Outcome{Outcome::Kind::success, answer.credits});
  } catch (...) {
    // Every error ends here, cancellation included, so the waiter is always released. The 0 is no
    // price: startGeneration reads credits only from a success.
    race->settle(Outcome{Outcome::Kind::failed, 0});
  }
}

}  // namespace

// ---- Requests ----------------------------------------------------------------------------------------------------

bool EditorGeneration::isDraftSubmittable(const PromptDraft& draft) {
  // A chosen system prompt is enough by itself; a prompt of nothing but spaces without one is not.
  return !draft.prompt.trimmed().isEmpty() || draft.selectedSystemPromptID.has_value();
}

// These names also serve as markers: buildRefineDraft compares a card's label with them to tell an
// automatic label from a title.
QString EditorGeneration::placeholderName(CardKind kind) {
  switch (kind) {
    case CardKind::video:
      return QStringLiteral("GENERATING_VIDEO.MP4");
    case CardKind::image:
      return QStringLiteral("GENERATING_IMAGE.JPG");
    case CardKind::audio:
      return QStringLiteral("GENERATING_AUDIO.MP3");
    case CardKind::music:
      return QStringLiteral("GENERATING_MUSIC.MP3");
    case CardKind::text:
      return QStringLiteral("GENERATING_TEXT");
    case CardKind::stickyNote:
      break;
  }
  return QStringLiteral("Note");
}

QString EditorGeneration::placeholderLabel(const PromptDraft& draft) {
  const QString title = draft.title.trimmed();
  return title.isEmpty() ? placeholderName(draft.kind) : title;
}

// Gives none both when no frame was chosen and when its card has left the canvas, so a lost card
// simply leaves the frame out of the request.
std::optional<QUuid> EditorGeneration::frameAssetID(const std::optional<QUuid>& cardID) const {
  if (!cardID) return std::nullopt;
  const CanvasCard* card = m_editor.canvasState().findCard(*cardID);
  return card ? std::optional<QUuid>(card->assetID) : std::nullopt;
}

std::optional<GenerationRequest> EditorGeneration::generationRequest(const PromptDraft& draft,
                                                                     const SystemPromptsStore* systemPrompts) const {
  GenerationRequest request;
  request.kind = generationKindOfCard(draft.kind);
  const std::optional<QString> model =
      draft.selectedModel ? draft.selectedModel : m_generationService->defaultModelID(request.kind);
  // Without a chosen model and without a default for the kind there is nothing to submit;
  // submitDraft tells the user and estimateSnapshot gives no estimate.
  if (!model) return std::nullopt;
  request.model = *model;
  request.prompt = draft.prompt;
  // The request carries the prompt's text, not its id, which is why buildRefineDraft later finds
  // the stored prompt by comparing texts. An id no longer in the store leaves the request without
  // a system prompt.
  if (draft.selectedSystemPromptID && systemPrompts) {
    for (const SystemPrompt& stored : systemPrompts->prompts()) {
      if (stored.id != *draft.selectedSystemPromptID) continue;
      request.systemPrompt = stored.prompt;
      break;
    }
  }
  // Attachments are split by kind: a text card gives its script and an image card its asset id.
  // Cards that are gone, text cards with an empty script and other kinds add nothing.
  for (const QUuid& id : draft.attachedCardIDs) {
    const CanvasCard* card = m_editor.canvasState().findCard(id);
    if (!card) continue;
    if (card->kind == CardKind::text && card->metadata.scriptText && !card->metadata.scriptText->isEmpty()) {
      request.attachedTextContents.append(*card->metadata.scriptText);
    }
    if (card->kind == CardKind::image) request.referenceImageAssetIDs.append(card->assetID);
  }
  request.videoStartFrameAssetID = frameAssetID(draft.videoStartFrameCardID);
  request.videoEndFrameAssetID = frameAssetID(draft.videoEndFrameCardID);
  request.skillConfig = draft.extraProperties;
  return request;
}

std::optional<GenerationEstimateSnapshot> EditorGeneration::estimateSnapshot(const QUuid& draftID,
                                                                             const SystemPromptsStore* systemPrompts) {
  // Gives none for a draft that is not open, a sticky note, a draft not ready to submit, a missing
  // model, or a service that throws, so a caller needs no error handling of its own.
  const std::optional<PromptDraft> draft = activeDraft(draftID);
  if (!draft || draft->kind == CardKind::stickyNote || !isDraftSubmittable(*draft)) return std::nullopt;
  const std::optional<GenerationRequest> request = generationRequest(*draft, systemPrompts);
  if (!request) return std::nullopt;
  try {
    return m_generationService->estimateSnapshot(*request, m_editor.estimateFileMetadata(*request));
  } catch (...) {
    return std::nullopt;
  }
}

// ---- Connectivity and the gate -----------------------------------------------------------------------------------

bool EditorGeneration::checkGenerationConnectivity() {
  // Without a provider the answer is online. Offline also shows the warning, so callers just stop
  // when this returns false.
  const std::function<bool()>& online = m_generationService->isNetworkAvailableProvider();
  if (!online || online()) return true;
  m_editor.showTransientMessage(kOfflineGenerationMessage, EditorState::TransientMessage::Kind::warning,
                                kGenerationWarningTime);
  return false;
}

std::optional<EditorGenerationGate> EditorGeneration::generationGateReason(
    bool requiresGeneration, std::optional<qint64> estimatedCredits) const {
  // The first reason found wins: plan, then running jobs, then credits. A provider that is unset
  // or returns no value blocks nothing, so an unknown balance or estimate lets the generation
  // through.
  if (!requiresGeneration) return std::nullopt;
  const std::function<bool()>& plan = m_generationService->aiPlanAccessProvider();
  if (plan && !plan()) return EditorGenerationGate::planRequired();
  const std::function<std::optional<qint64>()>& limitProvider = m_generationService->concurrentJobLimitProvider();
  const std::optional<qint64> limit = limitProvider ? limitProvider() : std::nullopt;
  // A limit of zero or less counts as no limit. With a limit of 3, two running jobs let another
  // start and three block it.
  if (limit && *limit > 0 && m_generationService->activeGenerationCount() >= *limit) {
    return EditorGenerationGate::concurrencyReached(static_cast<int>(*limit));
  }
  const std::optional<qint64> balance = m_creditBalance ? m_creditBalance() : std::nullopt;
  // Only a balance below the estimate blocks: 40 against 50 does, 50 against 50 does not.
  if (balance && estimatedCredits && *balance < *estimatedCredits) {
    return EditorGenerationGate::insufficientCredits(static_cast<int>(*estimatedCredits), static_cast<int>(*balance));
  }
  return std::nullopt;
}

void EditorGeneration::reportGenerationGate(const EditorGenerationGate& gate) const {
  if (m_env.eventSink) m_env.eventSink(QStringLiteral("generation_gate_blocked"), gate.eventAttributes());
}

void EditorGeneration::setGenerationGate(const std::optional<EditorGenerationGate>& gate) {
  assertMainThread();
  // The signal goes out only on a real change, so setting the same gate twice notifies once.
  if (m_generationGate == gate) return;
  m_generationGate = gate;
  Q_EMIT generationGateChanged();
}

WorldPoint EditorGeneration::placeholderPosition(const PromptDraft& draft, const WorldSize& size) const {
  // A refine is placed at a free position near its source card. If that card has been deleted
  // meanwhile, the draft's own position is used, as for a new draft.
  if (m_refineSourceCardID) {
    if (const CanvasCard* source = m_editor.canvasState().findCard(*m_refineSourceCardID)) {
      return m_editor.nextFreePosition(*source, size);
    }
  }
  return draft.worldPosition;
}

// None has two meanings: the model is still offered, or it is not but the kind has no default to
// offer instead. Callers keep the recorded model in both cases.
std::optional<QString> EditorGeneration::replacementModel(const QString& model, GenerationRequest::Kind kind) const {
  const QList<ModelOption> offered = m_generationService->modelOptions(kind);
  for (const ModelOption& option : offered) {
    if (option.value == model) return std::nullopt;
  }
  return m_generationService->defaultModelID(kind);
}

// ---- Submitting ------------------------------------------------------------------------------------------------

void EditorGeneration::submitDraft(const QUuid& id, const SystemPromptsStore* systemPrompts,
                                   std::optional<qint64> estimatedCredits) {
  // Nothing changes until every check has passed and history is recorded; only then is the draft
  // closed and the card placed. A missing model is found after the close, so that case opens the
  // draft again.
  assertMainThread();
  // A local copy, because the draft is closed below while its content is still needed for the card
  // and for opening it again.
  const std::optional<PromptDraft> draft = activeDraft(id);
  if (!draft || !isDraftSubmittable(*draft)) return;
  // While inputs for this very draft are being picked on the canvas its attachments are not
  // settled, so the submit is ignored.
  const std::optional<InputSelectionMode>& picking = m_editor.canvasState().inputSelection();
  if (picking && picking->sourceDraftID == id) return;
  const bool isNote = draft->kind == CardKind::stickyNote;
  if (!isNote && !checkGenerationConnectivity()) return;
  // For a note the first argument is false, which makes the gate answer none.
  if (const std::optional<EditorGenerationGate> gate = generationGateReason(!isNote, estimatedCredits)) {
    reportGenerationGate(*gate);
    setGenerationGate(gate);
    return;
  }
  const WorldSize size = EditorState::placeholderSize(draft->kind);
  // Worked out before the draft is closed, since it reads the refine source that belongs to the
  // open draft.
  const WorldPoint position = placeholderPosition(*draft, size);
  // A read-only project refuses the step: the draft stays open and nothing is placed (the gate logs why).
  if (!m_editor.recordHistory()) return;
  // Kept from before the close, so that opening the draft again below restores the same refine
  // source.
  const std::optional<QUuid> refineSource = m_refineSourceCardID;
  closeGenerationDraft();

  if (isNote) {
    CanvasCard note;
    note.id = QUuid::createUuid();
    note.assetID = QUuid::createUuid();
    note.kind = CardKind::stickyNote;
    note.label = placeholderLabel(*draft);
    note.worldPosition = position;
    note.worldSize = size;
    note.tagIDs = draft->tagIDs;
    note.metadata.prompt = draft->prompt;
    m_editor.canvasState().appendCard(note);
    return;
  }
  const std::optional<GenerationRequest> request = generationRequest(*draft, systemPrompts);
  if (!request) {
    m_editor.showTransientMessage(kNoModelsMessage, EditorState::TransientMessage::Kind::warning,
                                  kGenerationWarningTime);
    openDraft(*draft, refineSource);
    return;
  }
  // The card takes over the draft's id, so the id that named the draft now names the card and the
  // job submitted for it.
  CanvasCard card = generatingCard(draft->id, draft->kind, placeholderLabel(*draft), position, size, draft->prompt,
                                   *request, estimatedCredits);
  card.tagIDs = draft->tagIDs;
  // The card is on the canvas before its id goes to the service, so the job refers to a card that
  // exists.
  m_editor.canvasState().appendCard(card);
  m_generationService->submit(*request, card.id);
}

QCoro::Task<EditorGeneration::CreditEstimateOutcome> EditorGeneration::creditEstimate(
    GenerationRequest request, std::chrono::milliseconds timeout) {
  // Shared by the timer, the quote and this coroutine, so the race outlives whichever of them ends
  // first.
  auto race = std::make_shared<EstimateRace>();
  const std::uint64_t timer = m_env.scheduler->startTimer(timeout, [race] {
    // Settled before the cancel: the other way round, the cancelled quote could settle first and a
    // timeout would be reported as a failure.
    race->settle(CreditEstimateOutcome{});
    race->quote.cancel();
  });
  // The returned task is dropped on purpose: a QCoro task starts when called and runs on without
  // its handle. The result comes back through the race.
  quoteEstimate(QPointer<GenerationService>(m_generationService.get()), std::move(request), race);
  QPointer<EditorGeneration> self(this);
  // A copy of the shared pointer, so the timer can still be cancelled if this object is destroyed
  // during the wait. Nothing after the wait uses a member.
  std::shared_ptr<SaveScheduler> scheduler = m_env.scheduler;
  // The quote may have settled during the call above, in which case there is nothing to wait for.
  if (!race->outcome) co_await race->settled.future();
  scheduler->cancelTimer(timer);
  co_return race->outcome.value_or(CreditEstimateOutcome{});
}

QCoro::Task<EditorGeneration::GenerationStart> EditorGeneration::startGeneration(
    GenerationRequest request, std::optional<WorldPoint> at, std::chrono::milliseconds estimateTimeout) {
  // The wait for the estimate can outlive the editor, so after it everything is reached through
  // this pointer and not through this.
  QPointer<EditorGeneration> self(this);
  if (!checkGenerationConnectivity())
    co_return GenerationStart{std::nullopt, QStringLiteral("offline — reconnect to generate"),
                              GenerationStart::Refusal::offline};
  QCoro::Task<CreditEstimateOutcome> estimating = creditEstimate(request, estimateTimeout);
  const CreditEstimateOutcome estimate = co_await estimating;
  // The pointer is tested first, as the editor member may be read only while the object is alive.
  if (!self || self->m_editor.isClosed()) {
    co_return GenerationStart{std::nullopt, QStringLiteral("the editor closed"), GenerationStart::Refusal::closed};
  }
  // Holds to the end, because the function does not suspend again after this point.
  EditorGeneration& editor = *self;
  // An estimate that failed or timed out becomes none: the generation still starts, with no credit
  // check and no estimate on the card, but the plan and job limit still apply.
  const std::optional<qint64> credits =
      estimate.kind == CreditEstimateOutcome::Kind::success ? std::optional<qint64>(estimate.credits) : std::nullopt;
  // Runs after the wait, so it counts the jobs running now. The refusal goes back to the caller as
  // text; unlike in submitDraft, the gate shown in the editor is left alone.
  if (const std::optional<EditorGenerationGate> gate = editor.generationGateReason(true, credits)) {
    co_return GenerationStart{std::nullopt, gate->refusalText(), GenerationStart::Refusal::gate};
  }
  const CardKind kind = cardKindOfGeneration(request.kind);
  const WorldSize size = EditorState::placeholderSize(kind);
  CanvasPlacement::Resolution placement;
  if (at) {
    placement = CanvasPlacement::resolve(size, *at, editor.m_editor.canvasState());
  } else {
    placement.center = CanvasPlacement::freeCenterNearContent(size, editor.m_editor.canvasState());
  }
  const CanvasCard card = generatingCard(QUuid::createUuid(), kind, placeholderName(kind), placement.center, size,
                                         request.prompt, request, credits);
  // Its own undo step, never folded into a slider gesture that happens to be running.
  editor.m_editor.endValueGesture();
  if (!editor.m_editor.recordHistory(EditorSection::canvas)) {
    co_return GenerationStart{std::nullopt,
                              QStringLiteral("this project is read-only — another device holds the edit lease"),
                              GenerationStart::Refusal::readOnly};
  }
  // The board change and the new card are made between these two calls so that both belong to the
  // step just recorded. The returned value must be handed back to end it.
  const bool suppress = editor.m_editor.beginUndoCoalescing();
  editor.m_editor.canvasState().applyPlacementBoardRect(placement);
  editor.m_editor.canvasState().appendCard(card);
  editor.m_editor.endUndoCoalescing(suppress);
  editor.m_generationService->submit(request, card.id);
  co_return GenerationStart{card.id, QString(), GenerationStart::Refusal::none};
}

// ---- Regenerate ----------------------------------------------------------------------------------------------

bool EditorGeneration::regenerationRequiresRefine(const QUuid& cardID) const {
  // True in two cases: the recorded model is no longer offered and a default can replace it, or
  // the card failed with a code saying its model was unavailable, even if the list still offers
  // it.
  const CanvasCard* card = m_editor.canvasState().findCard(cardID);
  if (!card || !card->metadata.pendingRequest) return false;
  const GenerationRequest& request = *card->metadata.pendingRequest;
  if (replacementModel(request.model, generationKindOfCard(card->kind))) return true;
  return hasPhase(*card, CanvasCardMetadata::GenerationPhase::Kind::failed) &&
         GenerationDraftModelSync::isModelUnavailableCode(card->metadata.generationFailureCode);
}

// Returns the new card's id. None means nothing was submitted: the card cannot be regenerated, a
// check refused it, or it was handed over to a refine draft.
std::optional<QUuid> EditorGeneration::regenerate(const QUuid& cardID, const SystemPromptsStore* systemPrompts) {
  assertMainThread();
  // An open draft is left as it is; regenerating could otherwise replace it through the hand-over
  // below.
  if (hasActiveGenerationDraft()) return std::nullopt;
  // A copy and not a pointer into the canvas: source, and the request taken from it, are still
  // read after appendCard has changed the list of cards.
  const std::optional<CanvasCard> source = m_editor.canvasState().card(cardID);
  if (!source || source->kind == CardKind::stickyNote || !source->metadata.pendingRequest ||
      hasPhase(*source, CanvasCardMetadata::GenerationPhase::Kind::generating)) {
    return std::nullopt;
  }
  if (!checkGenerationConnectivity()) return std::nullopt;
  if (regenerationRequiresRefine(cardID)) {
    handOverToRefine(*source, systemPrompts);
    return std::nullopt;
  }
  // No new quote is fetched; the estimate recorded on the source card is checked against the
  // current balance and copied to the new card.
  if (const std::optional<EditorGenerationGate> gate =
          generationGateReason(true, source->metadata.estimatedGenerationCredits)) {
    reportGenerationGate(*gate);
    setGenerationGate(gate);
    return std::nullopt;
  }
  if (!m_editor.recordHistory()) return std::nullopt;
  const GenerationRequest& request = *source->metadata.pendingRequest;
  // The source card stays as it is; the result goes to a new card of the same size at a free
  // position near it, which then becomes the selection.
  CanvasCard card = generatingCard(QUuid::createUuid(), source->kind, source->label,
                                   m_editor.nextFreePosition(*source, source->worldSize), source->worldSize,
                                   request.prompt, request, source->metadata.estimatedGenerationCredits);
  card.modifiers = source->modifiers;
  card.tagIDs = source->tagIDs;
  m_editor.canvasState().appendCard(card);
  m_editor.canvasState().setSelectedCardIDs({card.id});
  VornObservability::record(observability::GenerationRegenerationRequested{source->id, card.id});
  m_generationService->submit(request, card.id);
  return card.id;
}

void EditorGeneration::handOverToRefine(const CanvasCard& card, const SystemPromptsStore* systemPrompts) {
  // The card must have a recorded request, as it is read unchecked; regenerationRequiresRefine
  // returns true only for cards that have one.
  const GenerationRequest& request = *card.metadata.pendingRequest;
  const bool failed = hasPhase(card, CanvasCardMetadata::GenerationPhase::Kind::failed);
  const std::optional<QString> code = normalisedFailureCode(card.metadata.generationFailureCode);
  const bool refusedBySubmit = failed && code == QStringLiteral("MODEL_UNAVAILABLE");
  const bool refusedInputs = failed && code == QStringLiteral("INVALID_INPUT");
  qCInfo(logEditor).noquote() << QStringLiteral(
                                     "Regenerate handed off to Refine — retired model: %1, refusedBySubmit: %2, "
                                     "refusedInputs: %3")
                                     .arg(request.model,
                                          refusedBySubmit ? QStringLiteral("true") : QStringLiteral("false"),
                                          refusedInputs ? QStringLiteral("true") : QStringLiteral("false"));
  // At most one message is shown here. When a replacement model exists this stays silent, because
  // buildRefineDraft words its own notice naming both models.
  if (refusedInputs) {
    m_editor.showTransientMessage(
        QStringLiteral(
            "The model couldn't use this prompt — adjust it and generate again. Your credits were refunded."),
        EditorState::TransientMessage::Kind::warning, kGenerationWarningTime);
  } else if (!replacementModel(request.model, generationKindOfCard(card.kind))) {
    m_editor.showTransientMessage(modelDisplayName(request.model) +
                                      QStringLiteral(" is no longer available — pick a current model to regenerate."),
                                  EditorState::TransientMessage::Kind::warning, kGenerationWarningTime);
  }
  // The editor moves to the canvas only when a draft really opened, so a refused refine leaves the
  // user where they are.
  if (openRefineDraft(card.id, systemPrompts, true)) m_editor.setActiveSection(EditorSection::canvas);
}

// ---- Refine ----------------------------------------------------------------------------------------------------

QMap<QString, GenerationPropertyValue> EditorGeneration::carryGenerationProperties(
    const QMap<QString, GenerationPropertyValue>& values, const QString& model) const {
  // Starts from the new model's defaults and lays the old values over them. Without a catalog or a
  // descriptor for the model there are no defaults or options, and all old values are carried over
  // unchecked.
  QHash<QString, QStringList> optionsByKey;
  QMap<QString, GenerationPropertyValue> result;
  if (ModelCatalogService* catalog = m_generationService->modelCatalog()) {
    if (const std::optional<ModelDescriptor> descriptor = catalog->descriptor(model)) {
      for (const CanonicalField& field : descriptor->fields) {
        if (field.options) optionsByKey.insert(field.key, *field.options);
      }
      result = GenerationDraftModelSync::defaultProperties(*descriptor);
    }
  }
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
    const auto options = optionsByKey.constFind(it.key());
    const QString* text = std::get_if<QString>(&it.value().value);
    // A text value the new model does not list is dropped and the default stays: an old "4:3"
    // where the options are "16:9" and "1:1" gives way to the default. Values that are not text,
    // and keys without listed options, are kept.
    if (text && options != optionsByKey.cend() && !options->contains(*text)) continue;
    result.insert(it.key(), it.value());
  }
  return result;
}

EditorGeneration::RefineModelChoice EditorGeneration::refineModelChoice(const GenerationRequest& request,
                                                                        GenerationRequest::Kind kind) const {
  const std::optional<QString> replacement = replacementModel(request.model, kind);
  // The third field, the retired model, is set only when a replacement was made; buildRefineDraft
  // shows its model notice exactly then.
  if (!replacement) return {request.model, request.skillConfig, std::nullopt};
  qCInfo(logEditor).noquote() << QStringLiteral("Refine fell back to a current model — recorded: %1, using: %2")
                                     .arg(request.model, *replacement);
  return {*replacement, carryGenerationProperties(request.skillConfig, *replacement), request.model};
}

// Leads from the asset id a request records back to a card a draft can attach. If several image
// cards share the asset, the first in canvas order is taken.
std::optional<QUuid> EditorGeneration::canvasCardID(const QUuid& imageAssetID) const {
  for (const CanvasCard& card : m_editor.canvasState().cards()) {
    if (card.kind == CardKind::image && card.assetID == imageAssetID) return card.id;
  }
  return std::nullopt;
}

QString EditorGeneration::modelRetiredMessage(const QString& oldModel, const QString& newModel, bool isRegenerate) {
  if (isRegenerate) {
    return oldModel +
           QStringLiteral(" is no longer available — pick a current model to regenerate. This draft starts on ") +
           newModel + QStringLiteral(".");
  }
  return oldModel + QStringLiteral(" is no longer available — this refine uses ") + newModel +
         QStringLiteral(". Review the settings before generating.");
}

std::optional<PromptDraft> EditorGeneration::buildRefineDraft(const CanvasCard& card,
                                                              const SystemPromptsStore* systemPrompts,
                                                              bool handedOffFromRetry, const WorldPoint& at) {
  // The reverse of generationRequest: asset ids and texts are traced back to cards now on the
  // canvas, and what cannot be found is counted and reported instead of stopping the refine.
  if (!card.metadata.pendingRequest) return std::nullopt;
  const GenerationRequest& request = *card.metadata.pendingRequest;
  const RefineModelChoice choice = refineModelChoice(request, generationKindOfCard(card.kind));

  PromptDraft draft;
  // A new id is needed because submitDraft gives the draft's id to the card it makes, and the
  // source card still has its own.
  draft.id = QUuid::createUuid();
  draft.kind = card.kind;
  draft.worldPosition = at;
  bool placeholderTitle = false;
  // A label equal to a placeholder of any kind is not a title: "GENERATING_IMAGE.JPG" leaves the
  // title empty, and the new card then gets the placeholder of its own kind.
  for (const CardKind kind : kAllCardKinds) placeholderTitle = placeholderTitle || card.label == placeholderName(kind);
  draft.title = placeholderTitle ? QString() : card.label;
  draft.tagIDs = card.tagIDs;
  draft.prompt = request.prompt;
  draft.selectedModel = choice.model;
  draft.extraProperties = choice.properties;
  // Matched by the full text, as the request holds no id; if the stored prompt has been reworded
  // since, the draft opens with none selected.
  if (request.systemPrompt && systemPrompts) {
    for (const SystemPrompt& stored : systemPrompts->prompts()) {
      if (stored.prompt != *request.systemPrompt) continue;
      draft.selectedSystemPromptID = stored.id;
      break;
    }
  }
  // Counts inputs, not cards: with one of two reference images gone and the start frame gone too
  // it reaches 2, and the notice says "2 original inputs".
  int missing = 0;
  for (const QUuid& assetID : request.referenceImageAssetIDs) {
    if (const std::optional<QUuid> found = canvasCardID(assetID)) {
      draft.attachedCardIDs.append(*found);
    } else {
      ++missing;
    }
  }
  // Equal texts on two cards fill two attachments, never the same card twice.
  QSet<QUuid> taken;
  // A card matches only while its script is exactly the text that was sent; an edited script
  // counts as missing. Texts are attached after all images, since the request keeps the two in
  // separate lists.
  for (const QString& text : request.attachedTextContents) {
    std::optional<QUuid> match;
    for (const CanvasCard& candidate : m_editor.canvasState().cards()) {
      if (candidate.kind == CardKind::text && !taken.contains(candidate.id) && candidate.metadata.scriptText == text) {
        match = candidate.id;
        break;
      }
    }
    if (!match) {
      ++missing;
      continue;
    }
    taken.insert(*match);
    draft.attachedCardIDs.append(*match);
  }
  if (request.videoStartFrameAssetID) {
    draft.videoStartFrameCardID = canvasCardID(*request.videoStartFrameAssetID);
    if (!draft.videoStartFrameCardID) ++missing;
  }
  if (request.videoEndFrameAssetID) {
    draft.videoEndFrameCardID = canvasCardID(*request.videoEndFrameAssetID);
    if (!draft.videoEndFrameCardID) ++missing;
  }

  QStringList notices;
  if (choice.retiredModel) {
    notices.append(modelRetiredMessage(modelDisplayName(*choice.retiredModel), modelDisplayName(choice.model),
                                       handedOffFromRetry));
  }
  if (missing > 0) {
    notices.append(QString::number(missing) + QStringLiteral(" original ") +
                   (missing == 1 ? QStringLiteral("input") : QStringLiteral("inputs")) +
                   QStringLiteral(" no longer on the canvas — please re-attach before generating."));
  }
  // Both notices go out as one message, so neither replaces the other, and the pair stays up
  // longer.
  if (!notices.isEmpty()) {
    m_editor.showTransientMessage(notices.join(QLatin1Char(' ')), EditorState::TransientMessage::Kind::warning,
                                  notices.size() == 2 ? kTwoNoticeTime : kGenerationWarningTime);
  }
  return draft;
}

void EditorGeneration::openDraftAttaching(const QUuid& cardID, CardKind kind) {
  assertMainThread();
  const QSet<QUuid> selection = m_editor.canvasState().selectedCardIDs();
  // The whole selection is attached only when the card belongs to it and is not alone in it;
  // acting on a card outside the selection attaches just that card.
  const QList<QUuid> candidates = selection.contains(cardID) && selection.size() > 1
                                      ? QList<QUuid>(selection.cbegin(), selection.cend())
                                      : QList<QUuid>{cardID};
  const QSet<CardKind> accepted = acceptedInputKinds(kind);
  QList<QUuid> attachments;
  // Cards of a kind the new generation does not accept are skipped without a message, so the draft
  // may open with no attachments.
  for (const QUuid& id : candidates) {
    const CanvasCard* candidate = m_editor.canvasState().findCard(id);
    if (candidate && accepted.contains(candidate->kind)) attachments.append(id);
  }
  const CanvasCard* card = m_editor.canvasState().findCard(cardID);
  // The draft opens 320 to the right of the card's position: a card at (100, 50) gives (420, 50).
  // If the card is gone, the point is (320, 0).
  const WorldPoint at = card ? WorldPoint{card->worldPosition.x + 320, card->worldPosition.y} : WorldPoint{320, 0};
  PromptDraft draft = makePromptDraft(kind, at);
  draft.attachedCardIDs = attachments;
  openDraft(draft, std::nullopt);
}

}  // namespace vorn
