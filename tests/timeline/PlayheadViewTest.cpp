/*
 * Checks a playhead widget against a live timeline state. Times set on the state must move the
 * head and badge, while drags on the widget must write clamped times back and keep the scrub flag
 * up until release. Content starts at x = 288 and one second spans 100 pixels, which is where the
 * expected positions come from.
 */
#include "timeline/PlayheadView.h"

#include "TimelineTestFixtures.h"
#include "support/QtPrinters.h"

#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

struct PlayheadFixture : ::testing::Test {
  // Declared before the timeline widget, so it is destroyed after the view that was built on it.
  std::unique_ptr<TimelineState> state = test::makeTwentySecondTimeline();
  QWidget timeline;
  std::optional<MediaTime> exported;
  PlayheadView* view = nullptr;

  void SetUp() override {
    timeline.resize(1300, 300);
    // The parent widget owns the view, so the fixture keeps a bare pointer and must not delete it.
    view = new PlayheadView(*state, [this](MediaTime time) { exported = time; }, &timeline);
    view->setGeometry(0, 0, 1300, 300);
    timeline.show();
  }
};

TEST_F(PlayheadFixture, HeadSitsOnThePlayheadAndHidesOffscreen) {
  state->layout().setScrollOffset(10);
  state->setPlayheadTime(12);
  // 288 + (12 - 10) * 100 = 488, and the 22-pixel head is centred there, so its left edge is 477.
  EXPECT_DOUBLE_EQ(view->playheadX(), 488);
  EXPECT_EQ(view->head()->geometry(), QRect(477, 0, 22, 22));
  EXPECT_TRUE(view->head()->isVisible());
  state->setPlayheadTime(9.9);  // content x -10: the head still shows
  EXPECT_TRUE(view->isShown());
  state->setPlayheadTime(9.88);  // content x -12: nothing drawn
  EXPECT_FALSE(view->isShown());
  EXPECT_FALSE(view->head()->isVisible());
}

TEST_F(PlayheadFixture, DraggingTheHeadClampsToTheTimeline) {
  view->dragChanged(QPointF(100, 5), QPointF(100, 5), false);
  EXPECT_EQ(state->playheadTime(), 0);
  EXPECT_TRUE(view->isDraggingHead());
  EXPECT_TRUE(view->isBadgeVisible());
  // 5000 pixels into the content is 50 s, which is cut to the 20 s end.
  view->dragChanged(QPointF(288 + 5000, 5), QPointF(288 + 5000, 5), false);
  EXPECT_EQ(state->playheadTime(), 20);
  EXPECT_DOUBLE_EQ(view->displayTime(), 20);
  view->dragEnded();
  EXPECT_FALSE(view->isDraggingHead());
  EXPECT_FALSE(state->isScrubbingPlayhead());
}

TEST_F(PlayheadFixture, MouseDragOnTheHeadScrubs) {
  state->setPlayheadTime(1);
  QWidget* head = view->head();
  const QPoint centre(11, 11);
  QTest::mousePress(head, Qt::LeftButton, Qt::NoModifier, centre);
  EXPECT_TRUE(state->isScrubbingPlayhead());
  // A move of 150 pixels adds 1.5 s to the starting 1 s.
  QTest::mouseMove(head, centre + QPoint(150, 0));
  EXPECT_NEAR(state->playheadTime(), 2.5, 1e-9);
  QTest::mouseRelease(head, Qt::LeftButton, Qt::NoModifier, centre + QPoint(150, 0));
  EXPECT_FALSE(state->isScrubbingPlayhead());
}

TEST_F(PlayheadFixture, BadgeStaysInsideTheView) {
  state->setPlayheadTime(10.1);
  // The playhead is at 288 + 1010 = 1298, too close to the edge for a centred badge.
  EXPECT_DOUBLE_EQ(view->badgeRect().right(), 1300);  // pushed left at the right edge
  state->setPlayheadTime(0);
  EXPECT_GE(view->badgeRect().left(), 0);
  EXPECT_DOUBLE_EQ(view->badgeRect().top(), 32);
  state->layout().setShowRulers(false);
  EXPECT_DOUBLE_EQ(view->badgeRect().top(), 10);
}

TEST_F(PlayheadFixture, ExportAndAccessibility) {
  state->setPlayheadTime(3.14159);
  view->exportFrameAtPlayhead();
  ASSERT_TRUE(exported.has_value());
  EXPECT_EQ(exported->timescale(), 600);
  // 3.14159 * 600 is 1884.95, so one tick of tolerance accepts rounding either way.
  EXPECT_NEAR(exported->seconds(), 3.14159, 1.0 / 600);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view->head());
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("3.14 seconds"));
  accessible->actionInterface()->doAction(QStringLiteral("Move playhead to start"));
  EXPECT_EQ(state->playheadTime(), 0);

  PlayheadView silent(*state, {}, &timeline);
  EXPECT_FALSE(silent.hasExportFrameAction());
}

}  // namespace
}  // namespace vorn
