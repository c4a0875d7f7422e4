/*
 * Checks what the canvas takes to be under the cursor: a card, a board's title or the Text Studio
 * button in a text card's corner. The canvas asks a callback for the cursor's position when its
 * hover is refreshed, and the fixture answers with a point that each test sets. Some tests write
 * the hover directly and query the button by position; others move the cursor, refresh and read
 * back the results. The button depends on the hovered card, so the fixture starts with its card
 * hovered.
 */
#include "CanvasTestCards.h"
#include "editor/CanvasInteractionStore.h"
#include "editor/CanvasState.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using canvastest::makeCard;

// A text card large enough to carry the Text Studio button, hovered, at zoom 1 with no offset.
struct CanvasHoverFixture : ::testing::Test {
  CanvasState state;
  CanvasCard text = makeCard(200, 150, 400, 300, CardKind::text);
  // Read anew at each refresh; no value means that the cursor is not over the canvas.
  std::optional<QPointF> cursor;

  void SetUp() override {
    state.setCards({text});
    state.liveCanvasCursorPoint = [this] { return cursor; };
    state.setHoveredCardID(text.id);
  }
  // A point inside the button of the text card as it is shown now.
  QPointF buttonCenter() const {
    // A card's position is its centre, so half its size is taken off to reach the corner: 200 -
    // 400 / 2 = 0 and 150 - 300 / 2 = 0 for the card as set up.
    const QRectF screen(state.worldToScreen(QPointF(text.worldPosition.x - text.worldSize.width / 2,
                                                    text.worldPosition.y - text.worldSize.height / 2)),
                        QSizeF(text.worldSize.width, text.worldSize.height) * state.effectiveZoom());
    return CanvasState::textStudioButtonHitRect(screen)->center();
  }
};

TEST_F(CanvasHoverFixture, ButtonGeometryFollowsTheCardCorner) {
  const std::optional<QRectF> hit = CanvasState::textStudioButtonHitRect(QRectF(0, 0, 400, 300));
  ASSERT_TRUE(hit.has_value());
  // The button sits 10 in from the card's right and bottom edges, and its hit area reaches 4
  // further out on each side, so it ends at 394, 294 and is 26 + 4 + 4 = 34 high.
  EXPECT_EQ(hit->right(), 400 - 10 + 4);
  EXPECT_EQ(hit->bottom(), 300 - 10 + 4);
  EXPECT_EQ(hit->height(), 26 + 8);
  EXPECT_EQ(std::fmod(hit->width() - 8 - 39, 1.0), 0.0);  // label width rounded up
  // 190 by 120 is the smallest card that carries the button. The two checks below fall short in
  // one direction each, so both limits are tested alone.
  EXPECT_TRUE(CanvasState::textStudioButtonHitRect(QRectF(0, 0, 190, 120)).has_value());
  EXPECT_FALSE(CanvasState::textStudioButtonHitRect(QRectF(0, 0, 189.9, 300)).has_value());
  EXPECT_FALSE(CanvasState::textStudioButtonHitRect(QRectF(0, 0, 400, 119)).has_value());
}

TEST_F(CanvasHoverFixture, ButtonHitsOnlyOnTheHoveredRestingTextCard) {
  const QPointF point = buttonCenter();
  EXPECT_EQ(state.textStudioButtonCardID(point), text.id);
  // The middle of the card: on the hovered card but well above the button, whose hit area starts
  // at 294 - 34 = 260.
  EXPECT_FALSE(state.textStudioButtonCardID(QPointF(200, 150)).has_value());

  struct Case {
    const char* name;
    std::function<void()> disturb;
    std::function<void()> restore;
  };
  // Each case breaks one condition and then puts it right, so that the next starts from a card
  // that shows its button.
  const Case cases[] = {
      {"tool", [&] { state.setActiveTool(CanvasState::CanvasTool::regionBoard); },
       [&] { state.setActiveTool(CanvasState::CanvasTool::select); }},
      {"editing", [&] { state.setEditingCardID(text.id); }, [&] { state.setEditingCardID(std::nullopt); }},
      {"panning", [&] { state.setPanning(true); }, [&] { state.setPanning(false); }},
      {"zooming", [&] { state.setZooming(true); }, [&] { state.setZooming(false); }},
      {"dragging", [&] { state.setDraggingCardIDs({text.id}); }, [&] { state.setDraggingCardIDs({}); }},
      {"not hovered", [&] { state.setHoveredCardID(std::nullopt); }, [&] { state.setHoveredCardID(text.id); }},
      {"generating",
       [&] {
         state.updateCardWithoutHistory(text.id, [](CanvasCard& card) {
           card.metadata.generationPhase = CanvasCardMetadata::GenerationPhase::generating(0.4);
         });
       },
       [&] {
         // This leaves the card in the failed phase and not in the one it began with, so the cases
         // after it run on a failed card too.
         state.updateCardWithoutHistory(text.id, [](CanvasCard& card) {
           card.metadata.generationPhase = CanvasCardMetadata::GenerationPhase::failed(QStringLiteral("x"));
         });
       }},
      {"sticky note",
       [&] { state.updateCardWithoutHistory(text.id, [](CanvasCard& c) { c.kind = CardKind::stickyNote; }); },
       [&] { state.updateCardWithoutHistory(text.id, [](CanvasCard& c) { c.kind = CardKind::text; }); }},
      {"shown small", [&] { state.setViewportZoom(0.45); }, [&] { state.setViewportZoom(1.0); }},
  };
  for (const Case& c : cases) {
    c.disturb();
    EXPECT_FALSE(state.textStudioButtonCardID(buttonCenter()).has_value()) << c.name;
    c.restore();
    // Finding the button again shows that the disturbance alone had hidden it.
    EXPECT_EQ(state.textStudioButtonCardID(buttonCenter()), text.id) << c.name;  // failed phase qualifies
  }
}

