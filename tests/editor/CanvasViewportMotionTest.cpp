/*
 * Drives the canvas camera with a hand-stepped clock and checks the arithmetic of its motion. The
 * first group calls plain functions: scroll normalisation, the easing factor and the thresholds
 * that choose a level of detail. The second queues pan, scroll or zoom input on a CanvasState and
 * calls flushViewportMotion, which moves the camera and, for scroll and zoom, keeps a target that
 * later flushes ease towards. Called without an argument the flush measures its interval on the
 * fake wall clock. Panning ends separately, through a task that comes due when the clock is
 * advanced.
 */
#include "CanvasFakeMotionClock.h"
#include "CanvasTestCards.h"
#include "editor/CanvasCardFidelity.h"
#include "editor/CanvasInteractionStore.h"
#include "editor/CanvasLOD.h"
#include "editor/CanvasState.h"
#include "editor/CanvasViewport.h"
#include "editor/ImageZoomBucket.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

namespace vorn {
namespace {

using canvastest::FakeMotionClock;

// ---- Value types ----------------------------------------------------------------------------------

TEST(CanvasViewportTest, ScrollDeltasAreNormalisedPerDevice) {
  struct Case {
    QPointF raw;
    bool precise;
    bool momentum;
    QPointF expected;
  };
  // The limit applies to each axis, before the damping. In the fourth row x goes from 100 to 64 to
  // 52.48, while y is below the limit and only shrinks from 3 to 2.46. In the last row -30 becomes
  // -24 and then -19.68.
  const Case cases[] = {
      {{25, -25}, false, false, {24, -24}},   // wheel: clamped to 10 notches of 2.4
      {{1, 0}, false, false, {2.4, 0}},       //
      {{100, -100}, true, false, {64, -64}},  // trackpad: one to one, at most 64
      {{100, 3}, true, true, {52.48, 2.46}},  // inertial: damped by 0.82
      {{-30, 0}, false, true, {-19.68, 0}},   // inertial wheel
  };
  for (const Case& c : cases) {
    const QPointF got = CanvasViewport::normalizedScrollDelta(c.raw, c.precise, c.momentum);
    EXPECT_NEAR(got.x(), c.expected.x(), 1e-9) << c.raw.x();
    EXPECT_NEAR(got.y(), c.expected.y(), 1e-9) << c.raw.y();
  }
}

// The factor is 1 - exp(-dt / 0.018) with dt held between 1/240 s and 1/30 s. So 0.001 s gives the
// 0.2066 of 1/240 s, and 0.5 s the 0.843 of 1/30 s: a stalled frame can't jump all the way to the
// target.
TEST(CanvasViewportTest, StepFactorIsLimitedToTheFrameIntervalRange) {
  EXPECT_EQ(CanvasViewport::stepFactor(0.001), 0.20664261282944407);
  EXPECT_EQ(CanvasViewport::stepFactor(1.0 / 240.0), 0.20664261282944407);
  EXPECT_EQ(CanvasViewport::stepFactor(0.5), 0.8430537441792865);
  EXPECT_NEAR(CanvasViewport::stepFactor(0.018), 1 - std::exp(-1.0), 1e-15);
  EXPECT_NEAR(CanvasViewport::stepFactor(1.0 / 30.0), 0.8430537441792865, 1e-15);
}

TEST(CanvasViewportTest, StepEasesOffsetAndZoomIndependentlyAndClampsZoom) {
  CanvasViewport current({0, 0}, 1.0);
  CanvasViewport target({100, -50}, 2.0);
  const double a = 1 - std::exp(-1.0);
  CanvasViewport next = current.step(target, 0.018);
  EXPECT_NEAR(next.offset.x(), 100 * a, 1e-9);
  EXPECT_NEAR(next.offset.y(), -50 * a, 1e-9);
  EXPECT_NEAR(next.zoom, 1.0 + a, 1e-9);

  // A target outside the range (built field by field) still gives a zoom in range.
  CanvasViewport wild;
  wild.zoom = 40;
  // Unclamped, a step from 2.0 towards 40 would land near 34, so the range of 0.15 to 2.0 has to
  // hold for the result.
  EXPECT_EQ(CanvasViewport({0, 0}, 2.0).step(wild, 0.5).zoom, 2.0);
  wild.zoom = -40;
  EXPECT_EQ(CanvasViewport({0, 0}, 0.15).step(wild, 0.5).zoom, 0.15);
}

TEST(CanvasViewportTest, LevelOfDetailAndImageBucketHaveHysteresis) {
  struct LODCase {
    CanvasLOD from;
    double zoom;
    CanvasLOD to;
  };
  // At 0.6 both detail and glance keep what they have, because detail is entered only above 0.65.
  // Falling can skip a level, as from detail to overview at 0.29, but rising takes one level per
  // call: overview at 1.5 gives glance first.
  const LODCase lods[] = {
      {CanvasLOD::detail, 0.6, CanvasLOD::detail},      {CanvasLOD::detail, 0.5, CanvasLOD::glance},
      {CanvasLOD::detail, 0.29, CanvasLOD::overview},   {CanvasLOD::glance, 0.6, CanvasLOD::glance},
      {CanvasLOD::glance, 0.65, CanvasLOD::glance},     {CanvasLOD::glance, 0.66, CanvasLOD::detail},
      {CanvasLOD::glance, 0.29, CanvasLOD::overview},   {CanvasLOD::overview, 0.35, CanvasLOD::overview},
      {CanvasLOD::overview, 0.36, CanvasLOD::overview}, {CanvasLOD::overview, 0.37, CanvasLOD::glance},
      {CanvasLOD::overview, 1.5, CanvasLOD::glance},
  };
  for (const LODCase& c : lods) {
    EXPECT_EQ(nextCanvasLOD(c.from, c.zoom), c.to) << static_cast<int>(c.from) << " at " << c.zoom;
  }
  struct BucketCase {
    ImageZoomBucket from;
    double zoom;
    ImageZoomBucket to;
  };
  // 1.05 stays standard when coming from standard and full when coming from full. Without such a
  // gap, a zoom wavering around one threshold would switch images back and forth.
  const BucketCase buckets[] = {
      {ImageZoomBucket::low, 0.75, ImageZoomBucket::low},
      {ImageZoomBucket::low, 0.76, ImageZoomBucket::standard},
      {ImageZoomBucket::standard, 1.05, ImageZoomBucket::standard},
      {ImageZoomBucket::standard, 1.15, ImageZoomBucket::full},
      {ImageZoomBucket::standard, 0.59, ImageZoomBucket::low},
      {ImageZoomBucket::full, 1.05, ImageZoomBucket::full},
      {ImageZoomBucket::full, 0.99, ImageZoomBucket::standard},
  };
  for (const BucketCase& c : buckets) {
    EXPECT_EQ(nextImageZoomBucket(c.from, c.zoom), c.to) << static_cast<int>(c.from) << " at " << c.zoom;
  }
}

TEST(CanvasViewportTest, FidelityOrderAndRenderScales) {
  EXPECT_LT(CanvasCardFidelity::standard, CanvasCardFidelity::high);
  EXPECT_LT(CanvasCardFidelity::high, CanvasCardFidelity::full);
  EXPECT_FALSE(CanvasCardFidelity::full < CanvasCardFidelity::full);
  EXPECT_EQ(renderScale(CanvasCardFidelity::standard), 1.5);
  EXPECT_EQ(renderScale(CanvasCardFidelity::high), 2.25);
  EXPECT_EQ(renderScale(CanvasCardFidelity::full), 2.5);
}

// ---- Motion ---------------------------------------------------------------------------------------

struct CanvasMotionFixture : ::testing::Test {
  // Declared before the state so that it is destroyed after it, since the state holds a clock
  // obtained from this object.
  FakeMotionClock fake;
  CanvasState state;

