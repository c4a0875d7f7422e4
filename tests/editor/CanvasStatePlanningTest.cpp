/*
 * Covers the planning marks on the canvas, region boards and arrows, from drawing and editing to
 * anchoring and hit testing. A mark is drawn by a begin, update, commit sequence, and the commit
 * discards it if it is too small. Previews of a running gesture sit beside the stored marks: the
 * single-item getters return the previewed or anchor-resolved form, while the list getters return
 * what is stored. The fixture's hook counts requests to mutate and can refuse them, which lets the
 * tests check that a gesture asks once and that a refusal changes nothing.
 */
#include "editor/CanvasState.h"

#include "CanvasTestCards.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using canvastest::makeCard;
using Target = CanvasPlanningHitTarget;

struct PlanningFixture : ::testing::Test {
  CanvasState state;
  int hookCalls = 0;
  bool allow = true;

  void SetUp() override {
    state.setOnWillMutate([this] {
      ++hookCalls;
      return allow;
    });
    // A fixed title width keeps the title pill independent of the installed fonts.
    state.regionBoardTitleTextWidth = [](const QString&) { return 60.0; };
  }

  // Returns the id of the last board in the list, so after a drawing that was discarded as too
  // small it yields an earlier board's id; it is null just when no board exists.
  QUuid drawBoard(WorldPoint from, WorldPoint to) {
    state.beginRegionBoardCreation(from);
    state.updateRegionBoardCreation(to);
    state.commitRegionBoardCreation();
    return state.regionBoards().isEmpty() ? QUuid() : state.regionBoards().last().id;
  }
};

TEST_F(PlanningFixture, BoardDrawnFromBottomRightToTopLeft) {
  const CanvasCard inside = makeCard(150, 150);
  state.setCards({inside});
  // The hook is asked here, at the start of the drawing. The commit does not ask again, which is
  // why the count is still 1 at the end of the test.
  state.beginRegionBoardCreation(WorldPoint{300, 300});
  EXPECT_EQ(hookCalls, 1);
  EXPECT_TRUE(state.isDirectManipulationActive());
  // While drawn, the board is not a finished mark: it is kept out of what is saved.
  EXPECT_TRUE(state.persistableRegionBoards().isEmpty());
  state.updateRegionBoardCreation(WorldPoint{100, 50});
  ASSERT_TRUE(state.regionBoardPresentationPreview().has_value());
  // The preview keeps the signed drag vector, 100 - 300 = -200 and 50 - 300 = -250, while the
  // stored board stays at size zero until the commit.
  EXPECT_EQ(state.regionBoardPresentationPreview()->worldSize, (WorldSize{-200, -250}));
  EXPECT_EQ(state.regionBoards().first().worldSize, (WorldSize{0, 0}));
  // A refresh in the middle of the drawing must not give the unfinished board any members; the
  // card is picked up by the commit.
  state.refreshRegionBoardMembership();
  EXPECT_TRUE(state.regionBoards().first().memberCardIDs.isEmpty());
  EXPECT_TRUE(state.commitRegionBoardCreation());
  const CanvasRegionBoard& board = state.regionBoards().first();
  // The commit turns the negative size into a positive one by moving the origin to the top left
  // corner, (300 - 200, 300 - 250) = (100, 50).
  EXPECT_EQ(board.worldOrigin, (WorldPoint{100, 50}));
  EXPECT_EQ(board.worldSize, (WorldSize{200, 250}));
  EXPECT_EQ(board.title, QStringLiteral("Board 1"));
  EXPECT_EQ(board.memberCardIDs, QList<QUuid>{inside.id});
  EXPECT_EQ(state.selectedRegionBoardID(), board.id);
  EXPECT_FALSE(state.isDirectManipulationActive());
  EXPECT_EQ(state.persistableRegionBoards().size(), 1);
  EXPECT_EQ(hookCalls, 1);
}

TEST_F(PlanningFixture, SmallBoardsAreDiscardedAndTitlesCountBoards) {
  // 40 is the smallest side that is kept, and each side is checked on its own: 39.9 × 200 is
  // dropped despite its height.
  EXPECT_FALSE(drawBoard(WorldPoint{0, 0}, WorldPoint{40, 40}).isNull());
  drawBoard(WorldPoint{0, 0}, WorldPoint{39.9, 200});
  EXPECT_EQ(state.regionBoards().size(), 1);
  EXPECT_EQ(state.selectedRegionBoardID(), std::nullopt);  // the new drawing cleared it
  drawBoard(WorldPoint{100, 0}, WorldPoint{200, 100});
  ASSERT_EQ(state.regionBoards().size(), 2);
  // One board is left after this, so the next one drawn is number 1 + 1 = 2. The number comes from
  // the current count, not from a running counter, so a title cannot serve as a key.
  EXPECT_TRUE(state.deleteRegionBoard(state.regionBoards().first().id));
  drawBoard(WorldPoint{300, 0}, WorldPoint{400, 100});
  EXPECT_EQ(state.regionBoards().last().title, QStringLiteral("Board 2"));
  // Cancelling removes the board being drawn.
  state.beginRegionBoardCreation(WorldPoint{0, 0});
  state.cancelRegionBoardCreation();
  EXPECT_EQ(state.regionBoards().size(), 2);
  EXPECT_FALSE(state.activeRegionBoardID().has_value());
}

