/*
 * Runs the prefetch scheduler against a frame server with a fake renderer and counts what gets
 * rendered around a playhead frame. schedule() starts work in the background, so the tests call
 * waitForPasses() before they read any counters. The server needs a plan first, since the plan
 * supplies the number of frames to stay within.
 */
#include "FrameServerFakes.h"
#include "render/frame/FramePrefetchScheduler.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vorn {
namespace {

using Frames = QList<std::int64_t>;

// The arguments are centre, radius and frame count. Around 1 with radius 2 the candidates are 2,
// 0, 3 and -1, and the last is dropped for lying outside the plan.
TEST(FramePrefetchSchedulerTest, NeighbourhoodIsNearestFirstForwardBeforeBackward) {
  EXPECT_EQ(FramePrefetchScheduler::neighborhoodFrames(1, 2, 100), Frames({2, 0, 3}));
  EXPECT_EQ(FramePrefetchScheduler::neighborhoodFrames(99, 3, 100), Frames({98, 97, 96}));
  EXPECT_TRUE(FramePrefetchScheduler::neighborhoodFrames(5, 0, 100).isEmpty());
  EXPECT_TRUE(FramePrefetchScheduler::neighborhoodFrames(5, 3, 0).isEmpty());
}

TEST(FramePrefetchSchedulerTest, ZeroNeighbourhoodOnlyCancelsAndArgumentsAreClamped) {
  test::FrameServerFixture fx;
  auto server = fx.makeServer();
  server->setPlan(test::makeTestPlan(100), {});
  auto scheduler = FramePrefetchScheduler::create(server, 0, 3);
  scheduler->schedule(10, PreviewQuality::half);
  scheduler->waitForPasses();
  // The generation advances even though nothing is planned, so a zero neighbourhood still
  // supersedes earlier work.
  EXPECT_EQ(scheduler->generation(), 1u);
  EXPECT_EQ(fx.renderer->renders(), 0);

  EXPECT_EQ(FramePrefetchScheduler::create(server, -1, 0)->neighborhoodSeconds(), 0);
  EXPECT_EQ(FramePrefetchScheduler::create(server, std::nan(""), -4)->parallelism(), 1);
}

TEST(FramePrefetchSchedulerTest, PassRendersTheNeighbourhoodWithinItsParallelism) {
  test::FrameServerFixture fx;
  auto server = fx.makeServer();
  server->setPlan(test::makeTestPlan(100), {});
  // 30 fps × 0.1 s: a radius of 3.
  auto scheduler = FramePrefetchScheduler::create(server, 0.1, 2);
  scheduler->schedule(0, PreviewQuality::half);
  scheduler->waitForPasses();
  const FramePrefetchStats stats = scheduler->stats();
  EXPECT_EQ(stats.planned, 3);
  EXPECT_EQ(stats.completed, 3);
  EXPECT_EQ(stats.rendered, 3);
  EXPECT_LE(stats.peakConcurrency, 2);
  // Two renders may run at once and finish in either order, so the frames are sorted before
  // comparing. Frame 0 is absent because a pass leaves out its own centre.
  Frames rendered = fx.renderer->renderedFrames();
  std::sort(rendered.begin(), rendered.end());
  EXPECT_EQ(rendered, Frames({1, 2, 3}));
  EXPECT_EQ(server->stats().cachedFrames, 3);

  // Cancelling clears the counters of the current pass but keeps the running total of rendered
  // frames.
  scheduler->cancel();
  EXPECT_EQ(scheduler->stats().planned, 0);
  EXPECT_EQ(scheduler->stats().completed, 0);
  EXPECT_EQ(scheduler->stats().rendered, 3);
}

// No plan is set on the server, so even a one-second neighbourhood has no frames to ask for.
TEST(FramePrefetchSchedulerTest, PlanWithoutFramesRequestsNothing) {
  test::FrameServerFixture fx;
  auto server = fx.makeServer();
  auto scheduler = FramePrefetchScheduler::create(server, 1.0, 3);
  scheduler->schedule(0, PreviewQuality::half);
  scheduler->waitForPasses();
  EXPECT_EQ(scheduler->stats().planned, 0);
  EXPECT_EQ(fx.renderer->renders(), 0);
}

}  // namespace
}  // namespace vorn
