/*
 * Exercises the editor's prompt drafts: opening one for a card kind, dropping a kind from the
 * rail, picking reference cards or video frames into it, and moving it to another model. The
 * picking tests share one flow: a draft is opened, a picking is begun from it, the picks are
 * staged in the canvas state, and confirming writes them to the draft whose id the picking
 * carries. Generation and canvas state belong to the same editor, so a project has to be opened
 * first.
 */
#include "editor/EditorGeneration.h"
#include "editor/EditorGenerationFixture.h"
#include "model/ModelDisplayName.h"
#include "support/TestUuid.h"

namespace vorn::test {
namespace {

using Frame = InputSelectionMode::VideoFrameTarget;

class EditorDrafts : public EditorGenerationFixture {
 protected:
  EditorState& open() { return openGenerating(sampleProject()); }
  // Needs an open draft, since it dereferences without a check. Tests change a draft by copying
  // it, editing the copy and handing that to setActiveGenerationDraft.
  const PromptDraft& draft() const { return *editor->generation().activeGenerationDraft(); }
};

TEST_F(EditorDrafts, ANewDraftStartsOnTheKindsFirstModelWithItsDefaultsUnderTheViewCentre) {
  open();
  CanvasState& canvas = editor->canvasState();
  // The view's centre is (400, 300) on screen. Less the offset (100, 50) and divided by the held
  // zoom of 2, it becomes the world point (150, 125) expected below; a zoom of 4 would give (75,
  // 62.5).
  canvas.setCanvasScreenSize(QSizeF(800, 600));
  // A zoom beyond the largest is held to 2 before converting.
  canvas.setViewport(QPointF(100, 50), 4);
  const struct {
    CardKind kind;
    std::optional<QString> model;
    QMap<QString, GenerationPropertyValue> properties;
  } cases[] = {
      {CardKind::image,
       QStringLiteral("img-a"),
       {{QStringLiteral("style"), GenerationPropertyValue::string(QStringLiteral("photo"))},
        {QStringLiteral("steps"), GenerationPropertyValue::integer(20)}}},
      {CardKind::video, QStringLiteral("vid-a"), {}},
      {CardKind::audio, std::nullopt, {}},
      {CardKind::stickyNote, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toStoredText(c.kind).toStdString());
    editor->generation().openGenerationDraft(c.kind);
    ASSERT_TRUE(editor->generation().hasActiveGenerationDraft());
    EXPECT_EQ(draft().kind, c.kind);
    EXPECT_EQ(draft().worldPosition, (WorldPoint{150, 125}));
    EXPECT_EQ(draft().selectedModel, c.model);
    EXPECT_EQ(draft().extraProperties, c.properties);
    EXPECT_TRUE(draft().prompt.isEmpty());
    EXPECT_EQ(editor->generation().activeDraft(draft().id), draft());
    // The lookup goes by id, so an unknown id finds nothing even while a draft is open.
    EXPECT_EQ(editor->generation().activeDraft(QUuid::createUuid()), std::nullopt);
  }
  // Opening another draft replaced each one; closing leaves none and records nothing.
  editor->generation().closeGenerationDraft();
  EXPECT_FALSE(editor->generation().hasActiveGenerationDraft());
  EXPECT_FALSE(editor->historyStore().canUndo());
}

TEST_F(EditorDrafts, ARailDropMakesAStickyNoteAtOnceAndOpensADraftForTheOtherKinds) {
  open();
  // With no offset and a zoom of 1, a drop's screen point and its world point have the same
  // numbers.
  editor->canvasState().setViewport(QPointF(0, 0), 1);
  ASSERT_TRUE(editor->generation().completeRailDrop(CardKind::stickyNote, QPointF(300, 250)));
  EXPECT_FALSE(editor->generation().hasActiveGenerationDraft());
  // The sample project brings one card, so the note is the second and, being appended, the last.
  ASSERT_EQ(editor->canvasState().cards().size(), 2);
  const CanvasCard note = editor->canvasState().cards().last();
  EXPECT_EQ(note.kind, CardKind::stickyNote);
  EXPECT_EQ(note.label, QStringLiteral("Note"));
  EXPECT_EQ(note.worldPosition, (WorldPoint{300, 250}));
  EXPECT_EQ(note.worldSize, (WorldSize{306, 268}));
  EXPECT_EQ(note.metadata.scriptText, QString());
  EXPECT_FALSE(note.metadata.generationPhase);
  EXPECT_EQ(editor->canvasState().selectedCardIDs(), QSet<QUuid>{note.id});
  EXPECT_EQ(editor->canvasState().editingCardID(), note.id);
  // The whole drop counts as a single undo step; the selection and the editing state it also sets
  // add none.
  EXPECT_EQ(editor->historyStore().undoCount(), 1);

  // Unlike the note, this drop adds neither a card nor an undo step: the counts checked at the end
  // of the test are still 2 and 1.
  ASSERT_TRUE(editor->generation().completeRailDrop(CardKind::image, QPointF(40, 60)));
  EXPECT_EQ(draft().kind, CardKind::image);
  EXPECT_EQ(draft().worldPosition, (WorldPoint{40, 60}));

  // A read-only project makes no note.
  editor->generation().closeGenerationDraft();
  editor->setEditingMode(EditorState::EditingMode::readOnlyHeldBy(QStringLiteral("Other Mac")));
  EXPECT_FALSE(editor->generation().completeRailDrop(CardKind::stickyNote, QPointF(10, 10)));
  EXPECT_EQ(editor->canvasState().cards().size(), 2);
  EXPECT_EQ(editor->historyStore().undoCount(), 1);
}

TEST_F(EditorDrafts, PickingInputsTakesTheModelsCapacityAndClosingEndsOnlyItsOwnPicking) {
  open();
  editor->generation().openGenerationDraft(CardKind::image);
  PromptDraft edited = draft();
  edited.attachedCardIDs = {uuid(kCardID)};
  editor->generation().setActiveGenerationDraft(edited);
  // The card is selected beforehand so that the empty selection checked below is the work of
  // beginReferenceSelection.
  editor->canvasState().setSelectedCardIDs({uuid(kCardID)});
  // The picking starts from the draft handed in: its attached cards become the first picks, and
  // its id is kept so that confirming and closing can tell whose picking it is.
  editor->generation().beginReferenceSelection(edited);
  const std::optional<InputSelectionMode> picking = editor->canvasState().inputSelection();
  ASSERT_TRUE(picking);
  EXPECT_EQ(picking->acceptedInputKinds, (QSet<CardKind>{CardKind::image, CardKind::text}));
  EXPECT_EQ(picking->imageCapacity, 1);
  EXPECT_EQ(picking->picked, QList<QUuid>{uuid(kCardID)});
  EXPECT_EQ(picking->sourceDraftID, edited.id);
  EXPECT_TRUE(editor->canvasState().selectedCardIDs().isEmpty());
  editor->generation().closeGenerationDraft();
  EXPECT_FALSE(editor->canvasState().inputSelection());

  // Picking for another draft outlives closing this one.
  editor->generation().openGenerationDraft(CardKind::image);
  // A copy that differs only in its draft id, which decides whether closing a draft also ends the
  // picking.
  InputSelectionMode other = *picking;
  other.sourceDraftID = QUuid::createUuid();
  editor->canvasState().setInputSelection(other);
  editor->generation().closeGenerationDraft();
  EXPECT_EQ(editor->canvasState().inputSelection(), other);
  // Confirming picks for a draft that is gone only ends the picking.
  editor->generation().openGenerationDraft(CardKind::image);
  // The picking for the other draft is still in force after this one opened, so confirming has
  // picks to offer but no draft that matches them.
  const PromptDraft untouched = draft();
  editor->generation().confirmInputSelection();
  EXPECT_FALSE(editor->canvasState().inputSelection());
  EXPECT_EQ(draft(), untouched);
}

TEST_F(EditorDrafts, ConfirmingAReferencePickWritesThePicksInTheirOrder) {
  open();
  CanvasCard first = generatedCard(60, CardKind::image, QStringLiteral("img-a"));
  CanvasCard second = generatedCard(61, CardKind::text, QStringLiteral("img-a"));
  place(first);
  place(second);
  editor->generation().openGenerationDraft(CardKind::image);
  PromptDraft edited = draft();
  edited.attachedCardIDs = {first.id, uuid(kCardID)};
  editor->generation().setActiveGenerationDraft(edited);
  editor->generation().beginReferenceSelection(draft());
  EXPECT_EQ(editor->canvasState().inputSelection()->picked, edited.attachedCardIDs);
  // The staged order reaches the draft as it is, not the canvas's order.
  editor->canvasState().mutateInputSelection(
      [&](InputSelectionMode& mode) { mode.picked = {second.id, QUuid::createUuid(), first.id}; });
  // The staged list holds an id that belongs to no card. Equality with it below shows that
  // confirming neither drops unknown ids nor sorts.
  const QList<QUuid> staged = editor->canvasState().inputSelection()->picked;
  editor->generation().confirmInputSelection();
  EXPECT_EQ(draft().attachedCardIDs, staged);
  EXPECT_FALSE(editor->canvasState().inputSelection());

  // A fallback draft can start a pick; confirming it writes into no draft.
  PromptDraft stale = draft();
  stale.id = QUuid::createUuid();
  editor->generation().beginReferenceSelection(stale);
  EXPECT_EQ(editor->canvasState().inputSelection()->sourceDraftID, stale.id);
  // Emptied so that a wrong write into the open draft would show: its three attached ids would be
  // gone.
  editor->canvasState().mutateInputSelection([](InputSelectionMode& mode) { mode.picked.clear(); });
  editor->generation().confirmInputSelection();
  EXPECT_EQ(draft().attachedCardIDs, staged);
  EXPECT_FALSE(editor->canvasState().inputSelection());
}

TEST_F(EditorDrafts, FramePicksFillTheirSlotsAndAnEmptyPickClearsOne) {
  open();
  CanvasCard image = generatedCard(60, CardKind::image, QStringLiteral("img-a"));
  place(image);
  editor->generation().openGenerationDraft(CardKind::video);

  editor->generation().beginFrameSelection(Frame::startFrame, draft());
  EXPECT_EQ(editor->canvasState().inputSelection()->acceptedInputKinds,
            (QSet<CardKind>{CardKind::image, CardKind::video}));
  // The pick is only staged here, in the canvas state; the draft's slot is filled when
  // confirmInputSelection runs.
  editor->canvasState().mutateInputSelection(
      [&](InputSelectionMode& mode) { mode.togglePick(image.id, image, editor->canvasState().cards()); });
  editor->generation().confirmInputSelection();
  EXPECT_EQ(draft().videoStartFrameCardID, image.id);

  // The end frame takes images only.
  editor->generation().beginFrameSelection(Frame::endFrame, draft());
  // A copy, so picks toggled on it count for nothing until setInputSelection puts it back.
  InputSelectionMode end = *editor->canvasState().inputSelection();
  EXPECT_EQ(end.acceptedInputKinds, QSet<CardKind>{CardKind::image});
  // A refused pick answers false and takes up no room: the image toggled next is the one that
  // reaches the slot.
  EXPECT_FALSE(end.togglePick(uuid(kCardID), *cardOn(uuid(kCardID)), editor->canvasState().cards()));
  EXPECT_TRUE(end.togglePick(image.id, image, editor->canvasState().cards()));
  editor->canvasState().setInputSelection(end);
  editor->generation().confirmInputSelection();
  EXPECT_EQ(draft().videoEndFrameCardID, image.id);

  // Picking again starts from the slot's card; dropping it and confirming clears the slot.
  editor->generation().beginFrameSelection(Frame::endFrame, draft());
  EXPECT_EQ(editor->canvasState().inputSelection()->picked, QList<QUuid>{image.id});
  editor->canvasState().mutateInputSelection([](InputSelectionMode& mode) { mode.picked.clear(); });
  editor->generation().confirmInputSelection();
  EXPECT_EQ(draft().videoEndFrameCardID, std::nullopt);
  // The two slots are independent: clearing the end frame leaves the start frame as it was.
  EXPECT_EQ(draft().videoStartFrameCardID, image.id);
}

TEST_F(EditorDrafts, ACatalogThatRetiresTheModelRepinsTheDraftAndNamesTheOldModel) {
  open();
  editor->generation().openGenerationDraft(CardKind::image);
  PromptDraft edited = draft();
  // An id that the catalog does not hold plays the retired model.
  edited.selectedModel = QStringLiteral("img-gone-v2");
  edited.extraProperties = {{QStringLiteral("style"), GenerationPropertyValue::string(QStringLiteral("watercolor"))},
                            {QStringLiteral("steps"), GenerationPropertyValue::integer(31)}};
  editor->generation().setActiveGenerationDraft(edited);
  LogCapture log;
  editor->generation().startDraftModelSync(edited.id);
  EXPECT_EQ(draft().selectedModel, QStringLiteral("img-a"));
  // The option text the new model does not offer gives way to its default; the number is kept.
  EXPECT_EQ(draft().extraProperties.value(QStringLiteral("style")),
            GenerationPropertyValue::string(QStringLiteral("photo")));
  EXPECT_EQ(draft().extraProperties.value(QStringLiteral("steps")), GenerationPropertyValue::integer(31));
  EXPECT_EQ(toast(), fallbackModelDisplayName(QStringLiteral("img-gone-v2")) +
                         QStringLiteral(" is no longer available — this generation now uses IMG-A Model. Review the "
                                        "settings before generating."));
  EXPECT_TRUE(
      log.contains(QStringLiteral("Open draft re-pinned after catalog refresh — retired: img-gone-v2, using: img-a")));
  EXPECT_EQ(editor->transientMessage()->kind, EditorState::TransientMessage::Kind::warning);
  // The two steps bracket the end of the warning: it is still there after 5.9 seconds and gone by
  // 6.1.
  scheduler->advance(5900ms);
  EXPECT_TRUE(editor->transientMessage());
  scheduler->advance(200ms);
  EXPECT_FALSE(editor->transientMessage());

  // A draft without a model takes the first one quietly: nothing was retired.
  edited = draft();
  edited.selectedModel.reset();
  editor->generation().setActiveGenerationDraft(edited);
  // The earlier warning must have run out by now, or the check for no message would meet that one
  // instead of showing what this call does.
  editor->generation().resyncDraftModel(edited.id);
  EXPECT_EQ(draft().selectedModel, QStringLiteral("img-a"));
  EXPECT_FALSE(editor->transientMessage());
}

}  // namespace
}  // namespace vorn::test