TEST_F(PlanningFixture, MembershipUsesHalfOpenEdgesAndOverlaps) {
  const CanvasCard left = makeCard(0, 50), right = makeCard(100, 50), both = makeCard(60, 60);
  state.setCards({left, right, both});
  const auto a = state.createRegionBoard(QStringLiteral("A"), QRectF(0, 0, 100, 100));
  const auto b = state.createRegionBoard(QStringLiteral("B"), QRectF(50, 50, 100, 100));
  ASSERT_TRUE(a && b);
  // Membership goes by the card's position. Board A covers 0 to 100: x = 0 lies on the included
  // left edge, x = 100 on the excluded right edge. That second card falls into B, which covers 50
  // to 150, and (60, 60) belongs to both boards.
  EXPECT_EQ(state.regionBoards().at(0).memberCardIDs, (QList<QUuid>{left.id, both.id}));
  EXPECT_EQ(state.regionBoards().at(1).memberCardIDs, (QList<QUuid>{right.id, both.id}));
}

TEST_F(PlanningFixture, ProgrammaticBoardEdits) {
  // The reversed rectangle becomes (0, 0) with size 10 × 10 and is then raised to the 40 × 40
  // minimum. Unlike a drawn board, a small one is enlarged here instead of discarded, and its
  // title keeps its spaces.
  const auto small = state.createRegionBoard(QStringLiteral(" keep "), QRectF(10, 10, -10, -10));
  ASSERT_TRUE(small.has_value());
  EXPECT_EQ(small->worldOrigin, (WorldPoint{0, 0}));
  EXPECT_EQ(small->worldSize, (WorldSize{40, 40}));
  EXPECT_EQ(small->title, QStringLiteral(" keep "));
  hookCalls = 0;
  // A blank title with no rectangle counts as no change: the board comes back as it was and the
  // hook is not asked, so no mutation is announced for nothing.
  EXPECT_EQ(state.updateRegionBoard(small->id, QStringLiteral("   "), std::nullopt), small);
  EXPECT_EQ(hookCalls, 0);
  // An update trims the title, which creation does not, and raises just the side that is too
  // short: 10 × 500 becomes 40 × 500.
  const auto renamed = state.updateRegionBoard(small->id, QStringLiteral(" Shots "), QRectF(0, 0, 10, 500));
  ASSERT_TRUE(renamed.has_value());
  EXPECT_EQ(renamed->title, QStringLiteral("Shots"));
  EXPECT_EQ(renamed->worldSize, (WorldSize{40, 500}));
  // A refusal shows in the return value, an empty optional or false, and the list of boards stays
  // as it was.
  allow = false;
  EXPECT_FALSE(state.updateRegionBoard(small->id, QStringLiteral("No"), std::nullopt).has_value());
  EXPECT_FALSE(state.deleteRegionBoard(small->id));
  EXPECT_FALSE(state.createRegionBoard(QStringLiteral("x"), QRectF()).has_value());
  EXPECT_EQ(state.regionBoards().size(), 1);
}

