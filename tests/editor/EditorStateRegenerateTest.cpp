/*
 * Exercises regenerating a card from the request stored in its metadata, and the drafts opened
 * when that is not possible or not wanted. A regeneration that can run adds a new card beside the
 * source; one that cannot returns nothing, shows a reason and leaves a refine draft open. The
 * later tests look at how such a draft finds its inputs on the canvas again and at what a new
 * draft takes from the selection. Each test opens the editor first, since the remaining steps go
 * through the shared editor pointer.
 */
#include "editor/EditorGeneration.h"
#include "editor/EditorGenerationFixture.h"
#include "model/ModelDisplayName.h"
#include "support/TestUuid.h"

namespace vorn::test {
namespace {

using Phase = CanvasCardMetadata::GenerationPhase;

class EditorRegenerate : public EditorGenerationFixture {
 protected:
  EditorState& open() { return openGenerating(sampleProject()); }
  // Dereferences the active draft unchecked, so call it while a draft is open; tests assert that
  // before the first use.
  const PromptDraft& draft() const { return *editor->generation().activeGenerationDraft(); }
  // The failure text is the same for each card, so differences in the expected toast and log come
  // from the failure code and not from the message. The card keeps the request that generatedCard
  // gave it.
  CanvasCard failed(int id, const QString& model, const QString& code) {
    CanvasCard card = generatedCard(id, CardKind::image, model);
    card.metadata.generationPhase = Phase::failed(QStringLiteral("Refused"));
    card.metadata.generationFailureCode = code;
    return card;
  }
};

TEST_F(EditorRegenerate, ACardWhoseModelIsOfferedIsGeneratedAgainBesideItself) {
  open();
  CanvasCard source = generatedCard(60, CardKind::image, QStringLiteral("img-a"));
  source.tagIDs = {uuid(91)};
  source.modifiers = {};
  place(source);
  // Asked before regenerating, because the new card will occupy this very place and a later call
  // could answer with another one.
  const WorldPoint beside = editor->nextFreePosition(source, source.worldSize);
  const std::optional<QUuid> made = editor->generation().regenerate(source.id, nullptr);
  ASSERT_TRUE(made);
  const CanvasCard* card = cardOn(*made);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->worldPosition, beside);
  EXPECT_EQ(card->worldSize, source.worldSize);
  EXPECT_EQ(card->label, source.label);
  EXPECT_EQ(card->tagIDs, source.tagIDs);
  EXPECT_EQ(card->metadata.pendingRequest, source.metadata.pendingRequest);
  EXPECT_EQ(card->metadata.estimatedGenerationCredits, 7);
  EXPECT_TRUE(card->metadata.generationPhase && card->metadata.generationPhase->kind == Phase::Kind::generating);
  // The copy gets its own asset ID, so its result cannot land in the source's asset; the source
  // card itself must stay equal in every compared field.
  EXPECT_NE(card->assetID, source.assetID);
  EXPECT_EQ(editor->canvasState().selectedCardIDs(), QSet<QUuid>{*made});
  EXPECT_EQ(*cardOn(source.id), source);
  // The total is one after both placing and regenerating, so the new card, its selection and its
  // pending request do not pile up as separate undo steps.
  EXPECT_EQ(editor->historyStore().undoCount(), 1);

