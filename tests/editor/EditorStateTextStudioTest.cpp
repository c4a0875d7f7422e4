// Which text card Text Studio works on, and how the canvas button opens it.

#include "editor/EditorGeneration.h"
#include "editor/EditorGenerationFixture.h"
#include "generation/textstudio/TextStudioState.h"
#include "support/TestUuid.h"

#include <QPointer>

namespace vorn::test {
namespace {

using Phase = CanvasCardMetadata::GenerationPhase;

// Adds two text models to the generation fixture and builds the text cards that the tests place.
// The models are added during setup, before a test opens its project, so that they are on offer
// when a studio looks for one.
class EditorTextStudio : public EditorGenerationFixture {
 protected:
  void SetUp() override {
    EditorGenerationFixture::SetUp();
    models.append(descriptor(QStringLiteral("txt-default"), BackendModelKind::text));
    models.append(descriptor(QStringLiteral("txt-other"), BackendModelKind::text));
  }
  // The asset id is the card's number plus 500, so cards with different numbers never share one.
  // Cards are 400 wide; an x of 0 and one of 500 therefore leaves a gap of 100 between them.
  static CanvasCard textCard(int id, std::optional<Phase> phase = std::nullopt, double x = 0) {
    CanvasCard card;
    card.id = uuid(id);
    card.assetID = uuid(id + 500);
    card.kind = CardKind::text;
    card.label = QStringLiteral("Script");
    card.worldPosition = {x, 600};
    card.worldSize = {400, 300};
    card.metadata.scriptText = QStringLiteral("Once upon a time.");
    card.metadata.generationPhase = phase;
    return card;
  }
  // One such line is logged for each studio created, so the length of this list counts creations
  // and not calls.
  QStringList boundLines(const LogCapture& logs) const {
    return logs.messages().filter(QStringLiteral("Text editor bound — cardId: "));
  }
};

TEST_F(EditorTextStudio, BindingKeepsOneStudioPerCardAndLogsEachCreation) {
  openGenerating(sampleProject());
  place(textCard(60));
  place(textCard(61, Phase::complete(), 500));
  LogCapture logs;
  TextStudioState* first = editor->bindTextStudio(uuid(60));
  ASSERT_NE(first, nullptr);
  // Serves as a marker: a studio that has lost this text is a new one.
  first->setInstruction(QStringLiteral("warmer"));
  EXPECT_EQ(editor->bindTextStudio(uuid(60)), first);
  EXPECT_EQ(boundLines(logs),
            QStringList{QStringLiteral("Text editor bound — cardId: 00000000-0000-4000-8000-000000000060")});

  // A QPointer turns null when its object is destroyed, so it can still be asked after the next
  // bind, when the plain pointer may no longer be used.
  QPointer<TextStudioState> replaced(first);
  TextStudioState* other = editor->bindTextStudio(uuid(61));
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(replaced.isNull()) << "binding another card releases the old studio";
  TextStudioState* again = editor->bindTextStudio(uuid(60));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->instruction(), QString()) << "a card bound again starts afresh";
  // The three are card 60, card 61 and card 60 again. The repeated bind of card 60 near the start
  // added none.
  EXPECT_EQ(boundLines(logs).size(), 3);
  EXPECT_EQ(editor->textStudio(), again);