TEST_F(PlanningFixture, TitleEditingCommitsRenamesAndDeletionDiscards) {
  const auto board = state.createRegionBoard(QStringLiteral("Old"), QRectF(0, 0, 200, 200));
  const auto other = state.createRegionBoard(QStringLiteral("Other"), QRectF(400, 0, 200, 200));
  ASSERT_TRUE(board && other);
  EXPECT_TRUE(state.beginRegionBoardTitleEdit(board->id));
  state.updateRegionBoardTitleDraft(QStringLiteral(" New "));
  state.selectRegionBoard(board->id);  // same board: the edit stays open
  EXPECT_EQ(state.editingRegionBoardID(), board->id);
  state.selectRegionBoard(other->id);  // another board: commits first
  EXPECT_EQ(state.regionBoards().first().title, QStringLiteral("New"));
  EXPECT_FALSE(state.editingRegionBoardID().has_value());

  state.beginRegionBoardTitleEdit(other->id);
  state.updateRegionBoardTitleDraft(QStringLiteral("Lost"));
  // The board being edited is also the selected one. Deleting it drops the open draft, so the
  // commit below finds no edit to apply and "Lost" must not end up on the remaining board.
  state.deleteSelectedRegionBoard();
  EXPECT_TRUE(state.editingRegionBoardTitleDraft().isEmpty());
  state.commitRegionBoardTitleEdit();
  EXPECT_EQ(state.regionBoards().size(), 1);
  EXPECT_EQ(state.regionBoards().first().title, QStringLiteral("New"));

  // The title pill: 6 right and 4 down of the board's corner, text width + 12 kept within 72…280.
  EXPECT_EQ(state.regionBoardTitleRect(state.regionBoards().first()), QRectF(6, 4, 72, 24));
  // The pill covers x from 6 to 78 and y from 4 to 28, so (10, 10) hits it, while (10, 40) is
  // still on the board but below the pill.
  EXPECT_EQ(state.regionBoardTitleID(QPointF(10, 10)), board->id);
  EXPECT_EQ(state.regionBoardTitleID(QPointF(10, 40)), std::nullopt);
}

TEST_F(PlanningFixture, BoardMoveDragsMembersAndCommitsOnce) {
  const CanvasCard member = makeCard(50, 50);
  state.setCards({member});
  const auto board = state.createRegionBoard(QStringLiteral("B"), QRectF(0, 0, 200, 200));
  ASSERT_TRUE(board.has_value());
  // Taken once before the first preview. Every preview below passes the original board, these
  // positions and the total offset, so ten calls end at 100 and do not add up.
  const auto starts = state.memberStartPositions(*board);
  for (int i = 1; i <= 10; ++i) state.previewRegionBoardMove(board->id, *board, starts, QSizeF(10.0 * i, 0));
  EXPECT_EQ(state.regionBoard(board->id)->worldOrigin, (WorldPoint{100, 0}));
  EXPECT_EQ(state.regionBoards().first().worldOrigin, (WorldPoint{0, 0}));
  EXPECT_EQ(state.liveDragOffset(member.id), QSizeF(100, 0));
  hookCalls = 0;
  // The test asks the hook itself because replacing the board does not; the count of 1 further
  // down depends on that.
  ASSERT_TRUE(state.onWillMutate()());
  // Board and member are stored in one call, the member at 50 + 100 = 150. The previewed board is
  // read here, so the previews may be cleared only afterwards.
  state.replaceRegionBoard(*state.regionBoard(board->id), {{member.id, WorldPoint{150, 50}}});
  state.refreshRegionBoardMembership();
  state.clearPlanningPreviews();
  EXPECT_EQ(hookCalls, 1);
  EXPECT_EQ(state.cards().first().worldPosition, (WorldPoint{150, 50}));
  EXPECT_EQ(state.regionBoards().first().memberCardIDs, QList<QUuid>{member.id});
  EXPECT_TRUE(state.draggingCardIDs().isEmpty());
  EXPECT_FALSE(state.regionBoardPresentationPreview().has_value());
}

TEST_F(PlanningFixture, ArrowsShorterThan24AreDiscarded) {
  state.beginPlanningArrow(WorldPoint{0, 0});
  EXPECT_TRUE(state.persistablePlanningArrows().isEmpty());
  state.updatePlanningArrowCreation(WorldPoint{23.9, 0});
  EXPECT_FALSE(state.commitPlanningArrow());
  EXPECT_TRUE(state.planningArrows().isEmpty());
  EXPECT_FALSE(state.selectedPlanningArrowID().has_value());
  state.beginPlanningArrow(WorldPoint{0, 0});
  state.updatePlanningArrowCreation(WorldPoint{24, 0});
  EXPECT_TRUE(state.commitPlanningArrow());
  ASSERT_EQ(state.planningArrows().size(), 1);
  EXPECT_EQ(state.selectedPlanningArrowID(), state.planningArrows().first().id);
  // Two gestures give two calls, although just one arrow remains.
  EXPECT_EQ(hookCalls, 2);
}