  // Nothing while it is generating, while a draft is open, or for a card without a recipe.
  EXPECT_EQ(editor->generation().regenerate(*made, nullptr), std::nullopt);
  EXPECT_EQ(editor->generation().regenerate(uuid(kCardID), nullptr), std::nullopt);
  // Opened last because a draft blocks even the source card, which was accepted above. Opened
  // sooner, it would hide the reasons for the two other refusals.
  editor->generation().openGenerationDraft(CardKind::image);
  EXPECT_EQ(editor->generation().regenerate(source.id, nullptr), std::nullopt);
}

// A refused regeneration still changes the editor: no card is added, but a draft linked to the
// source opens and the canvas section becomes active. The logged flags tell the routes apart. An
// "invalid-input" code sets refusedInputs, "model unavailable" sets refusedBySubmit, and a model
// missing from the catalog sets neither.
TEST_F(EditorRegenerate, ARequestThatCannotRunUnchangedIsHandedOverToRefineWithItsReason) {
  open();
  const QString unavailable = QStringLiteral(" is no longer available — pick a current model to regenerate.");
  const struct {
    const char* name;
    CanvasCard card;
    QString toast;
    QString log;
    std::optional<QString> draftModel;
  } cases[] = {
      {"refused for its inputs", failed(60, QStringLiteral("img-a"), QStringLiteral("invalid-input")),
       QStringLiteral("The model couldn't use this prompt — adjust it and generate again. Your credits were refunded."),
       QStringLiteral("refusedBySubmit: false, refusedInputs: true"), QStringLiteral("img-a")},
      {"refused for its model", failed(61, QStringLiteral("img-a"), QStringLiteral("model unavailable")),
       QStringLiteral("IMG-A Model") + unavailable, QStringLiteral("refusedBySubmit: true, refusedInputs: false"),
       QStringLiteral("img-a")},
      // The refine draft names the replacement itself, in the regenerate wording.
      {"model left the catalog", generatedCard(62, CardKind::image, QStringLiteral("img-old")),
       EditorGeneration::modelRetiredMessage(fallbackModelDisplayName(QStringLiteral("img-old")),
                                             QStringLiteral("IMG-A Model"), true),
       QStringLiteral("refusedBySubmit: false, refusedInputs: false"), QStringLiteral("img-a")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An open draft makes regenerate return nothing on its own account, so the one left by the
    // previous pass has to go first.
    editor->generation().closeGenerationDraft();
    // Starts each pass away from the canvas; otherwise the section check at the end would pass
    // without any switch.
    editor->setActiveSection(EditorSection::editor);
    place(c.card);
    const qsizetype cards = editor->canvasState().cards().size();
    EXPECT_TRUE(editor->generation().regenerationRequiresRefine(c.card.id));
    LogCapture log;
    EXPECT_EQ(editor->generation().regenerate(c.card.id, nullptr), std::nullopt);
    EXPECT_EQ(editor->canvasState().cards().size(), cards);
    EXPECT_EQ(toast(), c.toast);
    bool logged = false;
    // Compares just the end of each line, so the text logged before the two flags may change
    // freely.
    for (const QString& line : log.messages()) logged = logged || line.endsWith(c.log);
    EXPECT_TRUE(logged);
    ASSERT_TRUE(editor->generation().hasActiveGenerationDraft());
    EXPECT_EQ(draft().selectedModel, c.draftModel);
    EXPECT_EQ(editor->generation().refineSourceCardID(), c.card.id);
    EXPECT_EQ(draft().worldPosition, editor->nextFreePosition(c.card, c.card.worldSize));
    EXPECT_EQ(editor->activeSection(), EditorSection::canvas);
  }
  // A refine asked for directly uses the refine wording.
  editor->generation().closeGenerationDraft();
  // Relies on card 62, placed by the last pass above. The final false selects the refine wording,
  // where the table's entry for the same card passes true.
  ASSERT_TRUE(editor->generation().openRefineDraft(uuid(62), nullptr, false));
  EXPECT_EQ(toast(), EditorGeneration::modelRetiredMessage(fallbackModelDisplayName(QStringLiteral("img-old")),
                                                           QStringLiteral("IMG-A Model"), false));
}

// The request holds prompt and text contents, not the IDs of their sources, so the draft must find
// these by equal text, while images are looked up by asset ID.
TEST_F(EditorRegenerate, ARefineDraftFindsTheInputsStillOnTheCanvasAndCountsTheOthers) {
  open();
  SystemPromptsStore prompts(dir.path(QStringLiteral("prompts.json")));
  SystemPrompt other;
  other.id = uuid(80);
  other.name = QStringLiteral("Bright");
  other.prompt = QStringLiteral("Shoot it bright.");
  SystemPrompt noir = other;
  // Two stored prompts differ in text, so selecting 81 and not 80 proves that the match is made on
  // the words.
  noir.id = uuid(81);
  noir.name = QStringLiteral("Noir");
  noir.prompt = QStringLiteral("Shoot it as film noir.");
  prompts.setPrompts({other, noir});
  const std::optional<SystemPrompt> stored = noir;
  CanvasCard first = generatedCard(63, CardKind::text, QStringLiteral("txt"), -2000);
  first.metadata.scriptText = QStringLiteral("same words");
  CanvasCard second = generatedCard(64, CardKind::text, QStringLiteral("txt"), -3000);
  second.metadata.scriptText = QStringLiteral("same words");
  CanvasCard reference = generatedCard(65, CardKind::image, QStringLiteral("img-a"), -4000);
  for (const CanvasCard& card : {first, second, reference}) place(card);

  CanvasCard source = generatedCard(66, CardKind::image, QStringLiteral("img-old"));
  // A label of this form does not become the draft's title, which is expected to be empty.
  source.label = QStringLiteral("GENERATING_IMAGE.JPG");
  GenerationRequest& request = *source.metadata.pendingRequest;
  request.systemPrompt = QStringLiteral("Shoot it as film noir.");
  // Each card can serve one entry: the two equal texts use up both text cards and "gone" finds
  // none. With the reference image found and the start frame below missing, three of five inputs
  // are attached and the toast counts two.
  request.attachedTextContents = {QStringLiteral("same words"), QStringLiteral("same words"), QStringLiteral("gone")};
  request.referenceImageAssetIDs = {reference.assetID};
  request.videoStartFrameAssetID = uuid(777);
  // "steps" is not set here, yet the draft is expected to hold 20 for it, because properties the
  // request leaves out are filled in for the new model.
  request.skillConfig = {{QStringLiteral("style"), GenerationPropertyValue::string(QStringLiteral("watercolor"))},
                         {QStringLiteral("seed"), GenerationPropertyValue::integer(5)}};
  place(source);

  const std::optional<PromptDraft> refine =
      editor->generation().buildRefineDraft(source, &prompts, false, WorldPoint{1, 2});
  ASSERT_TRUE(refine);
  EXPECT_EQ(refine->title, QString());
  EXPECT_EQ(refine->worldPosition, (WorldPoint{1, 2}));
  EXPECT_EQ(refine->selectedModel, QStringLiteral("img-a"));
  EXPECT_EQ(refine->selectedSystemPromptID, stored->id);
  // Equal texts fill two different cards; the reference image comes first.
  EXPECT_EQ(refine->attachedCardIDs, (QList<QUuid>{reference.id, first.id, second.id}));
  // A missing start frame leaves the field empty instead of keeping an ID that no card answers to.
  EXPECT_EQ(refine->videoStartFrameCardID, std::nullopt);
  // The option text the new model lacks is dropped (its default comes back); the undeclared number is carried.
  EXPECT_EQ(refine->extraProperties,
            (QMap<QString, GenerationPropertyValue>{
                {QStringLiteral("style"), GenerationPropertyValue::string(QStringLiteral("photo"))},
                {QStringLiteral("steps"), GenerationPropertyValue::integer(20)},
                {QStringLiteral("seed"), GenerationPropertyValue::integer(5)}}));
  // Both notices, for 8 seconds.
  EXPECT_EQ(toast(), EditorGeneration::modelRetiredMessage(fallbackModelDisplayName(QStringLiteral("img-old")),
                                                           QStringLiteral("IMG-A Model"), false) +
                         QStringLiteral(" 2 original inputs no longer on the canvas — please re-attach before "
                                        "generating."));
  // 7900 ms is still inside the 8 seconds; the next 200 ms bring the clock to 8100 and past the
  // end.
  scheduler->advance(7900ms);
  EXPECT_TRUE(editor->transientMessage());
  scheduler->advance(200ms);
  EXPECT_FALSE(editor->transientMessage());
}

TEST_F(EditorRegenerate, AttachingTakesTheSelectionTheCardBelongsToOrTheCardAlone) {
  open();
  const CanvasCard image = generatedCard(67, CardKind::image, QStringLiteral("img-a"), 100, 50);
  CanvasCard text = generatedCard(68, CardKind::text, QStringLiteral("txt"), 700);
  const CanvasCard video = generatedCard(69, CardKind::video, QStringLiteral("vid-a"), 1300);
  for (const CanvasCard& card : {image, text, video}) place(card);
  editor->canvasState().setSelectedCardIDs({image.id, text.id, video.id});
  editor->generation().openDraftAttaching(image.id, CardKind::image);
  ASSERT_TRUE(editor->generation().hasActiveGenerationDraft());
  // Compared as sets because the selection has no order. The size check that follows catches a
  // card attached twice, which the set would hide. The selected video card is left out of an image
  // draft.
  EXPECT_EQ(QSet<QUuid>(draft().attachedCardIDs.cbegin(), draft().attachedCardIDs.cend()),
            (QSet<QUuid>{image.id, text.id}));
  EXPECT_EQ(draft().attachedCardIDs.size(), 2);
  // The draft stays in the row of the card it was opened from: 50 is the value given to the image
  // card, and 420 lies 320 past its 100.
  EXPECT_EQ(draft().worldPosition, (WorldPoint{420, 50}));
  EXPECT_EQ(draft().selectedModel, QStringLiteral("img-a"));

  // The image card is now outside the selection, so the selection is ignored and the card is
  // attached alone.
  editor->canvasState().setSelectedCardIDs({text.id, video.id});
  editor->generation().openDraftAttaching(image.id, CardKind::video);
  EXPECT_EQ(draft().attachedCardIDs, QList<QUuid>{image.id});
  // The text card belongs to the selection, so both selected cards are considered, and a video
  // draft takes neither. The same text card was attached to the image draft above, so the draft's
  // kind decides.
  editor->generation().openDraftAttaching(text.id, CardKind::video);
  EXPECT_TRUE(draft().attachedCardIDs.isEmpty());
}

}  // namespace
}  // namespace vorn::test