  // The stored studio answers for its card without looking the card up again.
  editor->canvasState().updateCardWithoutHistory(
      uuid(60), [](CanvasCard& card) { card.metadata.generationPhase = Phase::generating(0.1); });
  // A generating card would be refused a new studio, so getting the same pointer back shows that
  // the stored studio is matched by card id first.
  EXPECT_EQ(editor->bindTextStudio(uuid(60)), again);
}

TEST_F(EditorTextStudio, OnlyTextCardsThatAreNotGeneratingGetAStudio) {
  openGenerating(sampleProject());
  CanvasCard sticky = textCard(62);
  sticky.kind = CardKind::stickyNote;
  CanvasCard image = textCard(63);
  image.kind = CardKind::image;
  place(textCard(60, Phase::generating(0.3)));
  place(sticky);
  place(image);
  place(textCard(64, Phase::failed(QStringLiteral("no")), 500));
  struct Row {
    const char* name;
    QUuid cardID;
    bool bound;
  };
  const QList<Row> rows = {
      {"generating", uuid(60), false}, {"sticky note", uuid(62), false},      {"image", uuid(63), false},
      {"missing", uuid(99), false},    {"failed generation", uuid(64), true}, {"video", uuid(kCardID), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts with a studio in place, so a null afterwards means that the refusal cleared
    // it and not that there never was one.
    editor->bindTextStudio(uuid(64));
    ASSERT_NE(editor->textStudio(), nullptr);
    EXPECT_EQ(editor->bindTextStudio(row.cardID) != nullptr, row.bound);
    EXPECT_EQ(editor->textStudio() != nullptr, row.bound) << "a refused card also clears the stored studio";
  }
}

TEST_F(EditorTextStudio, AStudioStartsOnTheCardsRequestModelElseTheDefaultTextModel) {
  openGenerating(sampleProject());
  CanvasCard requested = textCard(60, Phase::complete());
  GenerationRequest request;
  request.kind = GenerationRequest::Kind::text;
  request.model = QStringLiteral("txt-other");
  // The request remains on a card whose generation is complete, and its model goes before the
  // default.
  requested.metadata.pendingRequest = request;
  place(requested);
  place(textCard(61, std::nullopt, 500));
  EXPECT_EQ(editor->bindTextStudio(uuid(60))->modelID(), QStringLiteral("txt-other"));
  EXPECT_EQ(editor->bindTextStudio(uuid(61))->modelID(), QStringLiteral("txt-default"));

  models.clear();
  refreshCatalog();
  // Binding card 60 first releases the studio of card 61. Without this step the next bind would
  // return that old studio, with the model it chose while the catalog still had one.
  editor->bindTextStudio(uuid(60));
  EXPECT_EQ(editor->bindTextStudio(uuid(61))->modelID(), std::nullopt) << "no text model offered";
}

TEST_F(EditorTextStudio, OpeningSelectsAQualifyingCardAloneAndAsksForTheReaderFocus) {
  openGenerating(sampleProject());
  CanvasCard sticky = textCard(62, std::nullopt, 1000);
  sticky.kind = CardKind::stickyNote;
  place(textCard(60));
  place(textCard(61, std::nullopt, 500));
  place(sticky);
  CanvasState& canvas = editor->canvasState();
  canvas.selectCard(uuid(60), false);
  canvas.selectCard(uuid(61), true);
  EXPECT_FALSE(editor->isInspectingTextStudioCard()) << "two text cards";

  // A sticky note does not qualify, so the call must leave both the selection of two cards and the
  // missing studio as they were.
  editor->openTextStudio(uuid(62));
  EXPECT_EQ(canvas.selectedCardIDs(), (QSet<QUuid>{uuid(60), uuid(61)}));
  EXPECT_EQ(editor->textStudio(), nullptr);

  editor->openTextStudio(uuid(61));
  EXPECT_EQ(canvas.selectedCardIDs(), QSet<QUuid>{uuid(61)});
  ASSERT_NE(editor->textStudio(), nullptr);
  EXPECT_EQ(editor->textStudio()->cardID(), uuid(61));
  EXPECT_TRUE(editor->textStudio()->wantsReaderFocus());
  EXPECT_TRUE(editor->isInspectingTextStudioCard());

  // Whether a studio card is being inspected follows from the selection alone, while the studio
  // itself stays bound to card 61 throughout.
  canvas.selectCard(uuid(62), false);
  EXPECT_FALSE(editor->isInspectingTextStudioCard()) << "a sticky note";
  canvas.clearSelection();
  EXPECT_FALSE(editor->isInspectingTextStudioCard()) << "nothing selected";
  EXPECT_EQ(editor->textStudio()->cardID(), uuid(61)) << "asking never changes the studio";
}

TEST_F(EditorTextStudio, RevisingFromTheTimelineOpensTheRefineDraftOnTheCanvas) {
  openGenerating(sampleProject());
  CanvasCard generated = generatedCard(60, CardKind::text, QStringLiteral("txt-default"));
  place(generated);
  editor->setActiveSection(EditorSection::editor);
  // The same call has two outcomes, and the active section decides: from the editor section it
  // moves to the canvas and opens a refine draft, while on the canvas it adds a card and opens
  // none.
  editor->reviseGeneratedCard(generated.id, true, nullptr);
  EXPECT_EQ(editor->activeSection(), EditorSection::canvas);
  ASSERT_TRUE(editor->generation().activeGenerationDraft());
  EXPECT_EQ(editor->generation().refineSourceCardID(), generated.id);
  const qsizetype cards = editor->canvasState().cards().size();

  // The first draft has to be closed, or the last check could not tell a draft left over from one
  // opened by the second call.
  editor->generation().closeGenerationDraft();
  editor->reviseGeneratedCard(generated.id, true, nullptr);
  EXPECT_EQ(editor->canvasState().cards().size(), cards + 1) << "on the canvas, Regenerate all makes a new card";
  EXPECT_FALSE(editor->generation().activeGenerationDraft());
}

}  // namespace
}  // namespace vorn::test
