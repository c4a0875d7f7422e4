/*
 * Drives the rewrite panel of one text card: it runs the rewrite job, asks for price quotes and
 * carries out the panel's actions, with the phase kept in the studio state and the text in the
 * editor's canvas. Work that waits runs in a coroutine under a Run, which holds a cancellation
 * token and a serial number. After waiting for a job or a quote, the coroutine checks that the
 * controller exists and the run is still current before it writes to the studio. A finished
 * rewrite is only a proposal until keepProposal() applies it. Hiding the panel cancels all three
 * runs.
 */
#include "generation/views/textstudio/TextStudioController.h"

#include "backend/UserFacingErrorMessage.h"
#include "backend/VornError.h"
#include "editor/CanvasState.h"
#include "editor/EditorGeneration.h"
#include "editor/EditorState.h"
#include "generation/GenerationPropertyShape.h"
#include "generation/GenerationPropertyText.h"
#include "generation/catalog/ModelCatalogService.h"
#include "generation/service/GenerationService.h"
#include "generation/textstudio/TextStudioText.h"
#include "model/JsonCoding.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QStringList>

namespace vorn {
namespace {

using PhaseKind = TextStudioPhase::Kind;

// The job lives in the frame for as long as its run does.
QCoro::Task<TextRewriteJob::Result> runApplicationRewrite(GenerationRequest request,
                                                          std::optional<ModelDescriptor> descriptor,
                                                          GenerationService* service, CancellationToken cancel) {
  // The rewrite asks with the editor's generation client, so both sign in through the same session.
  TextRewriteJob::Dependencies dependencies = TextRewriteJob::Dependencies::live();
  // Without a service, or with one that has no client, the client from live() stays.
  if (service && service->authorizedClient()) dependencies.authorizedClient = service->authorizedClient();
  const TextRewriteJob job(std::move(dependencies));
  QCoro::Task<TextRewriteJob::Result> running = job.run(std::move(request), std::move(descriptor), service, cancel);
  co_return co_await running;
}

struct RunFailure {
  QString message;
  bool isKnownUncharged = false;
};

// Only failures known to have cost nothing are marked uncharged: a refused submission, a missing output, and a job
// that settled no credits. A time-out or any other error may have been charged.
RunFailure classifyRunFailure(const std::exception_ptr& error) {
  // Rethrowing is the way to recover the type behind the exception pointer. Anything that is not a
  // TextRewriteJob::Failure falls through to the general message at the end, which makes no
  // promise about the charge.
  try {
    std::rethrow_exception(error);
  } catch (const TextRewriteJob::Failure& failure) {
    switch (failure.kind()) {
      case TextRewriteJob::Failure::Kind::submit:
        return {failure.message(), true};
      case TextRewriteJob::Failure::Kind::job:
        // A missing settlement and one of 0 both count as uncharged; a settlement of 3 credits
        // does not.
        return {failure.message(), !failure.settledCredits() || *failure.settledCredits() == 0};
      case TextRewriteJob::Failure::Kind::noOutput:
        return {TextStudioController::kEmptyResultMessage, true};
      case TextRewriteJob::Failure::Kind::timedOut:
        return {TextStudioController::kTimedOutMessage, false};
    }
  } catch (...) {
  }
  return {userFacingMessage(error, ErrorMessageContext::generation), false};
}

}  // namespace

TextStudioController::TextStudioController(EditorState& editor, TextStudioState& studio, Dependencies dependencies,
                                           QObject* parent)
    : QObject(parent), m_editor(&editor), m_studio(&studio), m_dependencies(std::move(dependencies)) {
  assertMainThread();
  if (!m_dependencies.runRewrite) m_dependencies.runRewrite = &runApplicationRewrite;
  // These four signals cover what estimateKey() reads: the phase with its scope, the instruction,
  // the model and the inputs. A new part of the key needs its signal here, or a change of it would
  // ask for no quote.
  for (auto signal : {&TextStudioState::phaseChanged, &TextStudioState::instructionChanged,
                      &TextStudioState::modelIDChanged, &TextStudioState::inputsChanged}) {
    connect(&studio, signal, this, &TextStudioController::estimateKeyMayHaveChanged);
  }
  // A closing editor takes its generation service with it; nothing may still be waiting on it.
  connect(&editor, &EditorState::isClosedChanged, this, [this] {
    if (m_editor && m_editor->isClosed()) panelDidDisappear();
  });
}

TextStudioController::~TextStudioController() { panelDidDisappear(); }

// ---- Lifecycle ----------------------------------------------------------------------------------------------------

void TextStudioController::panelDidAppear() {
  assertMainThread();
  if (!m_editor || !m_studio) return;
  m_editor->canvasState().seedOriginalTextVersion(m_studio->cardID());
  refreshRegenerateEstimate();
  m_isShown = true;
  // Only changes from here on ask for a new estimate.
  m_lastEstimateKey = estimateKey();
}

void TextStudioController::panelDidDisappear() {
  assertMainThread();
  m_isShown = false;
  // Read before cancel(), which clears the active flag. The rewrite also counts as active while
  // credits are refreshed after a proposal, hence the second test below on the phase: a proposal
  // already shown survives the panel being hidden.
  const bool wasRunning = m_rewrite.isActive();
  cancel(m_rewrite);
  cancelEstimate();
  cancel(m_regenerateEstimate);
  // Nothing runs any more: a panel shown again must not say "Rewriting…" for a run that was dropped.
  if (wasRunning && m_studio && m_studio->phase().kind == PhaseKind::running)
    m_studio->setPhase(TextStudioPhase::reading());
}

// ---- Run bookkeeping --------------------------------------------------------------------------------------------

TextStudioController::Run& TextStudioController::begin(Run& run) {
  // The old run is cancelled before its token is replaced, because afterwards nothing here could
  // reach it. Serials come from one counter for all three runs, so a coroutine that wakes late
  // cannot mistake a newer run for its own.
  cancel(run);
  run.token = CancellationToken();
  run.serial = ++m_nextSerial;
  run.active = true;
  return run;
}

void TextStudioController::end(Run& run, std::uint64_t serial) {
  // A late coroutine must not end its successor: if run 7 finishes after run 8 began, the serials
  // differ and run 8 stays active.
  if (run.serial == serial) run.active = false;
}

void TextStudioController::cancel(Run& run) {
  if (run.active) run.token.cancel();
  run.active = false;
}

void TextStudioController::cancelEstimate() {
  if (m_estimateTimer) {
    if (m_editor) m_editor->scheduler().cancelTimer(*m_estimateTimer);
    m_estimateTimer.reset();
  }
  cancel(m_estimate);
}

bool TextStudioController::isCurrent(const Run& run, std::uint64_t serial) const {
  // True also means that m_studio and m_editor are set, so callers use both without testing them
  // again.
  return run.active && run.serial == serial && !run.token.isCancelled() && m_studio && m_editor;
}

bool TextStudioController::estimateStillWanted(std::uint64_t serial, const QString& fingerprint) const {
  // The serial ties a reply to its run; the fingerprint ties it to the request whose price is on
  // show.
  return isCurrent(m_estimate, serial) && m_studio->estimateFingerprint() == fingerprint;
}

std::optional<CanvasCard> TextStudioController::card() const {
  if (!m_editor || !m_studio) return std::nullopt;
  return m_editor->canvasState().card(m_studio->cardID());
}

QString TextStudioController::cardText() const {
  const std::optional<CanvasCard> found = card();
  return found ? found->metadata.scriptText.value_or(QString()) : QString();
}

// ---- Rewrite ------------------------------------------------------------------------------------------------------

void TextStudioController::startRewrite(const GenerationRequest& request, const TextStudioScope& scope,
                                        const QString& summary) {
  assertMainThread();
  if (!m_editor || !m_studio) return;
  // The run begins before the phase changes. When that change ends composing in a shown panel, the
  // estimate key becomes empty and refreshEstimate() drops a quote still pending.
  Run& run = begin(m_rewrite);
  // Copied out at once, as run is a reference to m_rewrite, which code answering the signals below
  // may cancel or start anew.
  const std::uint64_t serial = run.serial;
  const CancellationToken token = run.token;
  m_studio->setPhase(TextStudioPhase::running(scope));
  m_studio->reader().reveal(scope.range);
  std::optional<ModelDescriptor> descriptor;
  if (ModelCatalogService* catalog = m_editor->generation().generationService().modelCatalog())
    descriptor = catalog->descriptor(request.model);
  runRewrite(QPointer<TextStudioController>(this), serial, request, std::move(descriptor), scope, summary, token);
}

QCoro::Task<void> TextStudioController::runRewrite(QPointer<TextStudioController> self, std::uint64_t serial,
                                                   GenerationRequest request,
                                                   std::optional<ModelDescriptor> descriptor, TextStudioScope scope,
                                                   QString summary, CancellationToken cancel) {
  // The task starts running at the call, so this catches a run cancelled while startRewrite() was
  // changing the phase. Arguments are taken by value because the frame can outlive the caller's
  // references.
  if (!self || !self->isCurrent(self->m_rewrite, serial)) co_return;
  // A copy in the coroutine's own frame: the controller may be destroyed during the wait, and the
  // callable must outlast the task it made.
  const RewriteRunner runner = self->m_dependencies.runRewrite;
  GenerationService* service = &self->m_editor->generation().generationService();
  std::optional<TextRewriteJob::Result> result;
  std::exception_ptr error;
  try {
    QCoro::Task<TextRewriteJob::Result> running = runner(request, std::move(descriptor), service, cancel);
    result = co_await running;
  } catch (...) {
    error = std::current_exception();
  }
  // A cancelled run writes nothing: the phase stays where its canceller put it.
  if (!self || !self->isCurrent(self->m_rewrite, serial)) co_return;
  if (error) {
    const RunFailure failure = classifyRunFailure(error);
    self->end(self->m_rewrite, serial);
    self->failRun(scope, failure.message, failure.isKnownUncharged);
    co_return;
  }
  // Cleaning can leave nothing even though the job succeeded. That counts as a failure, with the
  // charge judged from the settled credits rather than assumed to be none.
  const QString cleaned = TextStudioText::cleanRewriteOutput(result->text, scope.text);
  if (cleaned.isEmpty()) {
    self->end(self->m_rewrite, serial);
    self->failRun(scope, kEmptyResultMessage, !result->settledCredits || *result->settledCredits == 0);
    co_return;
  }
  // The proposal is shown before the credit refresh, so a slow or failing refresh cannot hold it
  // back. The run stays active until the refresh ends.
  self->m_studio->setPhase(
      TextStudioPhase::proposing({scope, cleaned, request.model, summary, result->settledCredits}));
  // Held as a local so that the callable and what it captured live in this frame until its task is
  // done. The default one captures by value and does not refer to the controller.
  std::function<QCoro::Task<void>()> refresh = self->m_dependencies.refreshCredits;
  if (!refresh) {
    GenerationService::CreditRefresh given = service->creditBalance();
    refresh = [given] { return GenerationService::refreshCredits(given); };
  }
  // The balance is refreshed for what the proposal cost; its outcome does not touch the proposal.
  try {
    QCoro::Task<void> refreshing = refresh();
    co_await refreshing;
  } catch (...) {
  }
  // If a retry began during the refresh, the serial no longer matches and this does nothing.
  if (self) self->end(self->m_rewrite, serial);
}

void TextStudioController::failRun(const TextStudioScope& scope, const QString& message, bool isKnownUncharged) {
  if (m_studio) m_studio->setPhase(TextStudioPhase::failed({scope, message, isKnownUncharged}));
}

// ---- Estimates ----------------------------------------------------------------------------------------------------

QString TextStudioController::estimateKey() const {
  // Empty whenever nothing is being composed. Otherwise the parts are joined: model m1,
  // instruction " shorter " and a range of 10 characters at 4 give m1|shorter|4|10| and then the
  // inputs' fingerprint. Trimming keeps a space typed at the end from asking for a new quote.
  if (!m_studio || m_studio->phase().kind != PhaseKind::composing || !m_studio->phase().scope) return QString();
  const TextStudioRange& range = m_studio->phase().scope->range;
  return QStringList{m_studio->modelID().value_or(QString()), m_studio->instruction().trimmed(),
                     QString::number(range.location), QString::number(range.length), m_studio->inputs().fingerprint()}
      .join(u'|');
}

void TextStudioController::estimateKeyMayHaveChanged() {
  if (!m_isShown) return;
  const QString key = estimateKey();
  if (key == m_lastEstimateKey) return;
  // Stored before the refresh, so a signal raised during it meets an equal key and goes no
  // further. A key turned empty also passes through here, and refreshEstimate() then clears the
  // price.
  m_lastEstimateKey = key;
  refreshEstimate();
}

void TextStudioController::refreshEstimate() {
  assertMainThread();
  // First of all, so that no way out of this method leaves an older timer or fetch able to write a
  // price.
  cancelEstimate();
  if (!m_editor || !m_studio) return;
  const TextStudioPhase& phase = m_studio->phase();
  std::optional<GenerationEstimateSnapshot> snapshot;
  if (phase.kind == PhaseKind::composing && phase.scope && m_studio->canSubmit()) {
    if (const std::optional<GenerationRequest> request = m_studio->rewriteRequest(*phase.scope)) {
      try {
        snapshot = m_editor->generation().generationService().estimateSnapshot(
            *request, m_editor->estimateFileMetadata(*request));
      } catch (...) {
        // A request that cannot be priced shows no price.
      }
    }
  }
  if (!snapshot) {
    m_studio->setEstimate(TextStudioEstimate::idle());
    m_studio->setEstimateFingerprint(std::nullopt);
    return;
  }
  // Must be set before the timer fires: estimateStillWanted() compares it with the snapshot's and
  // drops the quote on a difference.
  m_studio->setEstimateFingerprint(snapshot->fingerprint);
  m_studio->setEstimate(TextStudioEstimate::loading(snapshot->fingerprint));
  // The run covers the pause as well as the fetch, so cancelling works the same in both.
  Run& run = begin(m_estimate);
  const std::uint64_t serial = run.serial;
  const CancellationToken token = run.token;
  QPointer<TextStudioController> self(this);
  // One quote per pause in typing: every change of the key restarts this wait.
  m_estimateTimer =
      m_editor->scheduler().startTimer(kEstimateDebounce, [self, serial, snapshot = *snapshot, token] {
        if (!self) return;
        self->m_estimateTimer.reset();
        runEstimate(self, serial, snapshot, token);
      });
}

QCoro::Task<void> TextStudioController::runEstimate(QPointer<TextStudioController> self, std::uint64_t serial,
                                                    GenerationEstimateSnapshot snapshot, CancellationToken) {
  // The token parameter is not used: a fetch once sent runs to its end here. A stale one is
  // recognised by serial and fingerprint, and its reply is dropped.
  if (!self || !self->estimateStillWanted(serial, snapshot.fingerprint)) co_return;
  GenerationService* service = &self->m_editor->generation().generationService();
  std::optional<JobEstimateResponse> reply;
  std::exception_ptr error;
  try {
    QCoro::Task<JobEstimateResponse> fetching = service->fetchEstimate(snapshot.body);
    reply = co_await fetching;
  } catch (...) {
    error = std::current_exception();
  }
  // A reply for a request that is no longer being composed is dropped.
  if (!self || !self->estimateStillWanted(serial, snapshot.fingerprint)) co_return;
  self->end(self->m_estimate, serial);
  if (reply) {
    self->m_studio->setEstimate(TextStudioEstimate::quoted(snapshot.fingerprint, reply->credits));
    co_return;
  }
  qCInfo(logGeneration).noquote() << QStringLiteral("Text rewrite estimate unavailable — %1").arg(describeError(error));
  self->m_studio->setEstimate(TextStudioEstimate::unavailable(snapshot.fingerprint));
}

void TextStudioController::refreshRegenerateEstimate() {
  assertMainThread();
  // A price once known is kept, so showing the panel again then sends nothing.
  if (!m_studio || m_studio->regenerateCredits()) return;
  const std::optional<CanvasCard> found = card();
  if (!found || !found->metadata.pendingRequest || found->metadata.pendingRequest->kind != GenerationRequest::Kind::text)
    return;
  Run& run = begin(m_regenerateEstimate);
  runRegenerateEstimate(QPointer<TextStudioController>(this), run.serial, *found->metadata.pendingRequest, run.token);
}

QCoro::Task<void> TextStudioController::runRegenerateEstimate(QPointer<TextStudioController> self,
                                                              std::uint64_t serial, GenerationRequest request,
                                                              CancellationToken) {
  if (!self || !self->isCurrent(self->m_regenerateEstimate, serial)) co_return;
  GenerationService* service = &self->m_editor->generation().generationService();
  std::optional<JobEstimateResponse> reply;
  try {
    // Built inside the try so that a request that cannot be priced ends as quietly as a failed
    // fetch.
    const GenerationEstimateSnapshot snapshot = service->estimateSnapshot(request, {});
    QCoro::Task<JobEstimateResponse> fetching = service->fetchEstimate(snapshot.body);
    reply = co_await fetching;
  } catch (...) {
    // The regenerate price is a nicety: without it the menu shows none.
  }
  if (!self || !self->isCurrent(self->m_regenerateEstimate, serial)) co_return;
  self->end(self->m_regenerateEstimate, serial);
  if (reply) self->m_studio->setRegenerateCredits(reply->credits);
}

// ---- Actions ------------------------------------------------------------------------------------------------------

void TextStudioController::beginRewrite() {
  assertMainThread();
  if (!m_studio) return;
  const std::optional<TextStudioSelection>& selection = m_studio->selection();
  // An empty selection, or a range that cannot be cut from the card's current text, leaves inputs
  // and phase untouched.
  if (selection && selection->range.length != 0) {
    if (const std::optional<TextStudioScope> scope = TextStudioScope::cut(selection->range, cardText())) {
      m_studio->setInputs(inheritedRewriteInputs());
      m_studio->setPhase(TextStudioPhase::composing(*scope));
    }
  }
  // A phase change in a shown panel may already have asked for a quote. Asking again drops that
  // wait and starts a new one, so a single quote goes out.
  refreshEstimate();
}

void TextStudioController::submitRewrite(const TextStudioScope& scope) {
  assertMainThread();
  if (!m_studio || !m_studio->canSubmit()) return;
  if (const std::optional<GenerationRequest> request = m_studio->rewriteRequest(scope))
    startRewrite(*request, scope, m_studio->rewriteSummary());
}

void TextStudioController::cancelComposing() {
  if (m_studio) m_studio->cancelComposing();
}

void TextStudioController::keepProposal() {
  assertMainThread();
  if (!m_editor || !m_studio || m_studio->phase().kind != PhaseKind::proposing) return;
  // A copy, because setPhase() below replaces the phase that holds the proposal.
  const TextStudioProposal proposal = *m_studio->phase().proposal;
  // The passage's own text goes along: an edit made during the run that kept the length must not be spliced over.
  const bool applied = m_editor->canvasState().applyTextRewrite(
      m_studio->cardID(), {proposal.scope.range.location, proposal.scope.range.length}, proposal.scope.text,
      proposal.replacement, proposal.summary, proposal.modelID, proposal.settledCredits);
  m_studio->setPhase(TextStudioPhase::reading());
  m_studio->resetComposition();
  if (applied) {
    // The range uses the new length: 5 characters at 10 replaced by 8 reveal 8 characters from 10.
    m_studio->reader().reveal({proposal.scope.range.location, proposal.replacement.size()});
  } else if (proposal.replacement != proposal.scope.text) {
    // A replacement equal to the passage changes nothing and needs no word.
    m_editor->showTransientMessage(kNotAppliedMessage, EditorState::TransientMessage::Kind::warning,
                                   kNotAppliedToastTime);
  }
}

void TextStudioController::dismissResult() {
  if (!m_studio) return;
  const PhaseKind kind = m_studio->phase().kind;
  if (kind == PhaseKind::proposing || kind == PhaseKind::failed) m_studio->setPhase(TextStudioPhase::reading());
}

void TextStudioController::retryRewrite() {
  assertMainThread();
  if (!m_studio) return;
  const TextStudioPhase phase = m_studio->phase();
  // Locals of their own, because startRewrite() takes references and replaces the phase these
  // values came from.
  TextStudioScope scope;
  QString summary;
  if (phase.kind == PhaseKind::failed) {
    // A failure keeps no summary, so it is made from the current composition; a proposal brings
    // its own. The request is rebuilt from the studio's present settings in both cases.
    scope = phase.failure->scope;
    summary = m_studio->rewriteSummary();
  } else if (phase.kind == PhaseKind::proposing) {
    scope = phase.proposal->scope;
    summary = phase.proposal->summary;
  } else {
    return;
  }
  if (const std::optional<GenerationRequest> request = m_studio->rewriteRequest(scope))
    startRewrite(*request, scope, summary);
}

void TextStudioController::restoreVersion(const TextCardVersion& version) {
  if (m_editor && m_studio) m_editor->canvasState().restoreTextVersion(m_studio->cardID(), version.id);
}

void TextStudioController::reviseCard(bool regenerate) {
  if (m_editor && m_studio) m_editor->reviseGeneratedCard(m_studio->cardID(), regenerate, nullptr);
}

void TextStudioController::escape() {
  assertMainThread();
  if (!m_studio) return;
  // Each press takes one step back and returns, so leaving the text editor needs another press
  // once a rewrite or its result is gone.
  switch (m_studio->phase().kind) {
    case PhaseKind::running:
      // Cancelled before the phase changes, so a result arriving later fails isCurrent() and
      // cannot replace the reading phase.
      cancel(m_rewrite);
      m_studio->setPhase(TextStudioPhase::reading());
      return;
    case PhaseKind::proposing:
    case PhaseKind::failed:
      dismissResult();
      return;
    case PhaseKind::composing:
      cancelComposing();
      return;
    case PhaseKind::reading:
      m_studio->setEditing(false);
      return;
  }
}

// ---- Candidates ---------------------------------------------------------------------------------------------------

QList<TextStudioReferenceCandidate> TextStudioController::referenceCandidates() const {
  QList<TextStudioReferenceCandidate> candidates;
  if (!m_editor) return candidates;
  for (const CanvasCard& card : m_editor->canvasState().cards()) {
    if (std::optional<TextStudioReferenceCandidate> candidate = referenceCandidate(card))
      candidates.append(std::move(*candidate));
  }
  return candidates;
}

std::optional<TextStudioReferenceCandidate> TextStudioController::referenceCandidate(const CanvasCard& card) const {
  if (!m_editor || !m_studio || card.id == m_studio->cardID()) return std::nullopt;
  // Video, audio and music are never offered, and the text kinds only with text in them. Every
  // other kind goes on to the asset test below, so a new card kind counts as a picture unless it
  // gets a case here.
  switch (card.kind) {
    case CardKind::video:
    case CardKind::audio:
    case CardKind::music:
      return std::nullopt;
    case CardKind::text:
    case CardKind::stickyNote: {
      const QString text = card.metadata.scriptText.value_or(QString());
      if (text.isEmpty()) return std::nullopt;
      return TextStudioReferenceCandidate{QStringLiteral("text:") + uuidText(card.id), card.label,
                                          TextStudioRewriteInputs::Reference::text(text, card.label, false)};
    }
    default:
      break;
  }
  if (!m_editor->assetURL(card.assetID)) return std::nullopt;
  // The id is made from the asset, so two cards that show the same picture give the same id with
  // their own labels.
  return TextStudioReferenceCandidate{TextStudioRewriteInputs::Reference::imageID(card.assetID), card.label,
                                      TextStudioRewriteInputs::Reference::image(card.assetID, card.label, false)};
}

QList<TextStudioPropertyCandidate> TextStudioController::propertyCandidates() const {
  QList<TextStudioPropertyCandidate> candidates;
  if (!m_editor || !m_studio || !m_studio->modelID()) return candidates;
  ModelCatalogService* catalog = m_editor->generation().generationService().modelCatalog();
  if (!catalog) return candidates;
  const std::optional<ModelDescriptor> descriptor = catalog->descriptor(*m_studio->modelID());
  if (!descriptor) return candidates;
  for (const CanonicalField& field : descriptor->fields) {
    if (std::optional<TextStudioPropertyCandidate> candidate = propertyCandidate(field))
      candidates.append(std::move(*candidate));
  }
  return candidates;
}

std::optional<TextStudioPropertyCandidate> TextStudioController::propertyCandidate(const CanonicalField& field) {
  // The prompt is what the rewrite itself sends.
  if (field.key == QStringLiteral("prompt")) return std::nullopt;
  const GenerationPropertyShape shape = GenerationPropertyShape::of(field);
  // Stays empty for a shape that none of the branches matches, which means free input. Numbers are
  // turned into text, since options are strings.
  QList<QString> options;
  if (const auto* fixed = shape.as<GenerationPropertyShape::Fixed>()) {
    options = {fixed->option};
  } else if (const auto* listed = shape.as<GenerationPropertyShape::Options>()) {
    options = listed->options;
  } else if (const auto* ratios = shape.as<GenerationPropertyShape::Ratios>()) {
    for (const GenerationRatioOption& ratio : ratios->ratios) options.append(ratio.raw);
  } else if (const auto* numbers = shape.as<GenerationPropertyShape::DiscreteNumbers>()) {
    for (double number : numbers->numbers) options.append(GenerationPropertyText::numberText(number, field));
  }
  TextStudioPropertyCandidate candidate;
  candidate.key = field.key;
  candidate.label = field.label.isEmpty() ? canonicalFieldDisplayLabel(field.key) : field.label;
  candidate.iconSymbol = canonicalFieldIconSymbol(field);
  // Reads options, so it must come before the move in the next line.
  candidate.defaultValue = propertyCandidateDefault(field, options);
  candidate.options = std::move(options);
  return candidate;
}

GenerationPropertyValue TextStudioController::propertyCandidateDefault(const CanonicalField& field,
                                                                       const QList<QString>& options) {
  // In order: the field's own default, the first option as a string, then a plain value by type. A
  // number field with no options and a minimum of 2 starts at 2, without a minimum at 0.
  if (field.defaultValue) return *field.defaultValue;
  if (!options.isEmpty()) return GenerationPropertyValue::string(options.first());
  switch (field.type) {
    case CanonicalFieldType::number:
      return GenerationPropertyValue::number(field.min.value_or(0));
    case CanonicalFieldType::boolean:
      return GenerationPropertyValue::boolean(false);
    case CanonicalFieldType::text:
    case CanonicalFieldType::enum_:
      break;
  }
  return GenerationPropertyValue::string(QString());
}

TextStudioRewriteInputs TextStudioController::inheritedRewriteInputs() const {
  const std::optional<CanvasCard> found = card();
  return TextStudioRewriteInputs::inheriting(found ? found->metadata.pendingRequest : std::nullopt,
                                             [this](const QUuid& assetID) { return referenceImageLabel(assetID); });
}

QString TextStudioController::referenceImageLabel(const QUuid& assetID) const {
  if (m_editor) {
    // The project's asset name wins. A card's label serves only when the project has no such
    // asset, and then the first matching card in the canvas list decides.
    if (const Asset* asset = m_editor->fullProject().asset(assetID)) return asset->name;
    for (const CanvasCard& card : m_editor->canvasState().cards()) {
      if (card.assetID == assetID) return card.label;
    }
  }
  return QStringLiteral("Reference image");
}

}  // namespace vorn
