/*
 * Checks where the program monitor puts its picture, what width a preview surface reports, and how
 * dragging the picture edits a clip. The geometry tests feed tables to plain functions. The gizmo
 * tests follow a drag from beginMove, which gives the clip an enabled transform, through moveTo,
 * which turns points into fractions of the picture, to endMove, which closes the undo step. That
 * step also has to close when the controller goes away early, or later edits would be merged into
 * it.
 */
#include "WorkspaceFixture.h"

#include "editor/TimelineState.h"
#include "storage/HistoryStore.h"
#include "support/TestUuid.h"
#include "timeline/monitor/ProgramGizmo.h"
#include "timeline/monitor/ProgramMonitorGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace vorn {
namespace {

using test::WorkspaceFixture;

TEST(ProgramMonitorGeometryTest, FitsThePictureInsideTheMarginsOrGivesNothingForABadRatio) {
  struct Case {
    QSizeF size;
    double ratio;
    QRectF expected;
  };
  const double landscape = 1920.0 / 1080.0;
  // The expected numbers come from margins of 18 at the left, top and right and 44 at the bottom.
  // For 1000 × 700 that leaves 964 × 638; at 16:9 the picture is 964 × 542.25, and half of the
  // spare 95.75 below the top margin puts it at 65.875. For 1600 × 500 the height left is 438,
  // which makes the width 778.67.
  const std::vector<Case> cases = {
      {{1000, 700}, landscape, {18, 65.875, 964, 542.25}},            // width-limited
      {{1600, 500}, landscape, {410.6666667, 18, 778.6666667, 438}},  // height-limited
      {{1000, 700}, 0, {0, 0, 0, 0}},                                 // no ratio
      {{1000, 700}, -1.5, {0, 0, 0, 0}},
      {{10, 20}, 1, {18, 18, 1, 1}},  // a surface smaller than its margins keeps a point of picture
  };
  for (const Case& c : cases) {
    const QRectF rect = programMonitorFittedRect(c.size, c.ratio);
    EXPECT_NEAR(rect.x(), c.expected.x(), 1e-6) << c.size.width() << "x" << c.size.height() << " r=" << c.ratio;
    EXPECT_NEAR(rect.y(), c.expected.y(), 1e-6);
    EXPECT_NEAR(rect.width(), c.expected.width(), 1e-6);
    EXPECT_NEAR(rect.height(), c.expected.height(), 1e-6);
  }
}

TEST(ProgramMonitorGeometryTest, ReportsThePictureWidthInPixelsOnlyWhileActive) {
  struct Case {
    QSizeF size;
    double ratio;
    bool active;
    double scale;
    std::optional<double> expected;
  };
  // No margins come off here: a height of 400 at 16:9 is about 711.1 wide, and a scale of 2 makes
  // it 1422.2 pixels. An inactive surface, an empty side or a ratio of 0 gives no width at all,
  // which is not the same as a width of 0.
  const std::vector<Case> cases = {
      {{1000, 400}, 16.0 / 9.0, true, 2, 400 * 16.0 / 9.0 * 2},  // height-limited
      {{500, 700}, 16.0 / 9.0, true, 1, 500},                    // width-limited
      {{500, 700}, 16.0 / 9.0, true, 0.5, 500},                  // the scale counts as at least 1
      {{500, 700}, 16.0 / 9.0, false, 2, std::nullopt},
      {{0, 700}, 16.0 / 9.0, true, 2, std::nullopt},
      {{500, 700}, 0, true, 2, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<double> width = previewSurfaceReportedWidth(c.size, c.ratio, c.active, c.scale);
    ASSERT_EQ(width.has_value(), c.expected.has_value()) << c.size.width() << " active=" << c.active;
    if (width) {
      EXPECT_NEAR(*width, *c.expected, 1e-9);
    }
  }
}

class ProgramGizmoTest : public WorkspaceFixture {
 protected:
  // Returns a copy of the clip's first transform as the state has it now, so call it again after
  // each edit. An empty result means either no such clip or no transform on it.
  std::optional<Modifier> transformOf(EditorState& state, const QUuid& clipID) {
    const std::optional<Clip> clip = state.clip(clipID);
    if (!clip) return std::nullopt;
    for (const Modifier& modifier : clip->modifiers) {
      if (modifier.kindID == ProgramGizmoController::kTransformKindID) return modifier;
    }
    return std::nullopt;
  }
};

TEST_F(ProgramGizmoTest, ADragAppendsAnEnabledTransformMovesItAndUndoesAsOneStep) {
  EditorState& state = openWorkspaceEditor(threeTrackProject());
  // The player is made ready before play(), and the assert makes sure that playback runs, so that
  // the stop expected from beginMove is a real change.
  player->ready = true;
  state.timelineState().play();
  ASSERT_TRUE(state.timelineState().isPlaying());
  const qsizetype undoBefore = state.historyStore().undoCount();

  ProgramGizmoController controller;
  ASSERT_TRUE(controller.beginMove(state, firstClip()));
  EXPECT_FALSE(state.timelineState().isPlaying());
  // The transform is there before the first movement: beginMove itself appends it.
  std::optional<Modifier> transform = transformOf(state, firstClip());
  ASSERT_TRUE(transform.has_value());
  EXPECT_TRUE(transform->isEnabled);

  // Many movements of one drag over a 500 × 250 picture: 100 points right and 50 up.
  controller.moveTo({20, -10}, {500, 250});
  // Each translation is the total since the drag began, not a step from the one before. The last
  // gives 100 / 500 = 0.2 across and, as the offset grows upwards while points grow downwards, 50
  // / 250 = 0.2 up. Adding all three would give 0.36 across.
  controller.moveTo({60, -30}, {500, 250});
  controller.moveTo({100, -50}, {500, 250});
  controller.endMove();
  transform = transformOf(state, firstClip());
  ASSERT_TRUE(transform.has_value());
  const TransformModifier::TransformValues values = TransformModifier::read(*transform);
  EXPECT_NEAR(values.offsetX, 0.2, 1e-9);
  EXPECT_NEAR(values.offsetY, 0.2, 1e-9);
  EXPECT_DOUBLE_EQ(values.scaleX, 1);
  EXPECT_EQ(state.historyStore().undoCount(), undoBefore + 1);
  EXPECT_EQ(state.undoCoalescingDepth(), 0);

  // Appending the transform and moving it share one step, so a single undo takes the transform
  // away altogether.
  state.undo();
  EXPECT_FALSE(transformOf(state, firstClip()).has_value());
}

TEST_F(ProgramGizmoTest, ADisabledTransformIsSwitchedOnAndMovedFromItsOwnValues) {
  Project project = threeTrackProject();
  Modifier existing;
  existing.id = uuid(70);
  existing.kindID = ProgramGizmoController::kTransformKindID;
  existing.isEnabled = false;
  existing.parameters = TransformModifier::shared().defaultParameters();
  // The last two numbers are the offsets. The drag adds 50 / 500 to -0.1, which gives 0, and takes
  // 25 / 250 from 0.05, which gives -0.05. The scale of 1.5 has to come through unchanged.
  TransformModifier::write({1.5, 1.5, 0, -0.1, 0.05}, existing.parameters);
  project.timeline.tracks.first().clips.first().modifiers.append(existing);
  EditorState& state = openWorkspaceEditor(project);
  const qsizetype undoBefore = state.historyStore().undoCount();

  ProgramGizmoController controller;
  ASSERT_TRUE(controller.beginMove(state, firstClip()));
  controller.moveTo({50, 25}, {500, 250});
  controller.endMove();
  const std::optional<Modifier> transform = transformOf(state, firstClip());
  ASSERT_TRUE(transform.has_value());
  EXPECT_EQ(transform->id, existing.id);
  EXPECT_TRUE(transform->isEnabled);
  const TransformModifier::TransformValues values = TransformModifier::read(*transform);
  EXPECT_NEAR(values.offsetX, 0.0, 1e-9);
  EXPECT_NEAR(values.offsetY, -0.05, 1e-9);
  EXPECT_DOUBLE_EQ(values.scaleX, 1.5);
  EXPECT_EQ(state.historyStore().undoCount(), undoBefore + 1);
  // Switching the transform on belongs to the drag's own step, so the undo leaves the modifier in
  // place and disabled again.
  state.undo();
  EXPECT_FALSE(transformOf(state, firstClip())->isEnabled);
}

TEST_F(ProgramGizmoTest, AControllerGoneMidDragClosesItsUndoStep) {
  EditorState& state = openWorkspaceEditor(threeTrackProject());
  {
    // The inner scope ends the controller's life without endMove(), so its destructor has to close
    // the step.
    ProgramGizmoController controller;
    ASSERT_TRUE(controller.beginMove(state, firstClip()));
    controller.moveTo({10, 0}, {500, 250});
    EXPECT_GT(state.undoCoalescingDepth(), 0);
  }
  EXPECT_EQ(state.undoCoalescingDepth(), 0);
  // A later edit records its own step again.
  const qsizetype undoBefore = state.historyStore().undoCount();
  state.timelineState().toggleTrackLock(videoTrack());
  EXPECT_EQ(state.historyStore().undoCount(), undoBefore + 1);
}

TEST_F(ProgramGizmoTest, AMissingClipStartsNoDrag) {
  EditorState& state = openWorkspaceEditor(threeTrackProject());
  ProgramGizmoController controller;
  // A refused start must leave no undo step open, because a caller told false has no drag to end.
  EXPECT_FALSE(controller.beginMove(state, uuid(999)));
  EXPECT_FALSE(controller.isDragging());
  EXPECT_EQ(state.undoCoalescingDepth(), 0);
}

TEST_F(ProgramGizmoTest, OnlyOneSelectedClipOfAVisualTrackCanBeMoved) {
  EditorState& state = openWorkspaceEditor(threeTrackProject());
  ProgramGizmoController controller;
  ProgramGizmoLayer layer(state, controller, QRectF(18, 18, 500, 250), QStringLiteral("16:9 · 1920×1080"));
  EXPECT_FALSE(layer.movableClipID().has_value());
  state.timelineState().selectOnly(firstClip());
  EXPECT_EQ(layer.movableClipID(), firstClip());
  state.timelineState().selectOnly(uuid(kAudioClipID));
  EXPECT_FALSE(layer.movableClipID().has_value());
  state.timelineState().selectOnly(firstClip());
  // The second argument adds to the selection instead of replacing it. Both clips could be moved
  // alone, but together they leave the layer without a single clip to act on.
  state.timelineState().selectClip(uuid(kSecondClipID), true);
  EXPECT_FALSE(layer.movableClipID().has_value());
}

}  // namespace
}  // namespace vorn
