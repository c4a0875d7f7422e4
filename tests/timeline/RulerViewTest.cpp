/*
 * Checks a timeline ruler that draws time ticks, seeks on clicks and drags, and zooms on vertical
 * scrolling. Widget positions include a 288-pixel label column, while drawTicks and labelCentre
 * work in the tick area alone, where x = 0 is the scroll offset. At the starting scale of 100
 * pixels per second, the 1288-pixel ruler shows 10 s of ticks. Seeking and zooming write to the
 * shared state, unless a zoom callback is supplied to receive the factor.
 */
#include "timeline/RulerView.h"

#include "TimelineTestFixtures.h"
#include "design/tokens/Typography.h"
#include "support/QtPrinters.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(RulerView, TickLabels) {
  // The major interval picks the format. At 60 the seconds are cut, so 119.9 gives 1:59; at 5 they
  // are rounded first, so 59.6 becomes 60 and reads 1:00, while values under a minute read like
  // 12s. Below one second a single decimal is kept, with exact ties going to the even digit: 0.25
  // gives 0.2s and 0.75 gives 0.8s.
  const std::tuple<double, double, const char*> cases[] = {
      {119.9, 60, "1:59"}, {59.6, 5, "1:00"}, {12, 5, "12s"}, {0, 60, "0:00"}, {65, 5, "1:05"},
      {0.5, 0.5, "0.5s"},  {1.5, 0.5, "1.5s"}, {0.25, 0.25, "0.2s"}, {0.75, 0.25, "0.8s"},
  };
  for (const auto& [seconds, major, expected] : cases)
    EXPECT_EQ(RulerView::tickLabel(seconds, major), QString::fromLatin1(expected)) << seconds << " " << major;
}

TEST(RulerView, ClickSeeksAndEndsTheScrubOnAFrame) {
  auto state = test::makeTwentySecondTimeline();
  RulerView ruler(*state, true);
  ruler.resize(1288, 22);
  ruler.show();
  QTest::mousePress(&ruler, Qt::LeftButton, Qt::NoModifier, QPoint(288 + 351, 10));
  EXPECT_TRUE(state->isScrubbingPlayhead());
  // The press seeks to the raw position, 351 / 100 = 3.51 s, with no frame rounding yet.
  EXPECT_NEAR(state->playheadTime(), 3.51, 1e-9);
  QTest::mouseRelease(&ruler, Qt::LeftButton, Qt::NoModifier, QPoint(288 + 351, 10));
  EXPECT_FALSE(state->isScrubbingPlayhead());
  // 3.51 * 24 = 84.24, so the release settles on frame 84, which is 3.5 s.
  EXPECT_NEAR(state->playheadTime(), 84.0 / 24, 1e-9);  // rounded to the nearest 24 fps frame
}

TEST(RulerView, CommandDragBypassesSnappingUntilRelease) {
  auto state = test::makeTwentySecondTimeline();
  RulerView ruler(*state, true);
  ruler.dragChanged(QPointF(100, 5), QPointF(100, 5), true);
  EXPECT_TRUE(state->snapBypassed());
  ruler.dragChanged(QPointF(-50, 5), QPointF(-50, 5), true);
  EXPECT_EQ(state->playheadTime(), 0);  // never before the start
  ruler.dragEnded();
  EXPECT_FALSE(state->snapBypassed());
}

