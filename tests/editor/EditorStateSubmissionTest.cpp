/*
 * Covers the way from an open draft to a card on the canvas. A draft is edited as a copy, written
 * back with setActiveGenerationDraft and handed to submitDraft, which checks it and then replaces
 * it with a generating card whose job the generation service polls. A refused draft stays open and
 * adds no card, and the reason shows up as a gate, as a message or not at all. Plan, job limit,
 * balance and network are supplied by callbacks that the tests swap to reach each refusal. The
 * last test takes the agent's route, which starts from a request without a draft.
 */
#include "editor/EditorGenerationFixture.h"
#include "support/TestUuid.h"

#include "editor/EditorGeneration.h"

namespace vorn::test {
namespace {

using Phase = CanvasCardMetadata::GenerationPhase;

class EditorSubmission : public EditorGenerationFixture {
 protected:
  EditorState& open() { return openGenerating(sampleProject()); }
  // Needs an open draft, as the result is dereferenced unchecked. Tests take a copy before
  // changing anything or submitting, since submitting closes the draft.
  const PromptDraft& draft() const { return *editor->generation().activeGenerationDraft(); }

  // Opens an image draft at (2000, 0) with a prompt.
  QUuid openImageDraft(const QString& prompt = QStringLiteral("a lighthouse at dusk")) {
    // With an empty screen the centre lies at (0, 0), so an offset of -2000 at zoom 1 puts world x
    // = (0 + 2000) / 1 = 2000 in the middle, where the draft opens. That keeps it clear of the
    // sample card.
    editor->canvasState().setCanvasScreenSize(QSizeF(0, 0));
    editor->canvasState().setViewport(QPointF(-2000, 0), 1);
    editor->generation().openGenerationDraft(CardKind::image);
    PromptDraft edited = draft();
    edited.prompt = prompt;
    editor->generation().setActiveGenerationDraft(edited);
    return edited.id;
  }

