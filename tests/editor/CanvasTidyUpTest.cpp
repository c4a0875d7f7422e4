#include "CanvasTestCards.h"
#include "editor/CanvasState.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using canvastest::makeCard;

CanvasRegionBoard board(double x, double y, double width, double height) {
  CanvasRegionBoard b;
  b.id = QUuid::createUuid();
  b.title = QStringLiteral("Board");
  b.worldOrigin = WorldPoint{x, y};
  b.worldSize = WorldSize{width, height};
  return b;
}

struct CanvasTidyFixture : ::testing::Test {
  CanvasState state;
  int hookCalls = 0;
  void SetUp() override {
    state.setOnWillMutate([this] {
      ++hookCalls;
      return true;
    });
  }
  WorldPoint centre(const CanvasCard& card) const { return state.card(card.id)->worldPosition; }
};

TEST_F(CanvasTidyFixture, BoardCardsFormACentredGridAndTheBoardGrows) {
  const CanvasRegionBoard b = board(0, 0, 600, 400);
  QList<CanvasCard> cards;
  // Scattered inside the board, listed out of reading order.
  const QPointF spots[] = {{500, 300}, {100, 100}, {300, 100}, {100, 300}, {300, 300}};
  for (const QPointF& spot : spots) cards.append(makeCard(spot.x(), spot.y(), 200, 100));
  state.setRegionBoards({b});
  state.setCards(cards);
  state.tidyUp();
  EXPECT_EQ(hookCalls, 1);
  const CanvasRegionBoard after = state.regionBoards().first();
  EXPECT_EQ(after.worldOrigin, (WorldPoint{0, 0}));
  EXPECT_EQ(after.worldSize, (WorldSize{600, 500}));
  // Reading order: (100,100), (300,100), (100,300), (300,300), (500,300).
  EXPECT_EQ(centre(cards.at(1)), (WorldPoint{176, 122}));
  EXPECT_EQ(centre(cards.at(2)), (WorldPoint{424, 122}));
  EXPECT_EQ(centre(cards.at(3)), (WorldPoint{176, 270}));
  EXPECT_EQ(centre(cards.at(4)), (WorldPoint{424, 270}));
  EXPECT_EQ(centre(cards.at(0)), (WorldPoint{176, 418}));
  EXPECT_EQ(state.regionBoards().first().memberCardIDs.size(), 5);
}

TEST_F(CanvasTidyFixture, CrowdedBoardsArePushedApartTheCheaperWay) {
  const CanvasRegionBoard a = board(0, 0, 600, 400);
  const CanvasRegionBoard b = board(650, 0, 300, 300);
  const CanvasState::TidyLayout layout = CanvasState::tidyLayout({}, {a, b});
  EXPECT_FALSE(layout.boardRects.contains(a.id));
  ASSERT_TRUE(layout.boardRects.contains(b.id));
  EXPECT_EQ(layout.boardRects.value(b.id), QRectF(696, 0, 300, 300));
}

TEST_F(CanvasTidyFixture, CardsBelongToTheSmallestBoardHoldingTheirCentre) {
  const CanvasRegionBoard outer = board(0, 0, 1000, 1000);
  const CanvasRegionBoard inner = board(100, 100, 300, 300);
  const CanvasRegionBoard twin = board(100, 100, 300, 300);
  EXPECT_EQ(CanvasState::smallestRegionBoard(QPointF(200, 200), {outer, inner, twin})->id, inner.id);
  EXPECT_EQ(CanvasState::smallestRegionBoard(QPointF(400, 200), {outer, inner})->id, outer.id);  // max edge
  EXPECT_FALSE(CanvasState::smallestRegionBoard(QPointF(1000, 5), {outer}).has_value());
  EXPECT_EQ(CanvasState::smallestRegionBoard(QPointF(0, 0), {outer})->id, outer.id);
}

TEST_F(CanvasTidyFixture, LooseCardsLineUpInRowsByKind) {
  const CanvasCard text = makeCard(500, 500, 100, 60, CardKind::text);
  const CanvasCard image1 = makeCard(50, 40, 100, 80, CardKind::image);
  const CanvasCard video = makeCard(0, 300, 160, 90, CardKind::video);
  const CanvasCard image2 = makeCard(300, 10, 120, 120, CardKind::image);
  state.setCards({text, image1, video, image2});
  state.tidyUp();
  // The union of the loose cards starts at (-80, -50).
  EXPECT_EQ(centre(image1), (WorldPoint{-80 + 50, -50 + 40}));
  EXPECT_EQ(centre(image2), (WorldPoint{-80 + 100 + 48 + 60, -50 + 60}));
  const double videoRow = -50 + 120 + 48;
  EXPECT_EQ(centre(video), (WorldPoint{-80 + 80, videoRow + 45}));
  EXPECT_EQ(centre(text), (WorldPoint{-80 + 50, videoRow + 90 + 48 + 30}));
  EXPECT_EQ(hookCalls, 1);
}

TEST_F(CanvasTidyFixture, LooseRowsStartBelowTheBoards) {
  const CanvasRegionBoard b = board(-200, 0, 300, 300);
  const CanvasCard loose = makeCard(900, 900, 100, 100, CardKind::image);
  const CanvasState::TidyLayout layout = CanvasState::tidyLayout({loose}, {b});
  EXPECT_EQ(layout.cardCenters.value(loose.id), (WorldPoint{-200 + 50, 300 + 96 + 50}));
}

TEST_F(CanvasTidyFixture, NothingToDoRecordsNothing) {
  state.setCards({makeCard(0, 0)});
  state.tidyUp();
  EXPECT_EQ(hookCalls, 0);

  // Already tidy: a single loose row in place.
  const CanvasCard first = makeCard(50, 40, 100, 80);
  const CanvasCard second = makeCard(50 + 100 + 48, 40, 100, 80);
  state.setCards({first, second});
  EXPECT_TRUE(CanvasState::tidyLayout(state.cards(), {}).cardCenters.isEmpty());
  state.tidyUp();
  EXPECT_EQ(hookCalls, 0);
}

TEST_F(CanvasTidyFixture, RefusedHookLeavesEverythingInPlace) {
  const CanvasCard a = makeCard(0, 0);
  const CanvasCard b = makeCard(500, 500);
  state.setCards({a, b});
  state.setOnWillMutate([] { return false; });
  state.tidyUp();
  EXPECT_EQ(centre(a), (WorldPoint{0, 0}));
  EXPECT_EQ(centre(b), (WorldPoint{500, 500}));
}

}  // namespace
}  // namespace vorn
