/*
 * Covers freehand strokes on a CanvasState: the tool rule, drawing, smoothing and erasing. A
 * stroke joins the list as soon as it begins, grows by extending, and is smoothed or dropped when
 * it ends. Beginning and erasing ask the mutation hook, whose calls the fixture counts and whose
 * answer it controls. The stroke being drawn is tracked by its id, and erasing passes it over.
 */
#include "editor/CanvasState.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using Tool = CanvasState::CanvasTool;

struct StrokeFixture : ::testing::Test {
  CanvasState state;
  int hookCalls = 0;
  bool allow = true;

  void SetUp() override {
    state.setOnWillMutate([this] {
      ++hookCalls;
      return allow;
    });
  }

  // A horizontal stroke of the given points, spaced 10 apart, pressure 0.5, thickness 2.
  DoodleStroke line(int points) {
    DoodleStroke stroke;
    stroke.id = QUuid::createUuid();
    stroke.baseThickness = 2;
    for (int i = 0; i < points; ++i) stroke.points.append(DoodlePoint{10.0 * i, 0, 0.5});
    return stroke;
  }
};

TEST_F(StrokeFixture, ToolChangeRule) {
  QSignalSpy tools(&state, &CanvasState::activeToolChanged);
  // Requests for the doodle and eraser tools are ignored, so the active tool stays as it was.
  state.setActiveTool(Tool::doodle);
  EXPECT_EQ(state.activeTool(), Tool::select);
  state.setActiveTool(Tool::eraser);
  EXPECT_EQ(state.activeTool(), Tool::select);
  state.setPlanningHaloProbe(QPointF(1, 1));
  state.setActiveTool(Tool::arrow);
  EXPECT_EQ(state.activeTool(), Tool::arrow);
  EXPECT_TRUE(state.planningHaloProbe().has_value());
  state.setActiveTool(Tool::regionBoard);
  EXPECT_FALSE(state.planningHaloProbe().has_value());
  state.setActiveTool(Tool::select);
  const int changes = tools.count();
  state.setPlanningHaloProbe(QPointF(2, 2));
  state.setActiveTool(Tool::select);  // unchanged: no announcement, but the probe is still cleared
  EXPECT_EQ(tools.count(), changes);
  EXPECT_FALSE(state.planningHaloProbe().has_value());
}

TEST_F(StrokeFixture, BeginClampsPressureAndAsksTheHook) {
  struct Case {
    std::optional<double> given;
    double stored;
  };
  for (const Case& c : {Case{std::nullopt, 0.5}, Case{1.7, 1}, Case{-0.2, 0}}) {
    state.beginStroke(QPointF(1, 2), c.given);
    EXPECT_EQ(state.strokes().last().points.first().pressure, c.stored);
  }
  EXPECT_EQ(hookCalls, 3);
  allow = false;
  // A refused begin must leave both the list and the active id alone, or later extensions would go
  // to the wrong stroke.
  const auto active = state.activeStrokeID();
  state.beginStroke(QPointF(0, 0));
  EXPECT_EQ(state.strokes().size(), 3);
  EXPECT_EQ(state.activeStrokeID(), active);
}

