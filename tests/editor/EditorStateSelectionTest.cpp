/*
 * Checks that the canvas, the timeline and the library share one selection, and that the features
 * reading it follow along. Each test starts from a sample project enlarged in SetUp, changes the
 * selection through canvas() or timeline(), and then reads the outcome from the editor, its
 * playback or its log. Taking the selection on one surface empties the other, so the order of the
 * calls within a test decides which surface holds it. The later tests cover edits and navigation:
 * key colour sampling, renaming, search reveal and the placing of new cards.
 */
#include "editor/EditorPlayback.h"
#include "editor/EditorState.h"
#include "editor/EditorStateFixture.h"
#include "support/TestUuid.h"

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

// A local project with two cards (video, text) and two clips on one track.
class EditorStateSelectionTest : public EditorStateFixture {
 protected:
  void SetUp() override {
    EditorStateFixture::SetUp();
    makeEditor(stubFor(sampleProject(), false));
    scheduler->settle();
    Project project = sampleProject();
    CanvasCard text = project.canvas.cards.first();
    // The text card is a copy, so it keeps the first card's size and label; just the id, kind and
    // position differ. The placement test below depends on that shared width.
    text.id = uuid(kCardID + 1);
    text.kind = CardKind::text;
    text.worldPosition = {500, 0};
    project.canvas.cards.append(text);
    Clip second = project.timeline.tracks.first().clips.first();
    second.id = uuid(kClipID + 1);
    second.startTime = 5;
    project.timeline.tracks.first().clips.append(second);
    // The crop goes onto the first clip after the second was copied from it. Adding it before the
    // copy would give both clips modifier 70 and break the crop test, which needs a clip without
    // it.
    Modifier crop;
    crop.id = uuid(70);
    crop.kindID = QStringLiteral("video.crop");
    project.timeline.tracks.first().clips.first().modifiers.append(crop);
    project.timeline.tracks.first().clips.first().mediaKind = CardKind::video;
    editor->applyRestoredProject(project);
    scheduler->settle();
  }

  CanvasState& canvas() { return editor->canvasState(); }
  TimelineState& timeline() { return editor->timelineState(); }
};

TEST_F(EditorStateSelectionTest, SelectingACardClearsTheTimeline) {
  timeline().setSelectedClipIDs({uuid(kClipID), uuid(kClipID + 1)});
  EXPECT_EQ(editor->activeSelectionSurface(), EditorState::SelectionSurface::timeline);
  LogCapture log;
  canvas().selectCard(uuid(kCardID), false);
  EXPECT_EQ(editor->activeSelectionSurface(), EditorState::SelectionSurface::canvas);
  EXPECT_TRUE(timeline().selectedClipIDs().isEmpty());
  EXPECT_FALSE(timeline().selectedTrackID());
  EXPECT_EQ(canvas().selectedCardIDs(), QSet<QUuid>{uuid(kCardID)}) << "the new selection survives";
  // The counts describe the state before clearing: two clips were selected, but no track or
  // transition, hence 2, false and false.
  EXPECT_TRUE(
      log.contains(QStringLiteral("Selection surface changed source=canvas cards=1 clearedTimelineClips=2 "
                                  "clearedTimelineTrack=false clearedTransition=false")));
}

TEST_F(EditorStateSelectionTest, SelectingOnlyATrackTakesTheSelectionFromTheCanvas) {
  canvas().selectCard(uuid(kCardID), false);
  // A track alone, with no clip selected, is enough for the timeline to count as holding the
  // selection.
  timeline().selectTrack(uuid(kTrackID));
  EXPECT_EQ(editor->activeSelectionSurface(), EditorState::SelectionSurface::timeline);
  EXPECT_TRUE(canvas().selectedCardIDs().isEmpty());
  EXPECT_EQ(timeline().selectedTrackID(), uuid(kTrackID));

  // Emptying the surface that does not hold the selection changes nothing.
  canvas().setSelectedCardIDs({});
  EXPECT_EQ(editor->activeSelectionSurface(), EditorState::SelectionSurface::timeline);
  LogCapture log;
  timeline().clearSelection();
  EXPECT_FALSE(editor->activeSelectionSurface());
  EXPECT_TRUE(log.contains(QStringLiteral("Selection surface cleared source=timeline")));
}