TEST_F(PlanningFixture, AnchoredEndsFollowTheirTargets) {
  CanvasCard a = makeCard(0, 0, 100, 100);
  CanvasCard b = makeCard(400, 0, 100, 100);
  state.setCards({a, b});
  state.beginPlanningArrow(WorldPoint{45, 0});            // inside A, near its right edge
  state.updatePlanningArrowCreation(WorldPoint{355, 0});  // inside B, near its left edge
  ASSERT_TRUE(state.commitPlanningArrow());
  CanvasPlanningArrow arrow = state.planningArrows().first();
  ASSERT_TRUE(arrow.startAnchor && arrow.endAnchor);
  EXPECT_EQ(arrow.startAnchor->target, CanvasPlanningAnchorTarget::card(a.id));
  EXPECT_EQ(arrow.endAnchor->target, CanvasPlanningAnchorTarget::card(b.id));
  // Anchors are stored as fractions of the target's rectangle. Card A spans -50 to 50, so x = 45
  // gives (45 + 50) / 100 = 0.95.
  EXPECT_DOUBLE_EQ(arrow.startAnchor->nx, 0.95);
  arrow.control = WorldPoint{200, 100};
  state.replacePlanningArrow(arrow);

  // Both targets move by (10, 0): the control point moves by (10, 0).
  state.applyAbsolutePositions({{a.id, WorldPoint{10, 0}}, {b.id, WorldPoint{410, 0}}});
  auto resolved = state.planningArrow(arrow.id);
  // Ends are worked out from the anchors when the arrow is read: A now spans -40 to 60, and -40 +
  // 0.95 × 100 = 55.
  EXPECT_EQ(resolved->start, (WorldPoint{55, 0}));
  EXPECT_EQ(resolved->control, (WorldPoint{210, 100}));
  // Only one moves by (10, 0): the control point moves by half.
  state.applyAbsolutePositions({{a.id, WorldPoint{0, 0}}});
  resolved = state.planningArrow(arrow.id);
  // A is back at 0 while B stays 10 to the right, so the ends have moved by 0 and 10 since the
  // arrow was stored; the average of 5 gives 205.
  EXPECT_EQ(resolved->control, (WorldPoint{205, 100}));
  // A live drag of a target moves the drawn end while the stored one stays.
  state.setDraggingCardIDs({b.id});
  state.beginVisualCardDrag({{b.id, WorldPoint{410, 0}}});
  state.updateVisualCardDrag(0, 30);
  EXPECT_EQ(state.planningArrow(arrow.id)->end, (WorldPoint{365, 30}));
  // The stored end is still the 355 from the drawing, although B has been moved and dragged since;
  // moving a target does not rewrite the arrow.
  EXPECT_EQ(state.planningArrows().first().end, (WorldPoint{355, 0}));
  state.cancelVisualCardDrag();
  state.setDraggingCardIDs({});
  // Dragging the whole arrow detaches it.
  state.updatePlanningArrowInteraction(arrow.id, *state.planningArrow(arrow.id), Target::arrow(arrow.id), WorldPoint{},
                                       QSizeF(5, 5));
  const auto moved = state.planningArrow(arrow.id);
  EXPECT_FALSE(moved->startAnchor.has_value() || moved->endAnchor.has_value());
  // The shift starts from the resolved start at 45, not from a stored offset: 45 + 5 = 50. Without
  // the anchors the arrow no longer follows its cards.
  EXPECT_EQ(moved->start, (WorldPoint{50, 5}));
  // A deleted target leaves its end at the stored position.
  state.clearPlanningPreviews();
  state.setSelectedCardIDs({a.id});
  state.deleteSelectedCards();
  // Clearing the previews brought back the stored, anchored arrow. With A deleted its anchor
  // cannot be resolved, so the start falls back to the stored (45, 0).
  EXPECT_EQ(state.planningArrow(arrow.id)->start, arrow.start);
}

TEST_F(PlanningFixture, AnchorSearchPrefersTheNearestEdgeThenTheEarlierCandidate) {
  const CanvasCard big = makeCard(0, 0, 400, 400);
  const CanvasCard small = makeCard(0, 0, 100, 100);
  state.setCards({big, small});
  // 5 from small's right edge, 155 from big's edges: small wins.
  EXPECT_EQ(state.planningAnchor(WorldPoint{45, 0}, std::nullopt)->target, CanvasPlanningAnchorTarget::card(small.id));
  // Skipping small, big is next; outside everything by more than 14 view points gives none.
  EXPECT_EQ(state.planningAnchor(WorldPoint{45, 0}, CanvasPlanningAnchorTarget::card(small.id))->target,
            CanvasPlanningAnchorTarget::card(big.id));
  // Big's right edge is at 200, so the point lies 15 outside it, one more than the allowed 14.
  EXPECT_FALSE(state.planningAnchor(WorldPoint{215, 0}, std::nullopt).has_value());
  // A card beats a board on an equal score.
  state.createRegionBoard(QStringLiteral("B"), QRectF(-200, -200, 400, 400));
  // The board has the same outline as big, so the point is 5 from both right edges and the tie is
  // decided by the kind of target.
  EXPECT_EQ(state.planningAnchor(WorldPoint{195, 0}, std::nullopt)->target, CanvasPlanningAnchorTarget::card(big.id));
}

