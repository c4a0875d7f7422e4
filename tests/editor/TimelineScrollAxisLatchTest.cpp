#include "editor/TimelineScrollAxisLatch.h"

#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using Latch = TimelineScrollAxisLatch;

TEST(TimelineScrollAxisLatch, FirstMovingEventPicksTheAxisForTheWholeGesture) {
  Latch latch;
  EXPECT_FALSE(latch.route(Latch::kBegan, 0, 0, 0));  // a began event without motion decides nothing
  EXPECT_FALSE(latch.latched.has_value());
  EXPECT_TRUE(latch.route(Latch::kChanged, 0, 3, 2));
  EXPECT_TRUE(latch.route(Latch::kChanged, 0, 0, 9));
  EXPECT_FALSE(latch.route(Latch::kEnded, 0, 0, 0));
  EXPECT_TRUE(latch.route(0, Latch::kBegan, 0, 5));  // momentum follows the gesture's axis
  EXPECT_FALSE(latch.route(0, Latch::kEnded, 1, 0));
  EXPECT_FALSE(latch.latched.has_value());

  EXPECT_FALSE(latch.route(Latch::kBegan, 0, 1, 4));
  EXPECT_FALSE(latch.route(Latch::kChanged, 0, 9, 0));
  EXPECT_EQ(latch.latched, TimelineScrollAxis::vertical);
  EXPECT_FALSE(latch.route(Latch::kCancelled, 0, 9, 0));
  EXPECT_FALSE(latch.route(0, Latch::kChanged, 9, 0));  // momentum without a latch passes on
}

TEST(TimelineScrollAxisLatch, WheelsWithoutPhasesNeverTouchTheLatch) {
  Latch latch;
  latch.latched = TimelineScrollAxis::vertical;
  EXPECT_TRUE(latch.route(0, 0, 2, 2));
  EXPECT_FALSE(latch.route(0, 0, 1, 2));
  EXPECT_FALSE(latch.route(0, 0, 0, 0));
  EXPECT_EQ(latch.latched, TimelineScrollAxis::vertical);
}

QWheelEvent wheel(QPoint pixels, Qt::ScrollPhase phase, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  return QWheelEvent(QPointF(10, 10), QPointF(10, 10), pixels, pixels * 8, Qt::NoButton, modifiers, phase, false);
}

TEST(TimelineScrollAxisLatchFilter, RoutesPhasedAndUnphasedWheelEvents) {
  TimelineScrollAxisLatchStore store;
  TimelineScrollAxisLatchFilter filter(&store);
  QObject& asFilter = filter;  // eventFilter is what the filtered widget's events go through
  QWidget target;
  double scrolled = 0;
  int zooms = 0;
  filter.onHorizontalScroll = [&](double dx) { scrolled += dx; };
  filter.onZoom = [&](double, QPointF) { ++zooms; };

  // X11 wheels carry no phase: routed by their own deltas.
  auto plain = wheel({6, 1}, Qt::NoScrollPhase);
  EXPECT_TRUE(asFilter.eventFilter(&target, &plain));
  auto vertical = wheel({0, 6}, Qt::NoScrollPhase);
  EXPECT_FALSE(asFilter.eventFilter(&target, &vertical));

  // A trackpad gesture latched horizontal keeps scrolling time through momentum.
  auto begin = wheel({4, 1}, Qt::ScrollBegin);
  auto update = wheel({0, 5}, Qt::ScrollUpdate);
  auto momentum = wheel({0, 3}, Qt::ScrollMomentum);
  auto end = wheel({0, 0}, Qt::ScrollEnd);
  EXPECT_TRUE(asFilter.eventFilter(&target, &begin));
  EXPECT_TRUE(asFilter.eventFilter(&target, &update));
  EXPECT_TRUE(asFilter.eventFilter(&target, &momentum));
  EXPECT_FALSE(asFilter.eventFilter(&target, &end));
  EXPECT_FALSE(store.latch.latched.has_value());  // the end after momentum ends the momentum
  EXPECT_EQ(scrolled, 10);

  auto zoom = wheel({0, 5}, Qt::NoScrollPhase, Qt::ControlModifier);
  EXPECT_TRUE(asFilter.eventFilter(&target, &zoom));
  EXPECT_EQ(zooms, 1);
}

}  // namespace
}  // namespace vorn