TEST(RulerView, VerticalScrollOverTheTicksZooms) {
  auto state = test::makeTwentySecondTimeline();
  QWidget window;
  window.resize(1300, 100);
  auto* ruler = new RulerView(*state, true, {}, &window);
  ruler->setGeometry(0, 0, 1288, 22);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The monitor is in place once the window is exposed, and activating again must leave it there.
  EXPECT_TRUE(ruler->hasScrollMonitor());
  ruler->setActive(true);
  EXPECT_TRUE(ruler->hasScrollMonitor());

  // Returns whether the ruler consumed the event, so a false result means the scroll is left for
  // others.
  auto wheel = [&](QPoint local, QPoint pixelDelta) {
    const QPointF global = ruler->mapToGlobal(QPointF(local));
    QWheelEvent event(QPointF(local), global, pixelDelta, pixelDelta * 8, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    return ruler->handleScroll(&event);
  };
  EXPECT_TRUE(wheel(QPoint(388, 10), QPoint(0, 10)));
  // A delta of 10 scales by 1.2, taking 100 pixels per second to 120.
  EXPECT_NEAR(state->layout().pixelsPerSecond(), 120, 1e-9);
  EXPECT_FALSE(wheel(QPoint(388, 10), QPoint(10, 10)));  // not a vertical scroll
  EXPECT_FALSE(wheel(QPoint(100, 10), QPoint(0, 10)));   // over the label column
  ruler->setActive(false);
  EXPECT_FALSE(ruler->hasScrollMonitor());

  double zoomFactor = 0;
  // Declared after the window, so it is destroyed first and detaches itself before the window
  // deletes its children.
  RulerView routed(*state, false, [&](double factor, double) { zoomFactor = factor; }, &window);
  routed.setGeometry(0, 30, 1288, 22);
  routed.show();
  const QPointF global = routed.mapToGlobal(QPointF(400, 10));
  QWheelEvent event(QPointF(400, 10), global, QPoint(0, -10), QPoint(0, -80), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  EXPECT_TRUE(routed.handleScroll(&event));
  // The same step downwards gives 1 - 0.2 = 0.8, delivered to the callback.
  EXPECT_NEAR(zoomFactor, 0.8, 1e-9);
}

TEST(RulerView, TicksAreDrawnFromTheScrollOffset) {
  auto state = test::makeTwentySecondTimeline();
  state->layout().setScrollOffset(3.7);
  RulerView ruler(*state, true);
  QImage image(1000, 22, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  {
    QPainter painter(&image);
    ruler.drawTicks(painter, QSizeF(1000, 22));
  }
  // Major ticks every second reach 7 points up; minor ones 3. The first major drawn is 4 s at x = 30,
  // the minor at 4.25 s sits at x = 55.
  auto lit = [&](int x, int y) {
    // Accepts one pixel either side, as a thin line may land on a neighbouring column.
    for (int dx = -1; dx <= 1; ++dx)
      if (image.pixel(x + dx, y) != QColor(Qt::black).rgb()) return true;
    return false;
  };
  EXPECT_TRUE(lit(30, 16));
  EXPECT_TRUE(lit(130, 16));
  // Row 16 lies within the 7-pixel major ticks, which start at row 15, but above the 3-pixel minor
  // ones, which start at row 19. Row 20 below catches the minor tick.
  EXPECT_FALSE(lit(55, 16));
  EXPECT_TRUE(lit(55, 20));
}

TEST(RulerView, TheLabelAtTheStartIsDrawnWholeInsideTheTickArea) {
  auto state = test::makeTwentySecondTimeline();
  RulerView ruler(*state, true);
  QImage image(1000, 22, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  {
    QPainter painter(&image);
    ruler.drawTicks(painter, QSizeF(1000, 22));
  }
  // The label band above the tick marks, over the first label only.
  int left = -1;
  int right = -1;
  // Columns are scanned left to right, so the first lit one fixes the left edge and the last one
  // the right. Stopping at 40 keeps out the next label, a second away at x = 100.
  for (int x = 0; x < 40; ++x) {
    for (int y = 2; y < 14; ++y) {
      if (image.pixel(x, y) == QColor(Qt::black).rgb()) continue;
      if (left < 0) left = x;
      right = x;
    }
  }
  const QString first = RulerView::tickLabel(0, state->layout().rulerTickIntervals().second);
  const double width = QFontMetricsF(VornTypography::technical.font()).horizontalAdvance(first);
  ASSERT_GE(left, 0);
  EXPECT_GE(left, 7) << "under the resting playhead's head";
  // Inked pixels span less than the font's advance width, which includes side spacing, so three
  // quarters of it is enough to show an uncut label.
  EXPECT_GE(right - left + 1, 0.75 * width) << first.toStdString() << " is cut";

  // Centred on the tick wherever it fits; moved inwards just enough at either end, past the resting playhead
  // head (6.5 points each side of the start) on the left.
  const std::tuple<double, double, double, double> cases[] = {
      {300, 12, 1000, 300}, {0, 12, 1000, 13.5}, {3.4, 12, 1000, 13.5}, {998, 20, 1000, 990}, {5, 30, 20, 10}};
  for (const auto& [tick, label, area, centre] : cases)
    EXPECT_EQ(RulerView::labelCentre(tick, label, area), centre) << tick << " " << label << " " << area;
}

TEST(RulerView, AccessibilityReportsThePlayheadAndMovesItToTheStart) {
  auto state = test::makeTwentySecondTimeline();
  RulerView ruler(*state, true);
  state->seek(2.0, false);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&ruler);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Timeline ruler"));
  // The last field of the timecode counts frames, which is zero at exactly 2 s.
  EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("Playhead 00:00:02:00"));
  ASSERT_NE(accessible->actionInterface(), nullptr);
  // doAction returns nothing, so an unmatched action name would show up only in the playhead check
  // that follows.
  accessible->actionInterface()->doAction(QStringLiteral("Move playhead to ruler start"));
  EXPECT_EQ(state->playheadTime(), 0);
}

}  // namespace
}  // namespace vorn
