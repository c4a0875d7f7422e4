/*
 * Checks how wheel, trackpad and pinch input turns into zooming and panning of the timeline.
 * Events go either straight to the panel's input monitor or through the window. Accepted ones are
 * gathered as pending motion in a coalescer and reach TimelineLayoutState in one write per flush.
 * The tests call flush() themselves in place of a display frame, so assertions before it read the
 * pending values and those after it read the layout. The last tests cover the zooming and
 * scrolling flags, which fall by time and not by flush, and what deactivating the panel clears.
 */
#include "TimelinePanelTestSupport.h"
#include "timeline/RulerView.h"
#include "timeline/panel/TimelineInputMonitor.h"
#include "timeline/panel/TimelineViewportMotion.h"

#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::clipAt;
using test::PanelFixture;
using test::panelTrack;
using Type = Track::TrackType;

// A panel over a 120-second timeline in a 1,288-point window: 988 points of viewport after the header
// column and the trailing margin.
struct MotionFixture : PanelFixture {
  // At 100 points per second the single clip is 12,000 points wide against a viewport of 988,
  // which leaves room for the scroll offsets used below.
  MotionFixture() : PanelFixture({panelTrack(Type::video, "VIDEO 1", {clipAt(0, 120)})}) {}

  // Hands a wheel event to the panel's handler and says whether it took it.
  bool wheel(QPointF position, QPoint angleDelta, Qt::KeyboardModifiers modifiers = {},
             Qt::ScrollPhase phase = Qt::NoScrollPhase, QPoint pixelDelta = {}) {
    QWheelEvent event(position, window->mapToGlobal(position), pixelDelta, angleDelta, Qt::NoButton, modifiers, phase,
                      false);
    return view->inputMonitor().handleWheel(event);
  }
  // Sends a wheel event to the window, as the platform does.
  void wheelThroughWindow(QPointF position, QPoint angleDelta, Qt::KeyboardModifiers modifiers = {}) {
    QWheelEvent event(position, window->mapToGlobal(position), {}, angleDelta, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    // Delivery is synchronous, so the pending zoom can be read as soon as this returns. Unlike
    // wheel(), this path depends on the input monitor being installed.
    QApplication::sendEvent(handle(), &event);
  }
  // Maps an x in the clip area to a window position: 288 skips the header column, and y = 60 falls
  // on the lanes, below the ruler that is hit at y = 10.
  QPointF clipAreaPoint(double x) const { return areaPoint(288 + x, 60); }
};

TEST(TimelineViewportMotion, ControlWheelZoomsOncePerFrameWithTheProductOfItsSteps) {
  MotionFixture fixture;
  TimelineLayoutState& layout = fixture.state->layout();
  QSignalSpy writes(&layout, &TimelineLayoutState::pixelsPerSecondChanged);
  // 40 eighths of a degree are 5 points of wheel: a factor of 1.05 each.
  fixture.wheelThroughWindow(fixture.clipAreaPoint(0), {0, 40}, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(fixture.view->motion().coalescer().pendingZoomFactor, 1.05);
  fixture.wheelThroughWindow(fixture.clipAreaPoint(0), {0, 40}, Qt::ControlModifier);
  EXPECT_EQ(writes.count(), 0) << "nothing is written before the display frame";
  EXPECT_TRUE(fixture.view->motion().tick().isRunning());

  // Both steps land in a single write: 100 * 1.05 * 1.05 = 110.25 points per second, with one
  // change signal.
  fixture.view->motion().flush();
  EXPECT_EQ(writes.count(), 1);
  EXPECT_DOUBLE_EQ(layout.pixelsPerSecond(), 100 * 1.05 * 1.05);
  EXPECT_TRUE(layout.isTimelineZooming());

  fixture.view->motion().flush();
  EXPECT_EQ(writes.count(), 1);
  EXPECT_FALSE(fixture.view->motion().tick().isRunning()) << "the first idle frame stops the tick";
}

TEST(TimelineViewportMotion, HundredWheelEventsInOneFrameWriteTheLayoutOnce) {
  MotionFixture fixture;
  QSignalSpy zooms(&fixture.state->layout(), &TimelineLayoutState::pixelsPerSecondChanged);
  QSignalSpy pans(&fixture.state->layout(), &TimelineLayoutState::scrollOffsetChanged);
  fixture.state->layout().setScrollOffset(50);
  // Setting the starting offset has already emitted a signal, which must not count towards the
  // pans of the flush.
  pans.clear();
  for (int i = 0; i < 100; ++i) fixture.wheelThroughWindow(fixture.clipAreaPoint(100), {0, 8}, Qt::ControlModifier);
  fixture.view->motion().flush();
  EXPECT_EQ(zooms.count(), 1);
  // Zooming about an anchor 100 points in may also shift the offset to keep its time in place, so
  // one scroll write is allowed but not required.
  EXPECT_LE(pans.count(), 1);
}

TEST(TimelineViewportMotion, ZoomStaysWithinBoundsAndKeepsTheTimeUnderTheAnchor) {
  struct Case {
    double factor;
    double anchorX;
    double pixelsPerSecond;
    double scrollOffset;
  };
  // From 100 pps at 5 s: the anchor 200 points in shows 7 s before and after.
  const Case cases[] = {
      {2, 200, 200, 6},    {0.5, 200, 50, 3}, {50, 200, 500, 6.6},
      {0, 200, 10, 0},      // a zero factor counts as 0.01: the view would start before 0 and is held there
      {1.25, -40, 125, 5},  // a negative anchor is the clip area's left edge
  };
  // With 7 s under the anchor, the new offset is 7 - 200 / pps: factor 2 gives 7 - 1 = 6, and 0.5
  // gives 7 - 4 = 3. Factor 50 asks for 5,000 and is held at 500, giving 7 - 0.4 = 6.6. Factor
  // 0.01 asks for 1 and is held at 10, giving 7 - 20 = -13, held at 0.
  for (const Case& c : cases) {
    MotionFixture fixture;
    TimelineLayoutState& layout = fixture.state->layout();
    layout.setScrollOffset(5);
    fixture.view->motion().queueZoom(c.factor, c.anchorX);
    fixture.view->motion().flush();
    EXPECT_DOUBLE_EQ(layout.pixelsPerSecond(), c.pixelsPerSecond) << c.factor;
    EXPECT_NEAR(layout.scrollOffset(), c.scrollOffset, 1e-9) << c.factor;
  }
}

TEST(TimelineViewportMotion, WheelsPanSidewaysAndLeaveVerticalScrollsToTheRows) {
  struct Case {
    const char* name;
    QPoint angleDelta;
    QPoint pixelDelta;
    Qt::KeyboardModifiers modifiers;
    Qt::ScrollPhase phase;
    bool consumed;
    double scrollOffset;
  };
  // Negative deltas move the view later, and 100 points are one second. An angle of -120 eighths
  // is 15 points, so 10 becomes 10.15, and -160 is 20 points or 0.2 s. Pixel deltas count as
  // points directly: -50 adds 0.5 s. The larger component decides the axis, so (-50, 10) pans and
  // (5, -40) is left to the rows.
  const Case cases[] = {
      {"plain wheel, vertical", {0, -120}, {}, {}, Qt::NoScrollPhase, false, 10},
      {"plain wheel with Shift", {0, -120}, {}, Qt::ShiftModifier, Qt::NoScrollPhase, true, 10.15},
      {"horizontal wheel", {-160, 0}, {}, {}, Qt::NoScrollPhase, true, 10.2},
      {"two fingers sideways", {}, {-50, 10}, {}, Qt::ScrollBegin, true, 10.5},
      {"two fingers down", {}, {5, -40}, {}, Qt::ScrollBegin, false, 10},
  };
  for (const Case& c : cases) {
    MotionFixture fixture;
    fixture.state->layout().setScrollOffset(10);
    EXPECT_EQ(fixture.wheel(fixture.clipAreaPoint(300), c.angleDelta, c.modifiers, c.phase, c.pixelDelta), c.consumed)
        << c.name;
    // Flushing after a refused event as well proves that it queued no motion, since the offset
    // must still be 10.
    fixture.view->motion().flush();
    EXPECT_NEAR(fixture.state->layout().scrollOffset(), c.scrollOffset, 1e-9) << c.name;
  }
}

TEST(TimelineViewportMotion, AGestureThatStartsSidewaysKeepsPanningWhenItDrifts) {
  MotionFixture fixture;
  EXPECT_TRUE(fixture.wheel(fixture.clipAreaPoint(300), {}, {}, Qt::ScrollBegin, {-20, 2}));
  // This delta is mostly vertical and would be refused on its own. It is taken because the
  // gesture's first event fixed the axis as horizontal.
  EXPECT_TRUE(fixture.wheel(fixture.clipAreaPoint(300), {}, {}, Qt::ScrollUpdate, {-2, -30}));
  EXPECT_TRUE(fixture.wheel(fixture.clipAreaPoint(300), {}, {}, Qt::ScrollMomentum, {-1, -20}));
  EXPECT_FALSE(fixture.wheel(fixture.clipAreaPoint(300), {}, {}, Qt::ScrollEnd, {}));
  EXPECT_FALSE(fixture.view->motion().latch().latch.latched.has_value()) << "the end after momentum ends the gesture";
  fixture.view->motion().flush();
  // The sideways parts add up to 20 + 2 + 1 = 23 points, which is 0.23 s; the vertical parts are
  // dropped.
  EXPECT_NEAR(fixture.state->layout().scrollOffset(), 0.23, 1e-9);

  // The next gesture picks its own axis: down it scrolls the lanes, and its sideways drift stays with them.
  EXPECT_FALSE(fixture.wheel(fixture.clipAreaPoint(300), {}, {}, Qt::ScrollBegin, {2, -30}));
  EXPECT_FALSE(fixture.wheel(fixture.clipAreaPoint(300), {}, {}, Qt::ScrollUpdate, {-40, -2}));
  fixture.view->motion().flush();
  EXPECT_NEAR(fixture.state->layout().scrollOffset(), 0.23, 1e-9);
}

TEST(TimelineViewportMotion, EventsOverACoveringLayerOrOutsideTheAreaAreLeftAlone) {
  MotionFixture fixture;
  const QPointF point = fixture.clipAreaPoint(300);
  // A y of -10 lies above the panel's area, so even a Control wheel that would otherwise zoom is
  // refused.
  EXPECT_FALSE(fixture.wheel(fixture.areaPoint(300, -10), {0, 40}, Qt::ControlModifier)) << "above the area";
  // The popup spans 10 points to each side of the tested point, so the refusal comes from the
  // covering layer and not from the position.
  fixture.coverWithPopup(QRectF(point - QPointF(10, 10), QSizeF(20, 20)));
  EXPECT_FALSE(fixture.wheel(point, {0, 40}, Qt::ControlModifier));
  EXPECT_FALSE(fixture.view->motion().coalescer().hasScheduledFlush);

  fixture.view->setActive(false);
  EXPECT_FALSE(fixture.view->inputMonitor().isInstalled());
  // This has to go through the window: calling the handler directly would bypass the removed
  // monitor and prove nothing about it.
  fixture.wheelThroughWindow(fixture.clipAreaPoint(100), {0, 40}, Qt::ControlModifier);
  EXPECT_FALSE(fixture.view->motion().coalescer().hasScheduledFlush) << "an inactive panel takes no wheel";
}

TEST(TimelineViewportMotion, RulerZoomWaitsForTheNextFrame) {
  MotionFixture fixture;
  RulerView* ruler = fixture.view->ruler();
  const QPointF point = fixture.areaPoint(288 + 200, 10);
  QWheelEvent event(point, fixture.window->mapToGlobal(point), {}, {0, 120}, Qt::NoButton, {}, Qt::NoScrollPhase,
                    false);
  // The ruler zooms on a plain wheel without Control, yet it queues into the same coalescer as the
  // lanes, so the layout stays at 100 until the flush.
  ASSERT_TRUE(ruler->handleScroll(&event));
  EXPECT_EQ(fixture.state->layout().pixelsPerSecond(), 100);
  EXPECT_DOUBLE_EQ(fixture.view->motion().coalescer().pendingZoomFactor, 1.2);
  fixture.view->motion().flush();
  EXPECT_DOUBLE_EQ(fixture.state->layout().pixelsPerSecond(), 120);
}

TEST(TimelineViewportMotion, APinchOverTheAreaZoomsAboutThePointer) {
  struct Case {
    const char* name;
    Qt::NativeGestureType type;
    double x;
    double value;
    bool consumed;
    double factor;
    double anchor;
  };
  // The factor is 1 plus the gesture's value: 0.2 gives 1.2 and -0.5 gives 0.5. The anchor is x
  // less the 288-point header column and not below 0, so x = 100 would be -188 and becomes 0. A
  // factor of 1 with anchor 0 is the state with nothing pending.
  const Case cases[] = {
      {"pinch over the lanes", Qt::ZoomNativeGesture, 288 + 250, 0.2, true, 1.2, 250},
      {"pinch over the headers anchors at the clip area", Qt::ZoomNativeGesture, 100, -0.5, true, 0.5, 0},
      {"the gesture's start is taken without a zoom", Qt::BeginNativeGesture, 288 + 250, 0, true, 1, 0},
      {"outside the area", Qt::ZoomNativeGesture, -20, 0.2, false, 1, 0},
  };
  for (const Case& c : cases) {
    MotionFixture fixture;
    const QPointF point = fixture.areaPoint(c.x, 60);
    QNativeGestureEvent event(c.type, QPointingDevice::primaryPointingDevice(), 2, point, point,
                              fixture.window->mapToGlobal(point), c.value, {});
    EXPECT_EQ(fixture.view->inputMonitor().handleNativeGesture(event), c.consumed) << c.name;
    EXPECT_DOUBLE_EQ(fixture.view->motion().coalescer().pendingZoomFactor, c.factor) << c.name;
    EXPECT_DOUBLE_EQ(fixture.view->motion().coalescer().pendingZoomAnchor, c.anchor) << c.name;
  }
}

TEST(TimelineViewportMotion, SettleFlagsFallAfterTheLastEventOfABurst) {
  MotionFixture fixture;
  test::PanelScheduler clock;
  TimelineViewportMotion& motion = fixture.view->motion();
  // The settle delay now runs on the test clock, so it must be swapped in before the first motion
  // is queued.
  motion.setScheduler(clock.function());
  TimelineLayoutState& layout = fixture.state->layout();

  motion.queuePan(-10);
  clock.advance(std::chrono::milliseconds(100));
  motion.queuePan(-10);
  motion.queueZoom(1.1, 0);
  // This is 239 ms after the first pan but 139 ms after the second. The flags fall 140 ms after
  // the last event, so they would already be down had the second pan not restarted the wait.
  clock.advance(std::chrono::milliseconds(139));
  EXPECT_TRUE(layout.isTimelineScrolling()) << "the second pan restarted the window";
  EXPECT_TRUE(layout.isTimelineZooming());
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(layout.isTimelineScrolling());
  EXPECT_FALSE(layout.isTimelineZooming());

  motion.queuePan(-10);
  // The clock has not advanced since the pan, so the flag can fall here only through the
  // deactivation itself.
  fixture.view->setActive(false);
  EXPECT_FALSE(layout.isTimelineScrolling()) << "deactivating lowers the flags at once";
  EXPECT_FALSE(motion.coalescer().hasScheduledFlush) << "and drops the pending motion";
}

TEST(TimelineViewportMotion, DeactivatingClosesTheAddTrackPopup) {
  MotionFixture fixture;
  fixture.view->setAddTrackAnchor(QRectF(20, 4, 28, 28));
  fixture.view->setAddTrackPopupShown(true);
  // Stops the test if the popup never opened; otherwise the final check would pass without
  // anything having been closed.
  ASSERT_TRUE(fixture.view->isAddTrackPopupShown());
  fixture.view->setActive(false);
  EXPECT_FALSE(fixture.view->isAddTrackPopupShown());
}

}  // namespace
}  // namespace vorn