TEST_F(PlanningFixture, ResizeHandleSetsDependOnTheBoardsScreenSize) {
  struct Case {
    QRectF rect;
    QPointF probe;
    std::optional<CanvasRegionBoardResizeHandle> handle;
  };
  using H = CanvasRegionBoardResizeHandle;
  const Case cases[] = {
      {QRectF(0, 0, 30, 30), QPointF(30, 30), H::bottomRight},
      {QRectF(0, 0, 30, 30), QPointF(15, 30), std::nullopt},  // corners only: no bottom-edge handle
      {QRectF(0, 0, 30, 30), QPointF(22, 30), H::bottomRight},
      {QRectF(0, 0, 20, 100), QPointF(20, 100), H::bottomRight},
      {QRectF(0, 0, 20, 100), QPointF(0, 100), std::nullopt},
      {QRectF(0, 0, 48, 48), QPointF(24, 48), H::bottom},
      {QRectF(0, 0, 200, 200), QPointF(200, 100), H::right},
      {QRectF(0, 0, 200, 200), QPointF(2, 2), H::topLeft},
      {QRectF(0, 0, 200, 200), QPointF(8, 8), std::nullopt},  // inside the title pill: never a resize
  };
  for (const Case& c : cases) {
    state.setRegionBoards({});
    const auto board = state.createRegionBoard(QStringLiteral("B"), QRectF(0, 0, 100, 100));
    CanvasRegionBoard sized = *board;
    // Creation raises each side to at least 40, so the 20 and 30 sizes are put in by replacing the
    // board, which stores them as given.
    sized.worldSize = WorldSize{c.rect.width(), c.rect.height()};
    state.replaceRegionBoard(sized, {});
    state.selectRegionBoard(board->id);
    // A text width of 0 still gives a pill 72 wide, because 0 + 12 is below the minimum. It starts
    // at (6, 4), which leaves (2, 2) to the corner handle but covers (8, 8).
    state.regionBoardTitleTextWidth = [](const QString&) { return 0.0; };
    const auto hit = state.regionBoardResizeHandle(c.probe);
    if (c.handle) {
      ASSERT_TRUE(hit.has_value()) << c.rect.width() << "x" << c.rect.height();
      EXPECT_EQ(hit->boardHandle, *c.handle);
    } else {
      EXPECT_FALSE(hit.has_value());
    }
  }
  // The last case left a 200 × 200 board, and this same probe found its right handle before. With
  // the arrow tool active, boards offer no resize handles.
  state.setActiveTool(CanvasState::CanvasTool::arrow);
  EXPECT_FALSE(state.regionBoardResizeHandle(QPointF(200, 100)).has_value());
}

TEST_F(PlanningFixture, PlanningHitTestOrder) {
  CanvasPlanningArrow first;
  first.id = QUuid::createUuid();
  first.start = WorldPoint{0, 50};
  first.end = WorldPoint{200, 50};
  CanvasPlanningArrow second;
  second.id = QUuid::createUuid();
  second.start = WorldPoint{100, 0};
  second.end = WorldPoint{100, 200};
  state.appendPlanningArrow(first);
  state.appendPlanningArrow(second);
  state.createRegionBoard(QStringLiteral("B"), QRectF(500, 500, 100, 100));
  // The point is on the second arrow and 2 below the first, so both are in reach. The next two
  // probes bracket the reach: 7 from the line hits, 9 does not.
  EXPECT_EQ(state.planningHitTarget(QPointF(100, 52)), Target::arrow(second.id));
  EXPECT_EQ(state.planningHitTarget(QPointF(50, 57)), Target::arrow(first.id));
  EXPECT_EQ(state.planningHitTarget(QPointF(50, 59)), std::nullopt);
  state.selectPlanningArrow(first.id);
  // Selecting the first arrow makes its handles win over the body of the second. Its control point
  // was not set, yet the handle answers near the middle of the line, (100, 50).
  EXPECT_EQ(state.planningHitTarget(QPointF(100, 52)),
            Target::arrowHandleTarget(first.id, CanvasPlanningArrowHandle::control));
  // The board's left edge is at 500: 3 outside still hits it, 5 outside does not.
  EXPECT_EQ(state.planningHitTarget(QPointF(497, 550)), Target::regionBoard(state.regionBoards().first().id));
  EXPECT_EQ(state.planningHitTarget(QPointF(495, 550)), std::nullopt);
}

}  // namespace
}  // namespace vorn
