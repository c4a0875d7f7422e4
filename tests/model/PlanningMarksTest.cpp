/*
 * Checks the marks used for planning on a canvas: region boards, arrows, hit targets and doodle
 * strokes. Geometry is tested on small hand-built values whose results can be worked out on paper.
 * The JSON tests read text with decodeJsonText and write it back with encodeJson, so they pin both
 * what is accepted from stored documents and what is written again.
 */
#include "model/CanvasPlanningArrow.h"
#include "model/CanvasPlanningHandles.h"
#include "model/CanvasRegionBoard.h"
#include "model/DoodleStroke.h"
#include "model/JsonCoding.h"

#include <QJsonObject>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace vorn {
namespace {

const QString kCard = QStringLiteral("11111111-2222-3333-4444-555555555555");
const QString kArrow = QStringLiteral("AAAAAAAA-2222-3333-4444-555555555555");

CanvasRegionBoard board(WorldPoint origin, WorldSize size) {
  return CanvasRegionBoard{QUuid::createUuid(), "Act 1", origin, size, {QUuid::createUuid()}};
}

TEST(CanvasRegionBoardTest, ResizeFollowsTheHandleAndKeepsTheMinimumSide) {
  using H = CanvasRegionBoardResizeHandle;
  struct Case {
    H handle;
    WorldPoint to;
    WorldPoint origin;
    WorldSize size;
  };
  // A dragged edge follows the point while the opposite edge stays put, and no side drops below
  // 40. For topLeft at {190, 90} the fixed corner is {200, 100}, which leaves 10 by 10; the sides
  // are raised to 40 and the origin backs off to {160, 60}. Edge handles ignore the other axis, so
  // top takes y = -30 and not x = -50.
  const Case cases[] = {
      {H::right, {500, 7}, {0, 0}, {500, 100}},          {H::right, {10, 7}, {0, 0}, {40, 100}},
      {H::topLeft, {190, 90}, {160, 60}, {40, 40}},      {H::top, {-50, -30}, {0, -30}, {200, 130}},
      {H::bottomLeft, {-20, 300}, {-20, 0}, {220, 300}}, {H::bottom, {999, 10}, {0, 0}, {200, 40}},
  };
  const CanvasRegionBoard original = board({0, 0}, {200, 100});
  for (const Case& c : cases) {
    const CanvasRegionBoard resized = original.resized(c.handle, c.to);
    EXPECT_EQ(resized.worldOrigin, c.origin) << static_cast<int>(c.handle);
    EXPECT_EQ(resized.worldSize, c.size) << static_cast<int>(c.handle);
    EXPECT_EQ(resized.id, original.id);
    EXPECT_EQ(resized.memberCardIDs, original.memberCardIDs);
  }
}

TEST(CanvasRegionBoardTest, NegativeStoredSizeIsStandardisedAndNonFinitePointsChangeNothing) {
  const CanvasRegionBoard flipped = board({100, 100}, {-50, 20});
  // A width of -50 from x = 100 covers 50 to 100, hence origin 50 and width 50. The bottom edge
  // sits at 120, so pulling the top to 0 gives height 120.
  const CanvasRegionBoard resized = flipped.resized(CanvasRegionBoardResizeHandle::top, {3, 0});
  EXPECT_EQ(resized.worldOrigin.x, 50);
  EXPECT_EQ(resized.worldSize.width, 50);
  EXPECT_EQ(resized.worldOrigin.y, 0);
  EXPECT_EQ(resized.worldSize.height, 120);

  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(flipped.resized(CanvasRegionBoardResizeHandle::left, {inf, 0}), flipped);
  // A NaN in y is refused too, although a left drag moves along x.
  EXPECT_EQ(flipped.resized(CanvasRegionBoardResizeHandle::left, {0, std::nan("")}), flipped);
}

TEST(CanvasPlanningArrowTest, PointAlongStraightAndCurvedArrows) {
  CanvasPlanningArrow straight{QUuid::createUuid(), {0, 0}, {10, 20}, std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(straight.pointAt(0.5), (WorldPoint{5, 10}));
  CanvasPlanningArrow curved{QUuid::createUuid(), {0, 0}, {20, 0}, WorldPoint{10, 0}, std::nullopt, std::nullopt};
  // Quadratic curve: at 0.5 the weights are 0.25, 0.5 and 0.25, so x is 0.5 * 10 + 0.25 * 20 = 10.
  // A parameter outside 0 to 1 is clamped to the nearer end.
  EXPECT_EQ(curved.pointAt(0.5), (WorldPoint{10, 0}));
  EXPECT_EQ(curved.pointAt(-1), curved.start);
  EXPECT_EQ(curved.pointAt(3), curved.end);
  CanvasPlanningArrow bent{QUuid::createUuid(), {0, 0}, {20, 0}, WorldPoint{10, 10}, std::nullopt, std::nullopt};
  EXPECT_EQ(bent.pointAt(0.5), (WorldPoint{10, 5}));
}

TEST(CanvasPlanningArrowTest, BareArrowReadsStraightAndWritesBackTheSameThreeKeys) {
  const QByteArray text =
      QStringLiteral(R"({"id": "%1", "start": {"x": 1, "y": 2}, "end": {"x": 3, "y": 4}, "extra": 1})")
          .arg(kArrow)
          .toUtf8();
  const auto arrow = decodeJsonText<CanvasPlanningArrow>(text);
  EXPECT_FALSE(arrow.control);
  EXPECT_FALSE(arrow.startAnchor);
  EXPECT_FALSE(arrow.endAnchor);
  const QJsonObject written = encodeJson(arrow).toObject();
  // Unset optionals are left out and not written as null, and the unknown extra member is dropped
  // on reading.
  EXPECT_EQ(written.keys(), (QStringList{"end", "id", "start"}));
}

TEST(CanvasPlanningArrowTest, LegacyAttachmentsBecomeAnchors) {
  // On a right edge nx is 1 and position becomes ny; on a bottom edge ny is 1 and position becomes
  // nx. Positions are clamped to 0 to 1, so 1.7 ends as 1 and, further down, -0.5 as 0.
  const QByteArray text = QStringLiteral(R"({"id": "%1", "start": {"x": 0, "y": 0}, "end": {"x": 5, "y": 5},
         "startAttachment": {"cardID": "%2", "edge": "right", "position": 0.25},
         "endAttachment": {"cardID": "%2", "edge": "bottom", "position": 1.7}})")
                              .arg(kArrow, kCard)
                              .toUtf8();
  const auto arrow = decodeJsonText<CanvasPlanningArrow>(text);
  ASSERT_TRUE(arrow.startAnchor);
  EXPECT_EQ(arrow.startAnchor->target, CanvasPlanningAnchorTarget::card(QUuid(kCard)));
  EXPECT_EQ(arrow.startAnchor->nx, 1);
  EXPECT_EQ(arrow.startAnchor->ny, 0.25);
  ASSERT_TRUE(arrow.endAnchor);
  EXPECT_EQ(arrow.endAnchor->nx, 1);
  EXPECT_EQ(arrow.endAnchor->ny, 1);

  const QJsonObject written = encodeJson(arrow).toObject();
  EXPECT_TRUE(written.contains("startAnchor"));
  EXPECT_FALSE(written.contains("startAttachment"));
  EXPECT_EQ(written["startAnchor"].toObject()["target"].toObject()["card"].toObject()["_0"].toString(), kCard);
  EXPECT_EQ(decodeJson<CanvasPlanningArrow>(written), arrow);

  const auto low =
      CanvasPlanningArrowAnchor::fromLegacyAttachment({QUuid(kCard), CanvasPlanningCardEdge::bottom, -0.5});
  EXPECT_EQ(low.nx, 0);
  EXPECT_EQ(low.ny, 1);
}

TEST(CanvasPlanningArrowTest, AnchorWinsOverEvenAMalformedAttachment) {
  // The attachment has no cardID and an unknown edge, yet the read must succeed: once startAnchor
  // is present, the old member may not be decoded at all. The stray note beside the region case is
  // ignored too.
  const QByteArray text = QStringLiteral(R"({"id": "%1", "start": {"x": 0, "y": 0}, "end": {"x": 5, "y": 5},
         "startAnchor": {"target": {"region": {"_0": "%2"}, "note": 1}, "nx": 0.5, "ny": 0},
         "startAttachment": {"edge": "middle"}})")
                              .arg(kArrow, kCard)
                              .toUtf8();
  const auto arrow = decodeJsonText<CanvasPlanningArrow>(text);
  ASSERT_TRUE(arrow.startAnchor);
  EXPECT_EQ(arrow.startAnchor->target, CanvasPlanningAnchorTarget::region(QUuid(kCard)));
}

