/*
 * Checks card alignment from the bare snap computation up to a whole drag. The engine tests pass
 * plain rectangles and compare the offset and guides that come back; the others cover a card's
 * frame rectangles, a drag through the router on a CanvasState, and the mapping of a guide to a
 * screen line. The rectangles are placed so that only the edges under test are in reach, so moving
 * one by a few units can add a guide or change the winner.
 */
#include "canvas/board/CanvasAlignmentEngine.h"
#include "canvas/board/CanvasAlignmentOverlay.h"
#include "canvas/renderer/CanvasCAInteractionRouter.h"
#include "editor/CanvasState.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vorn {
namespace {

using Guide = CanvasAlignmentGuide;

// A 60-wide dragged card whose left edge sits `gap` right of a 300-wide neighbour's left edge, far apart
// vertically so that only the x axis can match.
QRectF alignmentDragged(double gap) { return QRectF(gap, 0, 60, 50); }
// Its edges are at x 0 and 300 and its centre at 150. The dragged card reaches 87.7 at most in
// these cases, so only the two left edges come close.
const QRectF kAlignmentNeighbour(0, 200, 300, 50);

// A guide is snapped within 4 / zoom units; less than one world unit past that, it still moves the
// card but is not marked as snapped. At zoom 2 the threshold is 2, so 2.5 gives an unsnapped guide
// and 3 gives none. At zoom 0.15 it is about 26.67, so 27 is guided and 27.7 is not.
TEST(CanvasAlignmentEngine, SnapsWithinTheThresholdAndShiftsOneUnitPastIt) {
  struct Case {
    double zoom;
    double gap;
    bool guided;
    bool snapped;
  };
  const Case cases[] = {
      {1, 3.9, true, true},    {1, 4, true, true},         {1, 4.5, true, false}, {1, 5, false, false},
      {2, 2, true, true},      {2, 2.5, true, false},      {2, 3, false, false},  {0.15, 26.6, true, true},
      {0.15, 27, true, false}, {0.15, 27.7, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " gap " << c.gap);
    const auto result = CanvasAlignmentEngine::snap(alignmentDragged(c.gap), {kAlignmentNeighbour}, false, c.zoom);
    if (!c.guided) {
      EXPECT_EQ(result.snapOffset, QSizeF(0, 0));
      EXPECT_TRUE(result.guides.isEmpty());
      continue;
    }
    EXPECT_DOUBLE_EQ(result.snapOffset.width(), -c.gap) << "the offset applies up to one unit past the threshold";
    EXPECT_EQ(result.snapOffset.height(), 0);
    ASSERT_EQ(result.guides.size(), 1);
    const Guide& guide = result.guides.front();
    EXPECT_EQ(guide.axis, Guide::Axis::vertical);
    EXPECT_EQ(guide.worldCoordinate, 0);
    // The line covers the y ranges of both cards, 0…50 and 200…250, with 20 units added at each
    // end.
    EXPECT_EQ(guide.perpMin, -20);
    EXPECT_EQ(guide.perpMax, 270);
    EXPECT_EQ(guide.draggingRect, QRectF(0, 0, 60, 50));
    EXPECT_EQ(guide.snapped, c.snapped);
  }
}

TEST(CanvasAlignmentEngine, NothingToReportGivesNoOffsetAndNoGuides) {
  const auto none = CanvasAlignmentEngine::snap(QRectF(0, 0, 10, 10), {}, false, 1);
  EXPECT_TRUE(none.guides.isEmpty());
  EXPECT_EQ(none.snapOffset, QSizeF(0, 0));
  const auto far = CanvasAlignmentEngine::snap(QRectF(0, 0, 10, 10), {QRectF(500, 500, 10, 10)}, false, 1);
  EXPECT_TRUE(far.guides.isEmpty());
  EXPECT_EQ(far.snapOffset, QSizeF(0, 0));
}

// The left edges are 3 apart and the top edges 2, so both axes match and each gives a guide.
TEST(CanvasAlignmentEngine, SuppressionKeepsTheGuidesButNeitherMovesNorSnaps) {
  const auto result = CanvasAlignmentEngine::snap(QRectF(3, 2, 60, 50), {QRectF(0, 0, 100, 300)}, true, 1);
  EXPECT_EQ(result.snapOffset, QSizeF(0, 0));
  ASSERT_EQ(result.guides.size(), 2);
  for (const Guide& guide : result.guides) {
    EXPECT_FALSE(guide.snapped);
    EXPECT_EQ(guide.draggingRect, QRectF(3, 2, 60, 50)) << "an unmoved rectangle";
  }
}

// The dragged edge decides before the list order does: 7 wins over 73 in both orders, because the
// left edge 10 meets 7 while 73 is met by the right edge 70. When 13 and 7 tie for the same left
// edge, the earlier candidate wins, so swapping them turns the offset from 3 into -3.
TEST(CanvasAlignmentEngine, TiesKeepTheEarlierDraggedEdgeThenTheFirstCandidate) {
  struct Case {
    const char* name;
    QList<QRectF> candidates;
    double coordinate;
  };
  // The dragged card spans x 10…70; every candidate lies 3 units from one of its edges.
  const Case cases[] = {
      {"left edge before right edge", {QRectF(-100, 300, 107, 10), QRectF(73, 300, 100, 10)}, 7},
      {"left edge before right edge, candidates swapped", {QRectF(73, 300, 100, 10), QRectF(-100, 300, 107, 10)}, 7},
      {"first candidate", {QRectF(13, 300, 200, 10), QRectF(-100, 300, 107, 10)}, 13},
      {"first candidate, swapped", {QRectF(-100, 300, 107, 10), QRectF(13, 300, 200, 10)}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = CanvasAlignmentEngine::snap(QRectF(10, 0, 60, 50), c.candidates, false, 1);
    ASSERT_EQ(result.guides.size(), 1);
    EXPECT_EQ(result.guides.front().worldCoordinate, c.coordinate);
    EXPECT_DOUBLE_EQ(result.snapOffset.width(), c.coordinate - 10) << "the dragged left edge met it";
  }
}

TEST(CanvasAlignmentEngine, BothAxesGiveTheVerticalGuideFirstEachCarryingItsOwnOffset) {
  // Dragged 60 × 50 at (102, 3); the neighbour 100 × 100 at (0, 0): right edge 100 and top 0 are in reach.
  const auto result = CanvasAlignmentEngine::snap(QRectF(102, 3, 60, 50), {QRectF(0, 0, 100, 100)}, false, 1);
  EXPECT_EQ(result.snapOffset, QSizeF(-2, -3));
  ASSERT_EQ(result.guides.size(), 2);
  const Guide& vertical = result.guides.at(0);
  const Guide& horizontal = result.guides.at(1);
  EXPECT_EQ(vertical.axis, Guide::Axis::vertical);
  EXPECT_EQ(vertical.worldCoordinate, 100);
  // Each guide's rectangle is moved along its own axis only, so y stays 3 here although the whole
  // offset also moves the card up by 3.
  EXPECT_EQ(vertical.draggingRect, QRectF(100, 3, 60, 50));
  EXPECT_EQ(vertical.perpMin, -20);
  EXPECT_EQ(vertical.perpMax, 120);
  EXPECT_EQ(horizontal.axis, Guide::Axis::horizontal);
  EXPECT_EQ(horizontal.worldCoordinate, 0);
  EXPECT_EQ(horizontal.draggingRect, QRectF(102, 0, 60, 50));
  EXPECT_EQ(horizontal.perpMin, -20);
  // Measured from the rectangle before the snap: its right edge 162 plus 20 gives 182, where the
  // moved one would give 180.
  EXPECT_EQ(horizontal.perpMax, 182);
}

// The rectangles are centred on the origin. For a 100 × 50 card at zoom 2 the content lies 8 units
// inside the frame, the hairline 0.375 outside it and the layer 16 outside it.
TEST(CardFrameGeometry, LaysOutTheFrameContentHairlineAndLayerRectangles) {
  CanvasCard card;
  card.kind = CardKind::video;
  card.worldSize = WorldSize{100, 50};
  const CardFrameGeometry geometry = cardFrameGeometry(card, false, 2);
  EXPECT_EQ(geometry.chromeClass, CardChromeClass::media);
  EXPECT_EQ(geometry.zoom, 2);
  EXPECT_FALSE(geometry.flag);
  EXPECT_EQ(geometry.frameRect, QRectF(-50, -25, 100, 50));
  EXPECT_EQ(geometry.contentRect, QRectF(-42, -17, 84, 34));
  EXPECT_EQ(geometry.hairlineRect, QRectF(-50.375, -25.375, 100.75, 50.75));
  EXPECT_EQ(geometry.layerRect, QRectF(-66, -41, 132, 82));

  const struct {
    CardKind kind;
    CardChromeClass chrome;
  } kinds[] = {{CardKind::video, CardChromeClass::media}, {CardKind::image, CardChromeClass::media},
               {CardKind::audio, CardChromeClass::media}, {CardKind::music, CardChromeClass::media},
               {CardKind::text, CardChromeClass::text},   {CardKind::stickyNote, CardChromeClass::stickyNote}};
  for (const auto& k : kinds) {
    card.kind = k.kind;
    EXPECT_EQ(cardFrameGeometry(card, true, 1).chromeClass, k.chrome) << toStoredText(k.kind).toStdString();
  }
  EXPECT_FALSE(std::isnan(cardFrameGeometry(card, false, 0).hairlineRect.width())) << "a zero zoom divides by nothing";
}

// The position is the card's centre: x 300 with a width of 100 puts the left edge at 250.
CanvasCard alignmentCard(double x, double y) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.kind = CardKind::image;
  card.worldPosition = WorldPoint{x, y};
  card.worldSize = WorldSize{100, 100};
  return card;
}

// The pointer travels 198 units, which takes the dragged centre from 100 to 298 and its left edge
// to 248. Snapping adds the missing 2 and commits 300; the other two cases commit 298. The y
// centres, 100 and 600, are too far apart to match.
TEST(CanvasAlignmentEngine, ACardDragSnapsToItsNeighbourAndShowsGuidesUntilItEnds) {
  struct Case {
    const char* name;
    bool panning;
    bool extend;
    double committedX;
    bool guided;
  };
  // The dragged card's left edge ends 2 units short of the neighbour's left edge (250).
  const Case cases[] = {{"snaps", false, false, 300, true},
                        {"panning computes nothing", true, false, 298, false},
                        {"held modifier suppresses the offset", false, true, 298, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CanvasState state;
    const CanvasCard dragged = alignmentCard(100, 100);
    const CanvasCard neighbour = alignmentCard(300, 600);
    state.setCards({dragged, neighbour});
    state.setPanning(c.panning);
    state.setExtendSelectionHeld(c.extend);
    auto session = CanvasCAInteractionRouter::beginCardInteraction(QPointF(100, 100), state);
    ASSERT_TRUE(session);
    CanvasCAInteractionRouter::updateCardDrag(*session, QPointF(298, 100), state);
    EXPECT_EQ(state.alignmentGuides().isEmpty(), !c.guided);
    CanvasCAInteractionRouter::endCardInteraction(*session, state);
    EXPECT_TRUE(state.alignmentGuides().isEmpty()) << "the guides go when the drag ends";
    EXPECT_DOUBLE_EQ(state.card(dragged.id)->worldPosition.x, c.committedX);
  }
}

// A screen position is world × zoom + offset. For the vertical guide x is 200 × 0.5 + 100 = 200
// and the ends 0 and 400 land at 50 and 250; for the horizontal one y is 200 × 0.5 + 50 = 150.
TEST(CanvasAlignmentOverlay, PlacesGuidesUnderTheCamera) {
  struct Case {
    Guide::Axis axis;
    QLineF expected;
  };
  const Case cases[] = {{Guide::Axis::vertical, QLineF(200, 50, 200, 250)},
                        {Guide::Axis::horizontal, QLineF(100, 150, 300, 150)}};
  for (const Case& c : cases) {
    Guide guide;
    guide.axis = c.axis;
    guide.worldCoordinate = 200;
    guide.perpMin = 0;
    guide.perpMax = 400;
    EXPECT_EQ(CanvasAlignmentOverlay::screenLine(guide, QPointF(100, 50), 0.5), c.expected);
  }
}

}  // namespace
}  // namespace vorn