  void addGeneratingCards(int count) {
    for (int n = 0; n < count; ++n) {
      // Cards sit 600 apart (5000, 5600, 6200), so they do not overlap. They are placed already
      // generating, with no submission, which is what the job limit counts.
      CanvasCard card = generatedCard(70 + n, CardKind::image, QStringLiteral("img-a"), 5000 + 600 * n);
      card.metadata.generationPhase = Phase::generating(0.5);
      place(card);
    }
  }
  // An empty limit means no limit and an empty balance means unknown; neither blocks a submission.
  // The callbacks capture by value, so they stay valid after this returns.
  void setProviders(bool plan, std::optional<qint64> limit, std::optional<qint64> balance) {
    editor->generation().generationService().setAIPlanAccessProvider([plan] { return plan; });
    editor->generation().generationService().setConcurrentJobLimitProvider([limit] { return limit; });
    editor->generation().setCreditBalanceProvider([balance] { return balance; });
  }
};

TEST_F(EditorSubmission, TheGateTestsPlanThenConcurrencyThenCredits) {
  open();
  // The order shows in the cases that break several rules. The first has no plan, one job running
  // at a limit of 1, and a balance of 0 against 12, yet reports the plan. With a limit of 2 and
  // one job running, the job check passes and 12 against 10 fails on credits. A limit of 0 lets
  // three jobs run, and a balance equal to the estimate is enough.
  const struct {
    const char* name;
    bool plan;
    std::optional<qint64> limit;
    int generating;
    std::optional<qint64> balance;
    std::optional<qint64> estimate;
    std::optional<EditorGenerationGate> gate;
  } cases[] = {
      {"no plan, over the limit", false, 1, 1, 0, 12, EditorGenerationGate::planRequired()},
      {"limit 0", true, 0, 3, std::nullopt, std::nullopt, std::nullopt},
      {"no limit", true, std::nullopt, 3, std::nullopt, std::nullopt, std::nullopt},
      {"limit 2, two running", true, 2, 2, std::nullopt, std::nullopt, EditorGenerationGate::concurrencyReached(2)},
      {"limit 2, one running", true, 2, 1, 10, 12, EditorGenerationGate::insufficientCredits(12, 10)},
      {"balance unknown", true, std::nullopt, 0, std::nullopt, 12, std::nullopt},
      {"no estimate", true, std::nullopt, 0, 10, std::nullopt, std::nullopt},
      {"enough", true, std::nullopt, 0, 12, 12, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reduces the canvas to the sample card, so that generating cards from the previous case do
    // not count in this one. The card is copied into the list before the canvas's own cards are
    // replaced.
    QList<CanvasCard> cards{*cardOn(uuid(kCardID))};
    editor->canvasState().setCards(cards);
    addGeneratingCards(c.generating);
    setProviders(c.plan, c.limit, c.balance);
    EXPECT_EQ(editor->generation().generationGateReason(true, c.estimate), c.gate);
    // Passing false skips the gate in every one of these states, including those that fail all the
    // checks.
    EXPECT_EQ(editor->generation().generationGateReason(false, c.estimate), std::nullopt);
  }

  // A refused draft stays open; the editor holds the reason for the dialog and reports it once.
  editor->canvasState().setCards({*cardOn(uuid(kCardID))});
  setProviders(true, std::nullopt, 10);
  const QUuid id = openImageDraft();
  editor->generation().submitDraft(id, nullptr, 12);
  EXPECT_EQ(editor->generation().generationGate(), EditorGenerationGate::insufficientCredits(12, 10));
  EXPECT_EQ(events.value(QStringLiteral("generation_gate_blocked")),
            (QVariantMap{{QStringLiteral("reason"), QStringLiteral("insufficient_credits")},
                         {QStringLiteral("needed"), 12},
                         {QStringLiteral("available"), 10}}));
  EXPECT_EQ(editor->generation().activeDraft(id).has_value(), true);
  EXPECT_EQ(editor->canvasState().cards().size(), 1);
  // The refusal comes before an undo step is recorded, so undo does not offer a step that changed
  // nothing.
  EXPECT_FALSE(editor->historyStore().canUndo());
}

TEST_F(EditorSubmission, ABlankPromptOrAPickInProgressSubmitsNothing) {
  open();
  const QUuid blank = openImageDraft(QStringLiteral("  \n\t "));
  editor->generation().submitDraft(blank, nullptr, std::nullopt);
  EXPECT_TRUE(editor->generation().activeDraft(blank));
  // This prompt is fine; the reference selection that is still running is what holds the
  // submission back.
  const QUuid picking = openImageDraft();
  editor->generation().beginReferenceSelection(*editor->generation().activeDraft(picking));
  editor->generation().submitDraft(picking, nullptr, std::nullopt);
  EXPECT_TRUE(editor->generation().activeDraft(picking));
  EXPECT_EQ(editor->canvasState().cards().size(), 1);
  // Both refusals are silent: no message, no undo step and no card.
  EXPECT_FALSE(editor->transientMessage());
  EXPECT_FALSE(editor->historyStore().canUndo());
  // A selected system prompt makes an empty prompt submittable.
  PromptDraft withSystemPrompt = draft();
  withSystemPrompt.prompt.clear();
  withSystemPrompt.selectedSystemPromptID = QUuid::createUuid();
  EXPECT_TRUE(EditorGeneration::isDraftSubmittable(withSystemPrompt));
}

TEST_F(EditorSubmission, ASubmittedDraftBecomesAGeneratingCardWithItsIdAndUndoingItCancelsTheJob) {
  open();
  CanvasCard text = generatedCard(61, CardKind::text, QStringLiteral("txt"), -2000);
  text.metadata.scriptText = QStringLiteral("Keeper's log");
  place(text);
  CanvasCard reference = generatedCard(62, CardKind::image, QStringLiteral("img-a"), -3000);
  place(reference);
  const QUuid id = openImageDraft();
  PromptDraft edited = draft();
  edited.title = QStringLiteral("  Dusk  ");
  edited.tagIDs = {uuid(90)};
  // The attachments are sorted by kind: the text card gives its script, the image card its asset
  // id. The id 999 matches no card and is dropped without failing the submission.
  edited.attachedCardIDs = {text.id, uuid(999), reference.id};
  editor->generation().setActiveGenerationDraft(edited);

  editor->generation().submitDraft(id, nullptr, 5);
  EXPECT_FALSE(editor->generation().hasActiveGenerationDraft());
  // The card takes over the draft's id. The job is polled under the same id, which is how undo can
  // find and cancel it.
  const CanvasCard* card = cardOn(id);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->kind, CardKind::image);
  EXPECT_EQ(card->label, QStringLiteral("Dusk"));
  EXPECT_EQ(card->worldPosition, edited.worldPosition);
  EXPECT_EQ(card->worldSize, (WorldSize{400, 448}));
  EXPECT_EQ(card->tagIDs, edited.tagIDs);
  EXPECT_EQ(card->metadata.prompt, edited.prompt);
  EXPECT_EQ(card->metadata.estimatedGenerationCredits, 5);
  EXPECT_TRUE(card->metadata.generationSubmittedAt);
  ASSERT_TRUE(card->metadata.pendingRequest);
  const GenerationRequest& request = *card->metadata.pendingRequest;
  EXPECT_EQ(request.model, QStringLiteral("img-a"));
  EXPECT_EQ(request.attachedTextContents, QList<QString>{QStringLiteral("Keeper's log")});
  EXPECT_EQ(request.referenceImageAssetIDs, QList<QUuid>{reference.assetID});
  EXPECT_EQ(request.skillConfig, edited.extraProperties);
  EXPECT_TRUE(card->metadata.generationPhase && card->metadata.generationPhase->kind == Phase::Kind::generating);
  EXPECT_TRUE(editor->generation().generationService().pollers().contains(id));
  // Placing the two cards and editing the draft recorded nothing, so one undo takes back exactly
  // the submission.
  EXPECT_EQ(editor->historyStore().undoCount(), 1);

  editor->undo();
  EXPECT_FALSE(cardOn(id));
  EXPECT_FALSE(editor->generation().generationService().pollers().contains(id));
}

TEST_F(EditorSubmission, ARefineDraftsCardLandsBesideTheRefinedCard) {
  open();
  const CanvasCard source = generatedCard(63, CardKind::image, QStringLiteral("img-a"), 3000, 200);
  place(source);
  ASSERT_TRUE(editor->generation().openRefineDraft(source.id, nullptr, false));
  EXPECT_EQ(editor->generation().refineSourceCardID(), source.id);
  const QUuid id = draft().id;
  // Worked out before submitting, since the new card would itself occupy this spot afterwards.
  const WorldPoint beside = editor->nextFreePosition(source, EditorState::placeholderSize(CardKind::image));
  EXPECT_EQ(draft().worldPosition, beside);
  PromptDraft moved = draft();
  // Moving the draft far away shows that the position of a refined card is worked out from its
  // source on submission and not taken from the draft.
  moved.worldPosition = {-4000, -4000};
  editor->generation().setActiveGenerationDraft(moved);
  editor->generation().submitDraft(id, nullptr, std::nullopt);
  ASSERT_TRUE(cardOn(id));
  EXPECT_EQ(cardOn(id)->worldPosition, beside);
  EXPECT_EQ(editor->generation().refineSourceCardID(), std::nullopt);
}

TEST_F(EditorSubmission, WithoutAModelTheSameDraftOpensAgainWithAWarning) {
  open();
  const CanvasCard source = generatedCard(64, CardKind::audio, QStringLiteral("voice-gone"), 3000);
  place(source);
  ASSERT_TRUE(editor->generation().openRefineDraft(source.id, nullptr, false));
  PromptDraft edited = draft();
  // Cleared by hand, so that the submission meets a draft without a model whatever openRefineDraft
  // chose.
  edited.selectedModel.reset();
  editor->generation().setActiveGenerationDraft(edited);
  editor->generation().submitDraft(edited.id, nullptr, std::nullopt);
  EXPECT_EQ(toast(), EditorGeneration::kNoModelsMessage);
  EXPECT_EQ(editor->generation().activeGenerationDraft(), edited);
  // The link to the source card comes back with the draft, so a later submission is still treated
  // as a refinement.
  EXPECT_EQ(editor->generation().refineSourceCardID(), source.id);
  EXPECT_FALSE(cardOn(edited.id));
  // The step recorded before the draft closed restores the same project.
  const qsizetype cards = editor->canvasState().cards().size();
  // The undo step was taken before the missing model was noticed, so one step exists even though
  // no card was added.
  EXPECT_EQ(editor->historyStore().undoCount(), 1);
  editor->undo();
  EXPECT_EQ(editor->canvasState().cards().size(), cards);
}

TEST_F(EditorSubmission, ReadOnlyOfflineAndStickyNotes) {
  open();
  const QUuid id = openImageDraft();
  editor->setEditingMode(EditorState::EditingMode::readOnlyHeldBy(QStringLiteral("Other Mac")));
  editor->generation().submitDraft(id, nullptr, std::nullopt);
  EXPECT_TRUE(editor->generation().activeDraft(id));
  EXPECT_EQ(editor->canvasState().cards().size(), 1);
  // Editing is allowed again so that the next refusal can come from the network alone and not from
  // the mode.
  editor->setEditingMode(EditorState::EditingMode::editable());

  editor->generation().generationService().setNetworkAvailableProvider([] { return false; });
  // Offline and without a plan at once: the offline message appears and no gate is set, so the
  // network is checked before the plan.
  editor->generation().generationService().setAIPlanAccessProvider([] { return false; });
  editor->generation().submitDraft(id, nullptr, std::nullopt);
  EXPECT_EQ(toast(), EditorGeneration::kOfflineGenerationMessage);
  EXPECT_TRUE(editor->generation().activeDraft(id));
  EXPECT_EQ(editor->generation().generationGate(), std::nullopt);

  // A note needs neither the network nor a plan, and makes no job.
  editor->generation().openGenerationDraft(CardKind::stickyNote);
  PromptDraft note = draft();
  note.prompt = QStringLiteral("call the keeper");
  editor->generation().setActiveGenerationDraft(note);
  editor->generation().submitDraft(note.id, nullptr, std::nullopt);
  EXPECT_FALSE(editor->generation().hasActiveGenerationDraft());
  const CanvasCard made = editor->canvasState().cards().last();
  // Unlike a generated card, a note gets an id of its own, so it cannot be looked up by the
  // draft's id and is read as the last card instead.
  EXPECT_NE(made.id, note.id);
  EXPECT_EQ(made.kind, CardKind::stickyNote);
  EXPECT_EQ(made.label, QStringLiteral("Note"));
  EXPECT_EQ(made.worldSize, (WorldSize{306, 268}));
  EXPECT_EQ(made.metadata.prompt, note.prompt);
  EXPECT_FALSE(made.metadata.generationPhase);
  // The callbacks still report no network and no plan here, which is what makes the note's success
  // meaningful.
  EXPECT_TRUE(editor->generation().generationService().pollers().isEmpty());
}

TEST_F(EditorSubmission, AnAgentGenerationGoesAheadWithoutTheQuoteWhenItIsTooSlow) {
  open();
  GenerationRequest request;
  request.kind = GenerationRequest::Kind::video;
  request.model = QStringLiteral("vid-a");
  request.prompt = QStringLiteral("waves");
  // A balance of 0 would refuse any quote above it. The start succeeds because a missing estimate
  // is not compared with the balance.
  editor->generation().setCreditBalanceProvider([] { return std::optional<qint64>(0); });
  hangingQuotes = true;
  QCoro::Task<EditorGeneration::GenerationStart> starting =
      editor->generation().startGeneration(request, WorldPoint{-5000, 0}, 5000ms);
  // Lets the pending call get as far as waiting for its quote before the clock moves; the full
  // 5000 ms then run out and it goes on without one.
  QCoreApplication::processEvents();
  scheduler->advance(5000ms);
  const Awaited<EditorGeneration::GenerationStart> started = awaitTask(std::move(starting));
  ASSERT_TRUE(started.succeeded());
  ASSERT_TRUE(started.value->cardID);
  const CanvasCard* card = cardOn(*started.value->cardID);
  ASSERT_TRUE(card);
  // A request has no title, so the card gets a placeholder label made from its kind.
  EXPECT_EQ(card->label, QStringLiteral("GENERATING_VIDEO.MP4"));
  EXPECT_EQ(card->worldPosition, (WorldPoint{-5000, 0}));
  // The estimate stays empty and is not stored as 0, which would read as a free generation.
  EXPECT_EQ(card->metadata.estimatedGenerationCredits, std::nullopt);
  EXPECT_EQ(editor->historyStore().undoCount(), 1);

  // A quote that comes back is checked against the balance, and the agent is told why.
  hangingQuotes = false;
  backend.setEstimateCredits(12);
  editor->generation().setCreditBalanceProvider([] { return std::optional<qint64>(10); });
  const Awaited<EditorGeneration::GenerationStart> refused =
      awaitTask(editor->generation().startGeneration(request, std::nullopt, 5000ms));
  ASSERT_TRUE(refused.succeeded());
  EXPECT_EQ(refused.value->cardID, std::nullopt);
  EXPECT_EQ(refused.value->refusal, QStringLiteral("insufficient_credits: needs 12, has 10"));
  // The agent gets the reason in its return value. The gate that drives the dialog stays unset and
  // no event is sent, as the user did not ask for this generation.
  EXPECT_EQ(editor->generation().generationGate(), std::nullopt);
  EXPECT_FALSE(events.contains(QStringLiteral("generation_gate_blocked")));
}

}  // namespace
}  // namespace vorn::test