TEST(PlanningHitTargetTest, CasesAndHandlesDistinguishTargets) {
  const QUuid id = QUuid::createUuid();
  using T = CanvasPlanningHitTarget;
  EXPECT_NE(T::regionBoardResizeHandle(id, CanvasRegionBoardResizeHandle::top),
            T::regionBoardResizeHandle(id, CanvasRegionBoardResizeHandle::left));
  EXPECT_NE(T::arrow(id), T::regionBoard(id));
  EXPECT_EQ(T::arrowHandleTarget(id, CanvasPlanningArrowHandle::control),
            T::arrowHandleTarget(id, CanvasPlanningArrowHandle::control));
  EXPECT_EQ(qHash(T::arrow(id)), qHash(T::arrow(id)));
  EXPECT_EQ(handleFractions(CanvasRegionBoardResizeHandle::right), (std::pair<double, double>{1, 0.5}));
}

TEST(DoodleStrokeTest, BoundsGrowByTwiceTheThickness) {
  DoodleStroke stroke{QUuid::createUuid(), DoodleColor::onSurface, 3, {{10, 20, 0.5}}};
  ASSERT_TRUE(stroke.bounds());
  // The margin is 2 * 3 = 6 on each side of the single point: 10 - 6 = 4, 20 - 6 = 14, and 12
  // across.
  EXPECT_EQ(*stroke.bounds(), QRectF(4, 14, 12, 12));
  stroke.points.clear();
  // Without points there is no rectangle to give, so the result is empty; the stroke must still be
  // written with an empty points array.
  EXPECT_FALSE(stroke.bounds());
  const QJsonObject written = encodeJson(stroke).toObject();
  EXPECT_TRUE(written["points"].isArray());
  EXPECT_EQ(written["color"].toString(), "onSurface");
  EXPECT_EQ(decodeJson<DoodleStroke>(written), stroke);
}

}  // namespace
}  // namespace vorn
