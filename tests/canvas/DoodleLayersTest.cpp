/*
 * Checks how a doodle stroke's points become a filled outline, and how the reconciler keeps a
 * layer per stroke in step with a list. The geometry tests call the outline and smoothing
 * functions directly with small numbers that can be worked out by hand. The reconciler tests share
 * a fixture and call reconcile several times in a row, since what a call does depends on what
 * earlier calls mounted and recorded. Whether a layer was rebuilt is read from a marker path
 * planted on it, and whether anything was touched at all from the host's change count.
 */
#include "canvas/layers/CanvasDoodleReconciler.h"
#include "canvas/layers/DoodleGeometry.h"
#include "editor/CanvasState.h"

#include "RecordingLayerHost.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vorn {
namespace {

DoodleStroke doodleStroke(QList<DoodlePoint> points, double thickness = 4) {
  DoodleStroke stroke;
  stroke.id = QUuid::createUuid();
  stroke.baseThickness = thickness;
  stroke.points = std::move(points);
  return stroke;
}

void expectDoodlePointNear(const QPointF& actual, const QPointF& expected) {
  EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
  EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
}

TEST(DoodleGeometry, DrawsASinglePointAsADotSizedByPressure) {
  struct Case {
    double pressure;
    double radius;
  };
  // At base thickness 4, pressure 0.5 gives a dot as wide as the thickness, so radius 2. Pressure
  // 0 still leaves a visible dot of radius 0.5, and pressures outside 0 to 1 draw like the nearer
  // end of that range: -1 like 0, and 2 like 1.
  const Case cases[] = {{0.5, 2}, {0, 0.5}, {-1, 0.5}, {1, 4}, {2, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pressure);
    const QPainterPath dot = doodleStrokeOutlinePath(doodleStroke({{10, 20, c.pressure}}), 0);
    const QRectF box = dot.boundingRect();
    EXPECT_NEAR(box.width(), 2 * c.radius, 1e-9);
    EXPECT_NEAR(box.height(), 2 * c.radius, 1e-9);
    expectDoodlePointNear(box.center(), QPointF(10, 20));
  }
  // A stroke without points has nothing to outline, so the path stays empty instead of holding a
  // dot.
  EXPECT_TRUE(doodleStrokeOutlinePath(doodleStroke({}), 4).isEmpty());
}

TEST(DoodleGeometry, OutlinesASegmentWithEdgesAndRoundCaps) {
  const QPainterPath outline = doodleStrokeOutlinePath(doodleStroke({{0, 0, 0.5}, {10, 0, 0.5}}), 0);
  // The outline starts with one long edge, offset from the centre line by the half-width 2, so
  // elements 0 and 1 are the segment's ends moved to y = 2.
  expectDoodlePointNear(outline.elementAt(0), QPointF(0, 2));
  expectDoodlePointNear(outline.elementAt(1), QPointF(10, 2));
  // The caps bulge outwards by the half-width at both ends.
  const QRectF box = outline.boundingRect();
  EXPECT_NEAR(box.left(), -2, 1e-6);
  EXPECT_NEAR(box.right(), 12, 1e-6);
  EXPECT_NEAR(box.top(), -2, 1e-6);
  EXPECT_NEAR(box.bottom(), 2, 1e-6);
  EXPECT_TRUE(outline.contains(QPointF(11.5, 0)));
  EXPECT_TRUE(outline.contains(QPointF(-1.5, 0)));
  EXPECT_TRUE(outline.contains(QPointF(5, -1.9)));
  // This corner tells a round cap from a square one: it lies about 2.69 from the end point (10,
  // 0), beyond the radius 2, though inside the bounding box.
  EXPECT_FALSE(outline.contains(QPointF(11.9, 1.9)));
  EXPECT_FALSE(outline.contains(QPointF(-1.9, -1.9)));
}

TEST(DoodleGeometry, SmoothsInteriorPointsOneTwoOne) {
  const QList<DoodlePoint> points = {{0, 0, 0}, {4, 4, 1}, {8, 0, 0}};
  const QList<DoodlePoint> once = CanvasState::smoothStrokePoints(points, 1);
  ASSERT_EQ(once.size(), 3);
  EXPECT_EQ(once.at(0), (DoodlePoint{0, 0, 0}));
  // The weights are 1, 2, 1 over 4, for pressure as well as position: y is (0 + 2 * 4 + 0) / 4 = 2
  // and pressure (0 + 2 * 1 + 0) / 4 = 0.5. The end points have a neighbour on one side only and
  // stay put.
  EXPECT_EQ(once.at(1), (DoodlePoint{4, 2, 0.5}));
  EXPECT_EQ(once.at(2), (DoodlePoint{8, 0, 0}));
  // Each pass starts from the previous pass's points.
  EXPECT_EQ(CanvasState::smoothStrokePoints(points, 2).at(1), (DoodlePoint{4, 1, 0.25}));
  EXPECT_EQ(CanvasState::smoothStrokePoints(points, 0), points);
  // Two points have no interior, so even three passes return them unchanged.
  const QList<DoodlePoint> two = {{0, 0, 0}, {4, 4, 1}};
  EXPECT_EQ(CanvasState::smoothStrokePoints(two, 3), two);
}

TEST(DoodleGeometry, CoincidentPointsGiveAFiniteClosedPath) {
  // Smoothing leaves equal points equal, so the outline is built from segments of length zero.
  // Their direction cannot be found by dividing by the length, which would put NaN into the path.
  const QPainterPath outline = doodleStrokeOutlinePath(doodleStroke({{5, 5, 0.5}, {5, 5, 0.5}, {5, 5, 0.5}}), 2);
  ASSERT_FALSE(outline.isEmpty());
  for (int i = 0; i < outline.elementCount(); ++i) {
    EXPECT_TRUE(std::isfinite(outline.elementAt(i).x));
    EXPECT_TRUE(std::isfinite(outline.elementAt(i).y));
  }
}

// The layer comes first because members are built in the order of declaration, and both the host
// and the reconciler are given it.
struct DoodleFixture {
  std::shared_ptr<Layer> doodleLayer = std::make_shared<Layer>();
  RecordingLayerHost host{doodleLayer};
  CanvasDoodleReconciler reconciler{doodleLayer};
  // Marks a mounted path so a later rebuild shows.
  QPainterPath marker() const {
    // The rectangle lies far from the strokes in these tests, so it cannot be equal to an outline
    // the reconciler builds.
    QPainterPath path;
    path.addRect(QRectF(-1000, -1000, 1, 1));
    return path;
  }
};

TEST(CanvasDoodleReconciler, RebuildsOnlyTheActiveStrokeWhileDrawing) {
  DoodleFixture fixture;
  DoodleStroke still = doodleStroke({{0, 0, 0.5}, {10, 0, 0.5}});
  DoodleStroke drawing = doodleStroke({{0, 20, 0.5}, {5, 22, 0.5}, {10, 20, 0.5}});
  fixture.reconciler.reconcile({still, drawing}, drawing.id);
  ASSERT_EQ(fixture.doodleLayer->sublayers().size(), 2u);
  const auto stillLayer = fixture.reconciler.mountedLayer(still.id);
  const auto drawingLayer = fixture.reconciler.mountedLayer(drawing.id);
  EXPECT_EQ(stillLayer->fillColor(), CanvasDoodleReconciler::fillColor(DoodleColor::ink));
  // The path already encloses the stroke's full width, so the layer is filled and gets no line of
  // its own.
  EXPECT_FALSE(stillLayer->strokeColor().isValid());
  // The active stroke is drawn smoothed.
  EXPECT_EQ(drawingLayer->path(), doodleStrokeOutlinePath(drawing, 4));

  // Same list, same active stroke, unchanged: the fast path touches nothing.
  fixture.host.changes = 0;
  fixture.reconciler.reconcile({still, drawing}, drawing.id);
  EXPECT_EQ(fixture.host.changes, 0);

  // The active stroke grows: only its layer is rebuilt.
  stillLayer->setPath(fixture.marker());
  // The id stays the same while the points grow, so the stroke must keep its layer and have only
  // the path replaced.
  drawing.points.append({15, 25, 0.5});
  fixture.reconciler.reconcile({still, drawing}, drawing.id);
  EXPECT_EQ(stillLayer->path(), fixture.marker());
  EXPECT_EQ(drawingLayer->path(), doodleStrokeOutlinePath(drawing, 4));

  // Drawing ends: the next call runs in full and rebuilds the former active stroke unsmoothed, since its hash
  // changed after it was last recorded.
  drawing.points.append({20, 20, 0.5});
  fixture.reconciler.reconcile({still, drawing}, std::nullopt);
  EXPECT_EQ(drawingLayer->path(), doodleStrokeOutlinePath(drawing, 0));
  EXPECT_EQ(stillLayer->path(), fixture.marker());

  fixture.host.changes = 0;
  fixture.reconciler.reconcile({still, drawing}, std::nullopt);
  EXPECT_EQ(fixture.host.changes, 0);
}

TEST(CanvasDoodleReconciler, KeepsTheSmoothedPathWhenDrawingEndsUnchanged) {
  DoodleFixture fixture;
  // Unlike in the test above, no point is added before drawing ends. The hash still matches the
  // recorded one, so the full pass finds nothing to rebuild and the smoothed outline stays.
  const DoodleStroke drawing = doodleStroke({{0, 20, 0.5}, {5, 22, 0.5}, {10, 20, 0.5}});
  fixture.reconciler.reconcile({drawing}, drawing.id);
  fixture.reconciler.reconcile({drawing}, std::nullopt);
  EXPECT_EQ(fixture.reconciler.mountedLayer(drawing.id)->path(), doodleStrokeOutlinePath(drawing, 4));
}

TEST(CanvasDoodleReconciler, AnActiveIDOutsideTheListSmoothsNothing) {
  DoodleFixture fixture;
  // Three points are needed here: smoothing would pull the middle one down from y = 4, so a
  // smoothed outline would differ from the expected one.
  const DoodleStroke a = doodleStroke({{0, 0, 0.5}, {4, 4, 0.5}, {8, 0, 0.5}});
  const QUuid elsewhere = QUuid::createUuid();
  fixture.reconciler.reconcile({a}, elsewhere);
  const auto layer = fixture.reconciler.mountedLayer(a.id);
  EXPECT_EQ(layer->path(), doodleStrokeOutlinePath(a, 0));

  // The list and the id stay the same: the fast path returns at once.
  layer->setPath(fixture.marker());
  // Cleared after the marker is planted, so that the count covers the reconcile call alone.
  fixture.host.changes = 0;
  fixture.reconciler.reconcile({a}, elsewhere);
  EXPECT_EQ(fixture.host.changes, 0);
  EXPECT_EQ(layer->path(), fixture.marker());
}

TEST(CanvasDoodleReconciler, ReordersWithoutRebuildingAndRemovesWhatLeft) {
  DoodleFixture fixture;
  const DoodleStroke a = doodleStroke({{0, 0, 0.5}, {10, 0, 0.5}});
  const DoodleStroke b = doodleStroke({{0, 10, 0.5}, {10, 10, 0.5}});
  fixture.reconciler.reconcile({a, b}, std::nullopt);
  const auto layerA = fixture.reconciler.mountedLayer(a.id);
  const auto layerB = fixture.reconciler.mountedLayer(b.id);
  // With both layers marked, the new order must come from moving the mounted layers. A rebuild of
  // either would replace its marker.
  layerA->setPath(fixture.marker());
  layerB->setPath(fixture.marker());

  fixture.reconciler.reconcile({b, a}, std::nullopt);
  ASSERT_EQ(fixture.doodleLayer->sublayers().size(), 2u);
  EXPECT_EQ(fixture.doodleLayer->sublayers()[0], layerB);
  EXPECT_EQ(fixture.doodleLayer->sublayers()[1], layerA);
  EXPECT_EQ(layerA->path(), fixture.marker());
  EXPECT_EQ(layerB->path(), fixture.marker());

  fixture.reconciler.reconcile({}, std::nullopt);
  EXPECT_TRUE(fixture.doodleLayer->sublayers().empty());
  EXPECT_TRUE(fixture.reconciler.mountedOrder().isEmpty());
  fixture.host.changes = 0;
  // With nothing mounted and nothing asked for, a repeated empty list must leave the host
  // untouched.
  fixture.reconciler.reconcile({}, std::nullopt);
  EXPECT_EQ(fixture.host.changes, 0);
}

}  // namespace
}  // namespace vorn
