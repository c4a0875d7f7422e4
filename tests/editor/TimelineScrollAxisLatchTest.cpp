/*
 * Checks that route, given the gesture phase, the momentum phase and the x and y deltas, returns
 * true for horizontal scrolling and keeps to the axis the first movement chose until the gesture
 * and its momentum are over.
 */
#include "editor/TimelineScrollAxisLatch.h"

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
  // The gesture's own end keeps the latch for the momentum; the momentum's end clears it.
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
  // Equal deltas count as horizontal; a still event does not.
  EXPECT_TRUE(latch.route(0, 0, 2, 2));
  EXPECT_FALSE(latch.route(0, 0, 1, 2));
  EXPECT_FALSE(latch.route(0, 0, 0, 0));
  EXPECT_EQ(latch.latched, TimelineScrollAxis::vertical);
}

}  // namespace
}  // namespace vorn
