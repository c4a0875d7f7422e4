/*
 * Checks horizontal scrolling on three levels: the bare figures for the thumb, the bar worked by
 * clicks, drags and assistive actions, and the follower that scrolls during playback. They meet in
 * the layout's scroll offset, in seconds, which the bar and the follower change and the tests read
 * back. The scrollbar's track is 12 points shorter than the lanes, so at 100 points per second a
 * 1,000-point width counts as 9.88 s for the bar and 10 s for the follower.
 */
#include "TimelinePanelTestSupport.h"
#include "timeline/panel/TimelineHorizontalScrollbar.h"
#include "timeline/panel/TimelineOverlays.h"

#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::clipAt;
using test::panelTrack;
using Type = Track::TrackType;

// ---- Geometry --------------------------------------------------------------------------------------------------

TEST(TimelineScrollbarGeometry, FiguresFollowTheVisibleShareOfTheTimeline) {
  struct Case {
    const char* name;
    double areaWidth, pixelsPerSecond, scrollOffset, duration;
    double maxScroll, thumbWidth, thumbX;
    int percent;
    bool scrollable;
  };
  // For a minute of content the furthest offset is 60 - 9.88 = 50.12 and the thumb is 988 * 9.88 /
  // 60 = 162.7 wide. Ten minutes would shrink it to 16.3, so the floor of 36 applies. At 10 points
  // per second 98.8 s are visible, more than there is, so the offset of 4 counts as 0.
  const Case cases[] = {
      {"a minute", 1000, 100, 25.06, 60, 50.12, 988 * 9.88 / 60, (988 - 988 * 9.88 / 60) / 2, 50, true},
      {"ten minutes hold the thumb at 36", 1000, 100, 0, 600, 590.12, 36, 0, 0, true},
      {"an empty timeline counts as 10 s", 1000, 100, 0, 0, 0.12, 988 * 9.88 / 10, 0, 0, true},
      {"everything fits", 1000, 10, 4, 60, 0, 988, 0, 0, false},
      {"an offset past the end shows clamped", 1000, 100, 90, 60, 50.12, 988 * 9.88 / 60, 988 - 988 * 9.88 / 60, 100,
       true},
      {"no track", 12, 100, 0, 60, 0, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    const auto g = TimelineScrollbarGeometry::make(c.areaWidth, c.pixelsPerSecond, c.scrollOffset, c.duration);
    EXPECT_NEAR(g.maxScroll, c.maxScroll, 1e-9) << c.name;
    EXPECT_NEAR(g.thumbWidth, c.thumbWidth, 1e-9) << c.name;
    EXPECT_NEAR(g.thumbX, c.thumbX, 1e-9) << c.name;
    EXPECT_EQ(g.percent(), c.percent) << c.name;
    EXPECT_EQ(g.isScrollable(), c.scrollable) << c.name;
  }
  const auto minute = TimelineScrollbarGeometry::make(1000, 100, 25.06, 60);
  EXPECT_NEAR(minute.thumbWidth, 162.7, 0.05);
  EXPECT_NEAR(minute.thumbX, 412.7, 0.05);
}

// ---- The bar ---------------------------------------------------------------------------------------------------

// A bar 1,288 points wide (a 1,000-point track area) over a one-minute timeline at 100 pps.
struct BarFixture {
  BarFixture() {
    state = test::makeState({panelTrack(Type::video, "VIDEO 1", {clipAt(0, 60)})});
    bar = std::make_unique<TimelineHorizontalScrollbar>(*state);
    bar->resize(1288, TimelineHorizontalScrollbar::kHeight);
    bar->show();
    [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(bar.get());
  }
  void finishPaging() {
    // Setting the time to the full duration jumps to the end value without waiting. The pointer is
    // checked because there may be no animation.
    if (QVariantAnimation* paging = bar->pagingAnimation()) paging->setCurrentTime(paging->duration());
  }
  // Declared before the bar so that it outlives it: members are destroyed in reverse order, and
  // the bar is built on this state.
  std::unique_ptr<TimelineState> state;
  std::unique_ptr<TimelineHorizontalScrollbar> bar;
};

TEST(TimelineHorizontalScrollbar, RailClicksPageAndDragsOnTheRailDoNothing) {
  BarFixture fixture;
  TimelineLayoutState& layout = fixture.state->layout();
  EXPECT_EQ(fixture.bar->rail()->objectName(), "timeline-horizontal-scrollbar-rail");
  layout.setScrollOffset(3);
  // At offset 3 the thumb starts about 49 points along, so x = 2 is bare rail. A full page back
  // would land at 3 - 9.88 = -6.88 and is stopped at 0.
  const int leftOfThumb = 2;
  QTest::mouseClick(fixture.bar->rail(), Qt::LeftButton, {}, QPoint(leftOfThumb, 9));
  fixture.finishPaging();
  EXPECT_DOUBLE_EQ(layout.scrollOffset(), 0);

  QTest::mouseClick(fixture.bar->rail(), Qt::LeftButton, {}, QPoint(900, 9));
  fixture.finishPaging();
  EXPECT_NEAR(layout.scrollOffset(), 9.88, 1e-9);

  QTest::mousePress(fixture.bar->rail(), Qt::LeftButton, {}, QPoint(900, 9));
  QTest::mouseRelease(fixture.bar->rail(), Qt::LeftButton, {}, QPoint(905, 9));
  // Called although no paging is expected, so that a page started by mistake would show in the
  // offset.
  fixture.finishPaging();
  EXPECT_NEAR(layout.scrollOffset(), 9.88, 1e-9) << "a drag longer than 3 points is no click";
}

TEST(TimelineHorizontalScrollbar, TheThumbKeepsItsGripAndPinsAtBothEnds) {
  BarFixture fixture;
  TimelineLayoutState& layout = fixture.state->layout();
  QWidget* thumb = fixture.bar->thumb();
  EXPECT_EQ(thumb->objectName(), "timeline-horizontal-scrollbar-thumb");
  const auto geometry = fixture.bar->geometryNow();
  QTest::mousePress(thumb, Qt::LeftButton, {}, QPoint(20, 9));
  // The pointer travels 100 of the 825.3 points the thumb can move, so the offset becomes 50.12 *
  // 100 / 825.3, about 6.07 s.
  QTest::mouseMove(thumb, QPoint(20 + 100, 9));
  EXPECT_NEAR(layout.scrollOffset(), geometry.maxScroll * 100 / geometry.travel, 1e-6);
  EXPECT_EQ(fixture.bar->dragGrabOffsetX(), 20);
  QTest::mouseMove(thumb, QPoint(5000, 9));
  EXPECT_DOUBLE_EQ(layout.scrollOffset(), geometry.maxScroll);
  QTest::mouseMove(thumb, QPoint(-5000, 9));
  EXPECT_DOUBLE_EQ(layout.scrollOffset(), 0);
  QTest::mouseRelease(thumb, Qt::LeftButton, {}, QPoint(-5000, 9));
  EXPECT_FALSE(fixture.bar->dragGrabOffsetX());
}

TEST(TimelineHorizontalScrollbar, AssistiveActionsPageAndTheValueReadsInPercent) {
  BarFixture fixture;
  TimelineLayoutState& layout = fixture.state->layout();
  TimelineScrollbarThumb* thumb = fixture.bar->thumb();
  layout.setScrollOffset(25.06);
  EXPECT_EQ(thumb->accessibilityValue(), "50 percent");
  // An assistive step is one page, 25.06 + 9.88 = 34.94, and takes effect at once, without
  // finishPaging.
  thumb->accessibilityIncrement();
  EXPECT_NEAR(layout.scrollOffset(), 34.94, 1e-9);
  layout.setScrollOffset(3);
  thumb->accessibilityDecrement();
  EXPECT_DOUBLE_EQ(layout.scrollOffset(), 0);

  layout.setPixelsPerSecond(10);
  EXPECT_TRUE(thumb->testAttribute(Qt::WA_TransparentForMouseEvents)) << "a bar that cannot scroll";
  thumb->accessibilityIncrement();
  EXPECT_DOUBLE_EQ(layout.scrollOffset(), 0);
  EXPECT_EQ(thumb->accessibilityValue(), "0 percent");
}

// ---- Follower --------------------------------------------------------------------------------------------------

TEST(TimelinePlaybackFollower, PlayingKeepsThePlayheadInViewAndPausedNeverScrolls) {
  auto state = test::makeState({panelTrack(Type::video, "VIDEO 1", {clipAt(0, 60)})});
  double viewportWidth = 1288;
  // The width is captured by reference, so the change to 288 further down reaches the follower.
  TimelinePlaybackFollower follower(*state, [&viewportWidth] { return viewportWidth; });
  TimelineLayoutState& layout = state->layout();
  state->setPlaying(true);
  struct Step {
    double playhead;
    double scrollOffset;
  };
  // The steps build on one another. On reaching 10 the playhead leaves the visible 0 to 10 s, and
  // the offset is set 1 s before it, at 9; going back to 2 gives 1. At 59 this would be 58, but
  // with 10 of 60 seconds visible the offset stops at 50.
  const Step playing[] = {{5, 0}, {9.99, 0}, {10, 9}, {2, 1}, {59, 50}};
  for (const Step& step : playing) {
    state->setPlayheadTime(step.playhead);
    EXPECT_NEAR(layout.scrollOffset(), step.scrollOffset, 1e-9) << step.playhead;
  }
  state->setPlaying(false);
  state->setPlayheadTime(2);
  EXPECT_NEAR(layout.scrollOffset(), 50, 1e-9) << "paused";

  state->setPlaying(true);
  viewportWidth = 288;
  state->setPlayheadTime(1);
  EXPECT_NEAR(layout.scrollOffset(), 50, 1e-9) << "no lanes to show";
}

}  // namespace
}  // namespace vorn
