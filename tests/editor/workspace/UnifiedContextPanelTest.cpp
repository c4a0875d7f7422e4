/*
 * Checks the context panel that wraps an inspector pane for one card: which tab it opens on, how
 * it renames the card, and what closing it commits and clears. Each test opens a project with an
 * added region board, builds a panel over the first card and reads the results from the canvas,
 * timeline and history states. The history count shows whether an action recorded a step.
 */
#include "WorkspaceFixture.h"

#include "editor/CanvasState.h"
#include "editor/TimelineState.h"
#include "editor/workspace/EditorUnifiedContextPanel.h"
#include "inspector/sections/InspectorHeaderView.h"
#include "storage/HistoryStore.h"
#include "support/TestUuid.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::uuid;

class UnifiedContextPanelTest : public test::WorkspaceFixture {
 protected:
  // Given to uuid(), so a test can name the board without looking it up.
  static constexpr int kBoardID = 80;

  Project panelProject() const {
    Project project = threeTrackProject();
    CanvasRegionBoard board;
    board.id = uuid(kBoardID);
    board.title = QStringLiteral("Board");
    board.worldSize = {800, 600};
    project.canvas.regionBoards.append(board);
    return project;
  }

  // Reads the list anew at each call, so a check after a rename sees the card as it is then. Do
  // not keep the reference across an edit, which may move the cards in memory.
  const CanvasCard& firstCard(EditorState& state) const { return state.canvasState().cards().first(); }
};

TEST_F(UnifiedContextPanelTest, TheInitialTabSeedsThePaneWithoutAHeaderOfItsOwn) {
  EditorState& state = openWorkspaceEditor(panelProject());
  state.canvasState().setSelectedCardIDs({firstCard(state).id});
  // A tab asked for is both selected and kept as the pending first choice. With nullopt, as
  // further down, the pane starts on the primary tab with nothing pending. The panel draws the
  // header, so the pane must not add a second one.
  EditorUnifiedContextPanel generation(state, firstCard(state), InspectorSelectionTab::generation);
  EXPECT_EQ(generation.objectName(), QStringLiteral("editor.panel.unifiedContext"));
  EXPECT_EQ(generation.pane()->selectionTabState().selection, InspectorSelectionTab::generation);
  EXPECT_EQ(generation.pane()->selectionTabState().pendingInitialSelection, InspectorSelectionTab::generation);
  EXPECT_EQ(generation.pane()->headerBlock(), nullptr);
  EXPECT_GE(generation.header()->minimumHeight(), 46);

  EditorUnifiedContextPanel primary(state, firstCard(state), std::nullopt);
  EXPECT_EQ(primary.pane()->selectionTabState().selection, InspectorSelectionTab::primary);
  EXPECT_FALSE(primary.pane()->selectionTabState().pendingInitialSelection.has_value());
}

TEST_F(UnifiedContextPanelTest, RenamingTrimsAndAnUnchangedNameRecordsNoStep) {
  EditorState& state = openWorkspaceEditor(panelProject());
  EditorUnifiedContextPanel panel(state, firstCard(state), std::nullopt);
  const qsizetype before = state.historyStore().undoCount();
  panel.rename(QStringLiteral("  Harbour  "));
  EXPECT_EQ(firstCard(state).label, QStringLiteral("Harbour"));
  EXPECT_EQ(state.historyStore().undoCount(), before + 1);
  // Trimmed, this equals the name already stored. The next one trims to nothing and must not blank
  // the label. Neither may add an undo step, so the count stays at one above the start.
  panel.rename(QStringLiteral("Harbour "));
  panel.rename(QStringLiteral("   "));
  EXPECT_EQ(firstCard(state).label, QStringLiteral("Harbour"));
  EXPECT_EQ(state.historyStore().undoCount(), before + 1);
}

TEST_F(UnifiedContextPanelTest, ClosingCommitsAnEditedBoardTitleAndClosesTheTransition) {
  EditorState& state = openWorkspaceEditor(panelProject());
  CanvasState& canvas = state.canvasState();
  canvas.setSelectedCardIDs({firstCard(state).id});
  // The new title exists just as a draft here. Closing the panel has to commit it before the
  // selection is cleared, or the typing would be lost.
  ASSERT_TRUE(canvas.beginRegionBoardTitleEdit(uuid(kBoardID)));
  canvas.setEditingRegionBoardTitleDraft(QStringLiteral("Harbour shots"));
  state.timelineState().setEditingTransition(
      TimelineTransitionEditSelection{videoTrack(), firstClip(), uuid(kSecondClipID), 4});

  EditorUnifiedContextPanel panel(state, firstCard(state), std::nullopt);
  // One close has to empty the canvas selections, the selected clips and the transition being
  // edited. If one of them stayed, the inspector target could not come out as none.
  panel.close();
  EXPECT_TRUE(canvas.selectedCardIDs().isEmpty());
  EXPECT_FALSE(canvas.selectedRegionBoardID().has_value());
  EXPECT_FALSE(canvas.selectedPlanningArrowID().has_value());
  EXPECT_EQ(canvas.regionBoards().first().title, QStringLiteral("Harbour shots"));
  EXPECT_TRUE(state.timelineState().selectedClipIDs().isEmpty());
  EXPECT_FALSE(state.timelineState().editingTransition().has_value());
  EXPECT_EQ(state.inspectorTarget().kind, EditorState::InspectorTarget::Kind::none);
}

}  // namespace
}  // namespace vorn