TEST_F(EditorStateSelectionTest, CropRequestStaysWhileItsClipIsSelected) {
  timeline().selectClip(uuid(kClipID), false);
  editor->requestCropRotateEdit(uuid(kClipID), uuid(70));
  ASSERT_TRUE(editor->cropRotateRequest());
  // Passing true adds to the selection, so both clips are now selected and the request survives.
  // The call with false further down replaces the selection, the cropped clip drops out, and the
  // request goes with it.
  timeline().selectClip(uuid(kClipID + 1), true);
  EXPECT_TRUE(editor->cropRotateRequest());
  timeline().selectClip(uuid(kClipID + 1), false);
  EXPECT_FALSE(editor->cropRotateRequest());

  // This clip is the selected one, so the refusal comes from the missing modifier and not from the
  // selection.
  editor->requestCropRotateEdit(uuid(kClipID + 1), uuid(70));
  EXPECT_FALSE(editor->cropRotateRequest()) << "a clip without that modifier opens nothing";
}

TEST_F(EditorStateSelectionTest, SelectingALibraryItemEmptiesBothSurfacesAndMovesTheMediaSolo) {
  canvas().selectCard(uuid(kCardID), false);
  // The candidate is derived from the current selection, here the card. Once a solo is set, later
  // selection changes move or end it without another solo call.
  editor->playback().soloProgramMedia(editor->playback().programMonitorMediaCandidate());
  ASSERT_TRUE(editor->playback().programSoloMedia());
  EXPECT_EQ(editor->playback().programSoloMedia()->kind, EditorPlayback::ProgramMonitorMedia::Kind::canvasCard);

  LibraryItem item;
  item.id = uuid(500);
  item.kind = LibraryItem::Kind::video;
  editor->setSelectedLibraryItem(item);
  EXPECT_TRUE(canvas().selectedCardIDs().isEmpty());
  EXPECT_TRUE(timeline().selectedClipIDs().isEmpty());
  ASSERT_TRUE(editor->playback().programSoloMedia());
  EXPECT_EQ(editor->playback().programSoloMedia()->kind, EditorPlayback::ProgramMonitorMedia::Kind::libraryItem);
  EXPECT_EQ(editor->playback().programSoloMedia()->id, uuid(500));

  // A text item is no solo candidate, and the canvas is then not consulted.
  item.id = uuid(501);
  item.kind = LibraryItem::Kind::text;
  editor->setSelectedLibraryItem(item);
  EXPECT_FALSE(editor->playback().programSoloMedia());
}

TEST_F(EditorStateSelectionTest, SoloClipFollowsASingleSelectedClip) {
  // A solo needs no selected clip to start. Selecting one other clip moves it there, while
  // selecting two leaves no single clip to follow and ends it.
  editor->playback().soloProgramClip(uuid(kClipID));
  timeline().setSelectedClipIDs({uuid(kClipID + 1)});
  EXPECT_EQ(editor->playback().programSoloClipID(), uuid(kClipID + 1));
  timeline().setSelectedClipIDs({uuid(kClipID), uuid(kClipID + 1)});
  EXPECT_FALSE(editor->playback().programSoloClipID());
}

TEST_F(EditorStateSelectionTest, InspectorTargetPrefersTheCanvas) {
  using Kind = EditorState::InspectorTarget::Kind;
  EXPECT_EQ(editor->inspectorTarget().kind, Kind::none);
  timeline().selectClip(uuid(kClipID), false);
  EXPECT_EQ(editor->inspectorTarget(), (EditorState::InspectorTarget{Kind::timelineClip, {uuid(kClipID)}}));
  timeline().selectClip(uuid(kClipID + 1), true);
  EXPECT_EQ(editor->inspectorTarget().kind, Kind::multipleClips);

  canvas().setSelectedCardIDs({uuid(kCardID), uuid(kCardID + 1)});
  const EditorState::InspectorTarget cards = editor->inspectorTarget();
  EXPECT_EQ(cards.kind, Kind::multipleCards);
  // The selection itself is an unordered set, but the target's ids are a list compared in order,
  // so they must come back in a stable order whatever the hashing does.
  EXPECT_EQ(cards.ids, (QList<QUuid>{uuid(kCardID), uuid(kCardID + 1)}));
  EXPECT_EQ(cards.cardKind, InspectorKind::generic);
}