TEST_F(StrokeFixture, DrawingExtendsEndsAndSmooths) {
  state.beginStroke(QPointF(0, 0));
  state.endStroke();  // a click without movement leaves nothing
  EXPECT_TRUE(state.strokes().isEmpty());
  EXPECT_FALSE(state.activeStrokeID().has_value());

  state.beginStroke(QPointF(0, 0), 0.2);
  state.extendStroke(QPointF(0.3, 0), 0.9);  // too close: only the pressure changes
  // A point 0.3 away is not added, but its pressure replaces that of the last point; at distance 1
  // a new point is stored.
  EXPECT_EQ(state.strokes().last().points.size(), 1);
  EXPECT_EQ(state.strokes().last().points.last().pressure, 0.9);
  state.extendStroke(QPointF(1, 0), 0.5);
  state.endStroke();
  EXPECT_EQ(state.strokes().last().points.size(), 2);  // two points stay as drawn
  EXPECT_EQ(state.strokes().last().points.last().x, 1);

  // Each pass replaces an inner point by (previous + 2 × itself + next) / 4 and keeps both ends. A
  // pass reads just the values from before it: the middle y is (0 + 2 × 10 + 0) / 4 = 5, whereas
  // reusing the new 2.5 of its neighbour would give 5.625.
  const QList<DoodlePoint> raw{{0, 0, 0}, {10, 0, 1}, {20, 10, 0}, {30, 0, 1}, {40, 0, 0}};
  const QList<DoodlePoint> smoothed = CanvasState::smoothStrokePoints(raw, 2);
  EXPECT_EQ(smoothed.first(), raw.first());
  EXPECT_EQ(smoothed.last(), raw.last());
  // First pass: (10,2.5,.5) (20,5,0.5) (30,2.5,.5); second pass on those.
  EXPECT_DOUBLE_EQ(smoothed.at(1).y, (0 + 2 * 2.5 + 5) / 4.0);
  EXPECT_DOUBLE_EQ(smoothed.at(2).y, (2.5 + 2 * 5 + 2.5) / 4.0);
  EXPECT_DOUBLE_EQ(smoothed.at(1).pressure, (0 + 2 * 0.5 + 0.5) / 4.0);
  // The two begins account for both calls; extending and ending a stroke do not ask.
  EXPECT_EQ(hookCalls, 2);
}

TEST_F(StrokeFixture, ErasingSplitsStrokesIntoNewOnes) {
  const DoodleStroke stroke = line(11);  // x = 0…100
  state.setStrokes({stroke});
  state.eraseStrokes(QPointF(50, 0), 3);  // reach 3 + 2 × 1.0 × 0.5 = 4 removes only x = 50
  // The cut leaves x = 0 to 40 and 60 to 100. Both pieces get new ids but keep the thickness, and
  // the whole erase asks the hook once.
  ASSERT_EQ(state.strokes().size(), 2);
  EXPECT_EQ(state.strokes().at(0).points.size(), 5);
  EXPECT_EQ(state.strokes().at(1).points.size(), 5);
  EXPECT_NE(state.strokes().at(0).id, stroke.id);
  EXPECT_EQ(state.strokes().at(0).baseThickness, stroke.baseThickness);
  EXPECT_EQ(hookCalls, 1);

  // Near but not reaching any point: no change, no hook.
  state.eraseStrokes(QPointF(25, 6), 0);
  // With radius 0 the reach is still 0 + 2 × 1.0 × 0.5 = 1, while the nearest points, at x = 20
  // and 30, are about 7.8 away.
  EXPECT_EQ(hookCalls, 1);
  // Erasing every point removes the piece; a negative radius behaves as 0.
  state.setStrokes({line(2)});
  state.eraseStrokes(QPointF(0, 0), -5);
  // The reach of 1 takes just the point at x = 0. The one at x = 10 is left alone, and a piece of
  // a single point is not kept.
  EXPECT_TRUE(state.strokes().isEmpty());
}

TEST_F(StrokeFixture, TheStrokeBeingDrawnIsNeverErased) {
  state.beginStroke(QPointF(0, 0));
  state.extendStroke(QPointF(10, 0), 0.5);
  const auto drawn = state.strokes();
  // Radius 50 covers both points, so it is the missing end of the stroke that protects it, not the
  // distance.
  state.eraseStrokes(QPointF(0, 0), 50);
  EXPECT_EQ(state.strokes(), drawn);
  state.cancelActiveStroke();
  EXPECT_TRUE(state.strokes().isEmpty());
  EXPECT_FALSE(state.activeStrokeID().has_value());
}

}  // namespace
}  // namespace vorn