  void SetUp() override { state.setMotionClock(fake.clock()); }

  // Fills the presentation cache so that a test can see whether a command emptied it.
  void seedPresentationCache() {
    state.interactionStore().presentationCache.insert(QUuid::createUuid(), CardPresentation{});
  }
  bool presentationCacheEmpty() { return state.interactionStore().presentationCache.isEmpty(); }
};

TEST_F(CanvasMotionFixture, FlushWithNothingQueuedChangesNothing) {
  QSignalSpy offsets(&state, &CanvasState::viewportOffsetChanged);
  state.flushViewportMotion();
  EXPECT_EQ(offsets.count(), 0);
  EXPECT_FALSE(state.lastViewportMotionFlushTime().has_value());
  EXPECT_FALSE(state.pendingViewportMotionTarget().has_value());
  EXPECT_FALSE(state.isPanning());
}

TEST_F(CanvasMotionFixture, ScrollStepsUseClampedFrameIntervals) {
  // Without an earlier flush time there is no interval to measure, so 1/120 s is assumed. The
  // factor is then about 0.37, and the camera covers about 37 of the 100 queued.
  const double a120 = 1 - std::exp(-(1.0 / 120.0) / CanvasViewport::kEasingTimeConstant);
  state.pendingScrollPanDelta = QSizeF(100, 0);
  state.flushViewportMotion();  // first step after idle: 1/120 s
  EXPECT_NEAR(state.viewportOffset().x(), 100 * a120, 1e-9);
  ASSERT_TRUE(state.pendingViewportMotionTarget().has_value());
  EXPECT_EQ(state.pendingViewportMotionTarget()->offset, QPointF(100, 0));
  EXPECT_EQ(*state.lastViewportMotionFlushTime(), fake.shared->wall);

  struct Step {
    double wait;
    double alpha;
  };
  // Waits outside the range count as its ends, 1/240 s and 1/30 s. From about 37.1 the camera goes
  // to about 50.1 and then to about 92.2.
  const Step steps[] = {{0.001, 0.20664261282944407}, {5.0, 0.8430537441792865}};
  for (const Step& step : steps) {
    fake.shared->wall += step.wait;  // only the wall clock: the pan stays unsettled
    const double before = state.viewportOffset().x();
    state.flushViewportMotion();
    if (!state.pendingViewportMotionTarget()) break;
    EXPECT_NEAR(state.viewportOffset().x(), before + (100 - before) * step.alpha, 1e-9) << step.wait;
  }
}

TEST_F(CanvasMotionFixture, PassedIntervalIsUsedUnclampedAndLeavesFlushTimeAlone) {
  state.pendingScrollPanDelta = QSizeF(0, 100);
  state.flushViewportMotion(0.001);
  // The passed interval reaches stepFactor, whose own lower limit makes 0.001 s act as 1/240 s, so
  // about 20.7 of the 100 are covered.
  const double alpha = CanvasViewport::stepFactor(0.001);
  EXPECT_NEAR(state.viewportOffset().y(), 100 * alpha, 1e-9);
  EXPECT_FALSE(state.lastViewportMotionFlushTime().has_value());
}

TEST_F(CanvasMotionFixture, ZoomBurstIsLimitedToOneStepAboutTheLastAnchor) {
  struct Case {
    QList<double> factors;
    double startZoom;
    double expectedZoom;
  };
  // Factors queued before one flush are multiplied and the product is held between 1/1.2 and 1.2,
  // so 2.25 becomes 1.2 while 1.1 times 1.05 passes. The zoom range applies afterwards: 1.9 times
  // 1.2 is 2.28 and ends at 2.0.
  const Case cases[] = {
      {{1.5, 1.5}, 1.0, 1.2},          // ratio 2.25 → 1.2
      {{0.5}, 1.0, 1.0 / 1.2},         // ratio 0.5 → 1/1.2
      {{1.1, 1.05}, 1.0, 1.1 * 1.05},  // within the limit
      {{1.5}, 1.9, 2.0},               // limited step, then the range
  };
  for (const Case& c : cases) {
    state.setViewport(QPointF(10, 20), c.startZoom);
    const QPointF lastAnchor(300, 200);
    for (qsizetype i = 0; i < c.factors.size(); ++i) {
      state.pendingZoomEvents.append({c.factors.at(i), i + 1 == c.factors.size() ? lastAnchor : QPointF(0, 0)});
    }
    state.flushViewportMotion(1.0);  // a long frame: α = 0.843…
    ASSERT_TRUE(state.pendingZoomEvents.isEmpty());
    const std::optional<CanvasViewport> target = state.pendingViewportMotionTarget();
    const double z = target ? target->zoom : state.viewportZoom();
    EXPECT_NEAR(z, c.expectedZoom, 1e-12) << c.factors.size();
    // In the 0.5 case the anchor lies (290, 180) away from the offset. Scaled by 1/1.2 that is
    // about (241.7, 150), which puts the target offset at about (58.3, 50).
    if (target && c.factors.size() == 1) {
      // One zoom about the anchor keeps the anchor's world point fixed.
      const QPointF expected = lastAnchor - (lastAnchor - QPointF(10, 20)) * (z / c.startZoom);
      EXPECT_NEAR(target->offset.x(), expected.x(), 1e-9);
      EXPECT_NEAR(target->offset.y(), expected.y(), 1e-9);
    }
  }
}

TEST_F(CanvasMotionFixture, ZoomingInAtTheMaximumChangesNothing) {
  state.setViewport(QPointF(5, 6), 2.0);
  QSignalSpy offsets(&state, &CanvasState::viewportOffsetChanged);
  // The factor is cut to 1.2 and the resulting 2.4 to 2.0, so the effective ratio is 1 and the
  // offset stays. Using the requested factor for the offset would make the canvas slide at full
  // zoom.
  state.pendingZoomEvents.append({1.3, QPointF(100, 100)});
  state.flushViewportMotion();
  EXPECT_EQ(state.viewportZoom(), 2.0);
  EXPECT_EQ(state.viewportOffset(), QPointF(5, 6));
  EXPECT_EQ(offsets.count(), 0);
  EXPECT_FALSE(state.pendingViewportMotionTarget().has_value());  // arrived at once
}

TEST_F(CanvasMotionFixture, DragDuringEasingMovesAtOnceAndShiftsTheTarget) {
  state.pendingScrollPanDelta = QSizeF(200, 0);
  state.flushViewportMotion(0.001);
  const QPointF target = state.pendingViewportMotionTarget()->offset;
  const QPointF before = state.viewportOffset();
  state.pendingPanDelta = QSizeF(7, -3);
  // A tiny step so that the drag part stands out: the drag lands fully, the easing only by α.
  state.flushViewportMotion(0.001);
  ASSERT_TRUE(state.pendingViewportMotionTarget().has_value());
  EXPECT_EQ(state.pendingViewportMotionTarget()->offset, target + QPointF(7, -3));
  const double alpha = CanvasViewport::stepFactor(0.001);
  // The camera stood at about 41.3 on its way to 200. The drag puts it at 48.3 and the target at
  // 207, and easing covers 0.2066 of the remaining 158.7, ending near 81.1. In y both are at -3,
  // so easing adds nothing.
  const QPointF dragged = before + QPointF(7, -3);
  EXPECT_NEAR(state.viewportOffset().x(), dragged.x() + (target.x() + 7 - dragged.x()) * alpha, 1e-9);
  EXPECT_NEAR(state.viewportOffset().y(), -3, 1e-9);
}

TEST_F(CanvasMotionFixture, DragWithoutTargetFollowsThePointerExactly) {
  state.pendingPanDelta = QSizeF(12.5, -4);
  state.flushViewportMotion();
  EXPECT_EQ(state.viewportOffset(), QPointF(12.5, -4));
  EXPECT_FALSE(state.pendingViewportMotionTarget().has_value());
  EXPECT_TRUE(state.isPanning());
}

TEST_F(CanvasMotionFixture, EasingArrivesWithinToleranceAndSnapsToTheTarget) {
  state.pendingScrollPanDelta = QSizeF(50, 30);
  int frames = 0;
  // No target exists before the first flush has taken up the scroll, hence the extra condition for
  // frame 0. Easing only ever covers a part of the rest, so the exact equality below depends on
  // the final snap.
  while (state.pendingViewportMotionTarget().has_value() || frames == 0) {
    state.flushViewportMotion(1.0 / 60.0);
    ASSERT_LT(++frames, 200);
  }
  EXPECT_EQ(state.viewportOffset(), QPointF(50, 30));
  EXPECT_FALSE(state.lastViewportMotionFlushTime().has_value());
}

TEST_F(CanvasMotionFixture, DiscreteCommandsDropTheQueueAndThePresentationCache) {
  const QSizeF screen(800, 600);
  const std::function<void()> commands[] = {
      [&] { state.setViewport(QPointF(1, 2), 0.5); },
      [&] { state.centerViewport(QPointF(0, 0), screen); },
      [&] { state.zoomToActualSize(screen); },
      [&] { state.zoom(1.1, QPointF(10, 10)); },
      [&] { state.fitViewport(QRectF(0, 0, 100, 100), screen, CanvasState::kFitPadding); },
  };
  for (const auto& command : commands) {
    state.pendingPanDelta = QSizeF(3, 3);
    state.pendingScrollPanDelta = QSizeF(4, 4);
    state.pendingZoomEvents.append({1.1, QPointF(1, 1)});
    // This flush uses up all three queues, so a scroll is queued again on the next line. The
    // command then meets both a live target and unapplied input, and a leftover of either would
    // pull the camera away from where the command put it.
    state.flushViewportMotion(0.001);  // leaves a target behind
    state.pendingScrollPanDelta = QSizeF(4, 4);
    seedPresentationCache();
    command();
    EXPECT_TRUE(state.pendingPanDelta.isNull());
    EXPECT_TRUE(state.pendingScrollPanDelta.isNull());
    EXPECT_TRUE(state.pendingZoomEvents.isEmpty());
    EXPECT_FALSE(state.pendingViewportMotionTarget().has_value());
    EXPECT_TRUE(presentationCacheEmpty());
  }
}

TEST_F(CanvasMotionFixture, CameraCommandsComputeTheirViewports) {
  state.setViewport(QPointF(100, 50), 0.5);
  state.centerViewport(QPointF(200, 100), QSizeF(800, 600));
  EXPECT_EQ(state.viewportOffset(), QPointF(400 - 100, 300 - 50));

  state.setViewport(QPointF(100, 50), 0.5);
  state.zoomToActualSize(QSizeF(800, 600));
  EXPECT_EQ(state.viewportZoom(), 1.0);
  // At zoom 0.5 the screen centre (400, 300) shows world point (600, 500). Keeping that point
  // centred at zoom 1 gives the offset (-200, -200).
  EXPECT_EQ(state.viewportOffset(), QPointF(400 - 300 * 2, 300 - 250 * 2));

  // The world point under the anchor stays put.
  state.setViewport(QPointF(30, 40), 0.8);
  const QPointF anchor(250, 170);
  const QPointF world = state.screenToWorld(anchor);
  // A direct zoom is not held to the 1.2 per flush of queued events: 0.8 times 1.5 is reached in
  // full.
  state.zoom(1.5, anchor);
  EXPECT_NEAR(state.viewportZoom(), 1.2, 1e-12);
  EXPECT_NEAR(state.worldToScreen(world).x(), anchor.x(), 1e-9);
  EXPECT_NEAR(state.worldToScreen(world).y(), anchor.y(), 1e-9);

  state.fitViewport(QRectF(0, 0, 1000, 200), QSizeF(800, 600), 48);
  // Padding comes off both sides and the tighter axis decides: the width allows 704 / 1000 =
  // 0.704, the height 504 / 200 = 2.52.
  EXPECT_NEAR(state.viewportZoom(), (800 - 96) / 1000.0, 1e-12);
  EXPECT_NEAR(state.viewportOffset().x(), 400 - 500 * state.viewportZoom(), 1e-9);
  EXPECT_NEAR(state.viewportOffset().y(), 300 - 100 * state.viewportZoom(), 1e-9);
}

TEST_F(CanvasMotionFixture, UnfittableRectangleKeepsOffsetAndWritesEffectiveZoom) {
  struct Case {
    QRectF rect;
    QSizeF screen;
  };
  // The first rectangle has no width to divide by. In the second case the padding of 48 on each
  // side uses up the whole screen width of 96. The offset stays, and the starting zoom of 5.0
  // reads back as the maximum.
  const Case cases[] = {{QRectF(0, 0, 0, 100), QSizeF(800, 600)}, {QRectF(0, 0, 100, 100), QSizeF(96, 600)}};
  for (const Case& c : cases) {
    state.setViewport(QPointF(7, 8), 5.0);
    state.fitViewport(c.rect, c.screen, 48);
    EXPECT_EQ(state.viewportOffset(), QPointF(7, 8));
    EXPECT_EQ(state.viewportZoom(), 2.0);
  }
}

TEST_F(CanvasMotionFixture, PanningEndsOnlyAfterTheLastMovementSettles) {
  QSignalSpy panning(&state, &CanvasState::isPanningChanged);
  state.setHoveredRegionBoardTitleID(QUuid::createUuid());
  state.pendingScrollPanDelta = QSizeF(400, 0);
  state.flushViewportMotion();
  EXPECT_TRUE(state.isPanning());
  EXPECT_FALSE(state.hoveredRegionBoardTitleID().has_value());  // cleared when a pan starts
  EXPECT_TRUE(state.hasPanDecayTask());

  // Easing keeps moving the camera every 0.1 s; each movement pushes the deadline out.
  for (int i = 0; i < 5; ++i) {
    // 0.1 s is shorter than the settle time of about 0.15 s, so the deadline can't pass inside
    // this loop.
    fake.advance(0.1);
    state.flushViewportMotion();
    EXPECT_TRUE(state.isPanning()) << i;
  }
  ASSERT_FALSE(state.pendingViewportMotionTarget().has_value());
  fake.advance(0.149);
  EXPECT_TRUE(state.isPanning());
  fake.advance(0.002);
  EXPECT_FALSE(state.isPanning());
  EXPECT_FALSE(state.hasPanDecayTask());
  EXPECT_EQ(state.panVelocity(), QPointF(0, 0));
  EXPECT_EQ(panning.count(), 2);
}

TEST_F(CanvasMotionFixture, PanVelocityIsSmoothed) {
  fake.shared->wall = 10.0;
  state.pendingPanDelta = QSizeF(10, 0);
  state.flushViewportMotion();
  // The first movement after a long pause: dt is large, so the estimate is small.
  const double first = state.panVelocity().x();
  // The estimate keeps 0.6 of the old velocity and adds 0.4 of the new one: here 0.4 * 10 / 10 =
  // 0.4, and after the second movement 0.24 + 480 = 480.24.
  EXPECT_NEAR(first, 0.4 * 10 / (10.0 - 0.0), 1e-9);
  fake.shared->wall += 0.001;  // closer than 1/120 s: counted as 1/120
  state.pendingPanDelta = QSizeF(10, 0);
  state.flushViewportMotion();
  EXPECT_NEAR(state.panVelocity().x(), first * 0.6 + 10 * 120 * 0.4, 1e-9);
}

TEST_F(CanvasMotionFixture, SettledPanRefreshesHoverFromTheCursor) {
  const CanvasCard card = canvastest::makeCard(0, 0, 200, 200);
  state.setCards({card});
  QPointF cursor(0, 0);
  state.liveCanvasCursorPoint = [&cursor] { return std::optional<QPointF>(cursor); };
  state.pendingPanDelta = QSizeF(400, 300);  // the card moves under the still pointer
  cursor = QPointF(400, 300);
  state.flushViewportMotion();
  // Hover is left unresolved while the pan runs and is looked up again when it settles. By then
  // the pointer is over world point (0, 0), which belongs to the card.
  EXPECT_FALSE(state.hoveredHostObservation().has_value());
  fake.advance(0.2);
  EXPECT_EQ(state.hoveredHostObservation(), card.id);
}

TEST_F(CanvasMotionFixture, ReleasedStateDropsItsSettleTask) {
  auto owned = std::make_unique<CanvasState>();
  owned->setMotionClock(fake.clock());
  owned->pendingPanDelta = QSizeF(1, 1);
  owned->flushViewportMotion();
  EXPECT_EQ(fake.pendingTasks(), 1u);
  owned.reset();
  fake.advance(1.0);  // must not touch the released state
  EXPECT_EQ(fake.pendingTasks(), 0u);
}

}  // namespace
}  // namespace vorn