TEST_F(CanvasHoverFixture, ReleasingTheButtonHoverReleasesThePress) {
  state.setHoveredTextStudioButtonCardID(text.id);
  state.setTextStudioButtonPressed(true);
  // Moving the button hover on to another card keeps the press; only clearing the hover lets go of
  // it.
  state.setHoveredTextStudioButtonCardID(QUuid::createUuid());
  EXPECT_TRUE(state.isTextStudioButtonPressed());
  // The spy is made after the press was set, so the one signal it counts is the release.
  QSignalSpy pressed(&state, &CanvasState::isTextStudioButtonPressedChanged);
  state.setHoveredTextStudioButtonCardID(std::nullopt);
  EXPECT_FALSE(state.isTextStudioButtonPressed());
  EXPECT_EQ(pressed.count(), 1);
}

TEST_F(CanvasHoverFixture, RefreshFollowsTheCursor) {
  // Undoes the fixture's hover, so that the refresh has to find the card by itself.
  state.setHoveredCardID(std::nullopt);
  cursor = buttonCenter();
  // One refresh has to settle the card before it looks for the button, since the button is found
  // only on a hovered card.
  state.refreshHoverFromCursor();
  EXPECT_EQ(state.hoveredHostObservation(), text.id);
  EXPECT_EQ(state.hoveredTextStudioButtonCardID(), text.id);  // sees the card hovered a step earlier
  EXPECT_EQ(state.interactionStore().hoveredCardID(), text.id);

  cursor.reset();  // off the canvas or over chrome
  // No board has this id. It stands for a hover left over from earlier, which a refresh without a
  // cursor must clear along with the others.
  state.setHoveredRegionBoardTitleID(QUuid::createUuid());
  state.refreshHoverFromCursor();
  EXPECT_FALSE(state.hoveredHostObservation().has_value());
  EXPECT_FALSE(state.hoveredRegionBoardTitleID().has_value());
  EXPECT_FALSE(state.hoveredTextStudioButtonCardID().has_value());
}

TEST_F(CanvasHoverFixture, BoardTitleHidesTheCardBeneathIt) {
  // The board covers the whole card, which spans 0 to 400 across and 0 to 300 down.
  const std::optional<CanvasRegionBoard> board =
      state.createRegionBoard(QStringLiteral("Shots"), QRectF(0, 0, 500, 400));
  ASSERT_TRUE(board.has_value());
  cursor = state.regionBoardTitleRect(*board).center();
  // Makes sure that the card does lie under the title; otherwise finding no hovered card below
  // would prove nothing.
  ASSERT_TRUE(state.cardID(*cursor).has_value());
  state.refreshHoverFromCursor();
  EXPECT_EQ(state.hoveredRegionBoardTitleID(), board->id);
  EXPECT_FALSE(state.hoveredHostObservation().has_value());
}

TEST_F(CanvasHoverFixture, RefreshDoesNothingWhileTheCameraMovesOrAnotherToolIsActive) {
  // With no cursor, a refresh that ran would clear both hovers, so finding them unchanged shows
  // that it did nothing.
  cursor.reset();
  state.setHoveredTextStudioButtonCardID(text.id);
  const std::function<void(bool)> conditions[] = {
      [&](bool on) { state.setPanning(on); },
      [&](bool on) { state.setZooming(on); },
      [&](bool on) { state.setActiveTool(on ? CanvasState::CanvasTool::arrow : CanvasState::CanvasTool::select); },
  };
  for (const auto& condition : conditions) {
    condition(true);
    state.refreshHoverFromCursor();
    EXPECT_EQ(state.hoveredHostObservation(), text.id);
    EXPECT_EQ(state.hoveredTextStudioButtonCardID(), text.id);
    // Switched off again so that the next condition is tested alone.
    condition(false);
  }
}

TEST_F(CanvasHoverFixture, CanvasScreenSizeNotifiesOnlyOnChange) {
  QSignalSpy spy(&state, &CanvasState::canvasScreenSizeChanged);
  state.setCanvasScreenSize(QSizeF(800, 600));
  // The same size again, which must not send a second signal.
  state.setCanvasScreenSize(QSizeF(800, 600));
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(state.canvasScreenSize(), QSizeF(800, 600));
}

}  // namespace
}  // namespace vorn