TEST_F(EditorStateSelectionTest, ChromaKeyPickBypassesTheModifierAndTheSampleIsAnUndoableEdit) {
  timeline().selectClip(uuid(kClipID), false);
  // The picker is given the fixture's crop modifier, as the request goes by id and the kind is not
  // what this test is about.
  editor->beginChromaKeyEyedropper(uuid(70));
  ASSERT_TRUE(editor->chromaKeyEyedropperRequest());
  EXPECT_EQ(frames->bypass, uuid(70));
  // Counted after the picker has opened, so the difference of one at the end belongs to the sample
  // alone.
  const qsizetype steps = editor->historyStore().undoCount();
  editor->applyChromaKeySample(0.1, 0.9, 0.2, 1);
  EXPECT_FALSE(editor->chromaKeyEyedropperRequest());
  EXPECT_FALSE(frames->bypass);
  const std::optional<Clip> clip = editor->clip(uuid(kClipID));
  ASSERT_TRUE(clip);
  ASSERT_TRUE(clip->modifiers.first().parameters.value(QStringLiteral("keyColor")));
  EXPECT_EQ(editor->historyStore().undoCount(), steps + 1);
}

TEST_F(EditorStateSelectionTest, RenamesTrimAndIgnoreBlankNames) {
  // Spaces and a line break trim to an empty name, which is ignored, so the card keeps its old
  // label instead of losing it.
  editor->renameCard(uuid(kCardID), QStringLiteral(" \n "));
  EXPECT_EQ(canvas().cards().first().label, QStringLiteral("Card"));
  editor->renameClip(uuid(kClipID), QStringLiteral("  Opening  "));
  EXPECT_EQ(editor->clip(uuid(kClipID))->name, QStringLiteral("Opening"));
  const qsizetype steps = editor->historyStore().undoCount();
  editor->renameClip(uuid(kClipID), QStringLiteral("Opening"));
  EXPECT_EQ(editor->historyStore().undoCount(), steps) << "renaming to the current name is no edit";
}

TEST_F(EditorStateSelectionTest, RevealingASearchResultSelectsAndCentresItsCard) {
  editor->canvasSearch().setQuery(QStringLiteral("card"));
  editor->openCanvasSearch();
  EXPECT_TRUE(editor->canvasSearch().isPresented());
  EXPECT_FALSE(editor->canvasSearch().results().isEmpty());

  editor->revealCanvasSearchResult(uuid(kCardID + 1));
  EXPECT_FALSE(editor->canvasSearch().isPresented());
  EXPECT_EQ(canvas().selectedCardIDs(), QSet<QUuid>{uuid(kCardID + 1)});
  // The offset still has the value the project was opened with, because a centre cannot be worked
  // out before the screen size is known. The selection and the closing of the search do not wait
  // for it.
  EXPECT_EQ(canvas().viewportOffset(), QPointF(10, 20)) << "without a canvas size the viewport stays";

  canvas().setCanvasScreenSize(QSizeF(1000, 800));
  editor->openCanvasSearch();
  editor->revealCanvasSearchResult(uuid(kCardID + 1));
  // The offset is the screen centre minus the card's position times the zoom. For a 1000 by 800
  // canvas and a card at (500, 0) this is 500 - 500 * zoom across and 400 - 0 down.
  EXPECT_EQ(canvas().viewportOffset(), QPointF(500 - 500 * canvas().viewportZoom(), 400));

  const QPointF before = canvas().viewportOffset();
  editor->openCanvasSearch();
  // An id that matches no card still closes the search, but must leave viewport and selection
  // alone.
  editor->revealCanvasSearchResult(uuid(999));
  EXPECT_FALSE(editor->canvasSearch().isPresented());
  EXPECT_EQ(canvas().viewportOffset(), before);
  EXPECT_EQ(canvas().selectedCardIDs(), QSet<QUuid>{uuid(kCardID + 1)});
}

TEST_F(EditorStateSelectionTest, NextFreePositionStepsRightPastOccupiedSpots) {
  const CanvasCard source = canvas().cards().first();  // 400 wide at (0, 0); the text card sits at (500, 0)
  const WorldPoint spot = editor->nextFreePosition(source, EditorState::placeholderSize(CardKind::video));
  EXPECT_DOUBLE_EQ(spot.y, 0);
  // One step is the 400 width plus a gap of 48. The text card covers 300 to 700, so a card centred
  // on 448 (248 to 648) overlaps it, and one on 896 (696 to 1096) still does by 4. The third step,
  // 1344, is the first free one.
  EXPECT_DOUBLE_EQ(spot.x, 448 + 448 + 448);
}

}  // namespace
}  // namespace vorn::test
