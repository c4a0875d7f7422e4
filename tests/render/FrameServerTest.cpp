#include "FrameServerFakes.h"

#include "platform/ProcessKeeps.h"
#include "support/Waits.h"

#include <QDeadlineTimer>
#include <QPromise>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace vorn {
namespace {

using test::FrameServerFixture;
using test::makeTestPlan;
using test::TestGate;
using Kind = SweepFrameOutcome::Kind;

// The served picture drawn over its extent, or the render size when the extent is infinite.
std::optional<QImage> await(QFuture<std::optional<Image>> future, QSizeF size = {8, 4}) {
  future.waitForFinished();
  if (future.isCanceled() || future.resultCount() == 0) {
    ADD_FAILURE() << "future ended without a result; canceled " << future.isCanceled();
    return std::nullopt;
  }
  const std::optional<Image> image = future.result();
  if (!image) return std::nullopt;
  const ImageRect extent = image->extent();
  if (std::isfinite(extent.width)) size = {extent.width, extent.height};
  static ImageContext context(1);
  return context.createQImage(*image, ImageRect{0, 0, size.width(), size.height()},
                              QImage::Format_ARGB32_Premultiplied);
}

TEST(FrameServerTest, SegmentLookupCoversHalfOpenRangesOnly) {
  RenderPlan plan = makeTestPlan(30, 10);
  plan.segments.removeAt(1);  // a gap over frames 10..19
  const struct {
    std::int64_t frame;
    std::optional<qsizetype> segment;
  } cases[] = {{-1, std::nullopt},  {0, 0},  {9, 0},  {10, std::nullopt},
               {19, std::nullopt},  {20, 1}, {29, 1}, {30, std::nullopt},
               {1000, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(FrameServer::segmentIndex(plan, c.frame), c.segment) << c.frame;
  EXPECT_EQ(FrameServer::segmentIndex(RenderPlan::empty(), 0), std::nullopt);
}

TEST(FrameServerTest, SimultaneousRequestsShareOneRenderAndLaterOnesHitTheMemoryCache) {
  FrameServerFixture fx;
  auto server = fx.makeServer();
  server->setPlan(makeTestPlan(20), {});
  TestGate gate;
  server->setRenderBarrierForTesting([&gate] { gate.wait(); });

  auto first = server->frame(3, PreviewQuality::half);
  auto second = server->frame(3, PreviewQuality::half);
  gate.waitForArrivals(1);
  gate.open();
  const std::optional<QImage> a = await(first);
  const std::optional<QImage> b = await(second);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(a->size(), QSize(8, 4));  // the render size at half
  EXPECT_EQ(fx.renderer->renders(), 1);
  EXPECT_EQ(fx.disk->stores(), 1);

  ASSERT_TRUE(await(server->frame(3, PreviewQuality::half)));
  const FrameServerStats stats = server->stats();
  EXPECT_EQ(stats.misses, 1);
  EXPECT_EQ(stats.deduped, 1);
  EXPECT_EQ(stats.hits, 1);
  EXPECT_EQ(stats.inFlight, 0);
  EXPECT_EQ(stats.cachedFrames, 1);
  EXPECT_EQ(fx.renderer->renders(), 1);
}

TEST(FrameServerTest, PlanSwapDuringRenderStoresNothingAndAnswersNothing) {
  FrameServerFixture fx;
  auto server = fx.makeServer();
  server->setPlan(makeTestPlan(20), {});
  TestGate gate;
  server->setRenderBarrierForTesting([&gate] { gate.wait(); });

  auto requester = server->frame(5, PreviewQuality::half);
  auto waiter = server->frame(5, PreviewQuality::half);
  gate.waitForArrivals(1);
  server->setPlan(makeTestPlan(40), {});
  EXPECT_EQ(server->stats().inFlight, 0);
  gate.open();

  EXPECT_FALSE(await(requester));
  EXPECT_FALSE(await(waiter));
  EXPECT_EQ(fx.memory->count(), 0);
  EXPECT_EQ(fx.disk->stores(), 0);
  EXPECT_EQ(server->stats().inFlight, 0);
}

// A render hurried while it runs (the playhead has moved on) answers the requests merged into it with what it drew
// from the frames reached, and keeps it in no cache; a request for the same frame after the hurry renders the frame
// itself, and that is kept.
TEST(FrameServerTest, AHurriedRenderAnswersItsRequestsAndIsKeptNowhere) {
  FrameServerFixture fx;
  auto server = fx.makeServer();
  server->setPlan(makeTestPlan(20), {});
  // The hurried render is let go first and ends before the one after it starts: had the later one stored its
  // picture first, the hurried one would read that from the disk cache instead of drawing.
  TestGate first;
  TestGate second;
  std::atomic<int> arrivals{0};
  server->setRenderBarrierForTesting([&] { (arrivals++ == 0 ? first : second).wait(); });

  auto hurried = server->frame(5, PreviewQuality::half);
  auto merged = server->frame(5, PreviewQuality::half);
  first.waitForArrivals(1);
  server->hurryInFlight();
  EXPECT_EQ(server->stats().inFlight, 0);
  auto after = server->frame(5, PreviewQuality::half);
  second.waitForArrivals(1);
  EXPECT_EQ(server->stats().inFlight, 1);
  first.open();
  EXPECT_TRUE(await(hurried));
  EXPECT_TRUE(await(merged));
  EXPECT_EQ(fx.memory->count(), 0);
  EXPECT_EQ(fx.disk->stores(), 0);
  second.open();
  EXPECT_TRUE(await(after));
  EXPECT_EQ(fx.renderer->renders(), 2);
  EXPECT_EQ(fx.memory->count(), 1);
  EXPECT_EQ(fx.disk->stores(), 1);
  EXPECT_EQ(server->stats().inFlight, 0);
  // The one kept is the render made after the hurry: the next request is answered from it.
  EXPECT_TRUE(await(server->frame(5, PreviewQuality::half)));
  EXPECT_EQ(fx.renderer->renders(), 2);
}

// A nearby render (a dragged playhead's: a keyframe will do) is shared by the nearby requests of its frame but kept in
// no cache, and a request for the exact frame made while it runs waits on a render of its own, which is kept.
TEST(FrameServerTest, ANearbyRenderIsKeptNowhereAndTheExactFrameIsNotTakenFromIt) {
  FrameServerFixture fx;
  auto server = fx.makeServer();
  server->setPlan(makeTestPlan(20), {});
  TestGate first;
  TestGate second;
  std::atomic<int> arrivals{0};
  server->setRenderBarrierForTesting([&] { (arrivals++ == 0 ? first : second).wait(); });
  const auto ask = [&](FrameServer::Nearness nearness) {
    auto promise = std::make_shared<QPromise<std::optional<Image>>>();
    promise->start();
    server->frame(5, PreviewQuality::half, nearness, [promise](std::optional<Image> image) {
      promise->addResult(std::move(image));
      promise->finish();
    });
    return promise->future();
  };

  auto nearby = ask(FrameServer::Nearness::nearby);
  auto merged = ask(FrameServer::Nearness::nearby);
  first.waitForArrivals(1);
  auto exact = ask(FrameServer::Nearness::exact);
  second.waitForArrivals(1);
  first.open();
  EXPECT_TRUE(await(nearby));
  EXPECT_TRUE(await(merged));
  EXPECT_EQ(fx.memory->count(), 0);
  EXPECT_EQ(fx.disk->stores(), 0);
  second.open();
  EXPECT_TRUE(await(exact));
  EXPECT_EQ(fx.renderer->renders(), 2);
  EXPECT_EQ(fx.renderer->nearbyRenders(), 1);
  EXPECT_EQ(fx.memory->count(), 1);
  // A nearby request of a frame that is kept takes it.
  EXPECT_TRUE(await(ask(FrameServer::Nearness::nearby)));
  EXPECT_EQ(fx.renderer->renders(), 2);
}

// A hurried render has left the map, so no request waits on it, but whatever ends the server's renders still stops
// it: a plan swap or a tear-down. Its requests are answered (with nothing: the plan is gone).
TEST(FrameServerTest, AHurriedRenderIsStillStoppedByWhateverEndsTheServersRenders) {
  const struct {
    const char* name;
    std::function<void(std::shared_ptr<FrameServer>&)> end;
  } cases[] = {
      {"a plan swap", [](std::shared_ptr<FrameServer>& server) { server->setPlan(makeTestPlan(40), {}); }},
      {"a tear-down", [](std::shared_ptr<FrameServer>& server) { server->tearDown(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FrameServerFixture fx;
    auto server = fx.makeServer();
    server->setPlan(makeTestPlan(20), {});
    TestGate gate;
    server->setRenderBarrierForTesting([&] { gate.wait(); });
    auto hurried = server->frame(5, PreviewQuality::half);
    gate.waitForArrivals(1);
    server->hurryInFlight();
    c.end(server);
    gate.open();
    EXPECT_FALSE(await(hurried));
    EXPECT_EQ(fx.renderer->cancelledRenders(), 1) << "the hurried render was not told to stop";
    EXPECT_EQ(fx.memory->count(), 0);
    EXPECT_EQ(server->stats().inFlight, 0);
  }
}

// A swap that lands while a request looks up the memory cache must not let the request render the new
// plan and file the picture under the key it derived from the old one.
TEST(FrameServerTest, PlanSwapBetweenLookupAndRenderNeverStoresTheNewPlansFrameUnderTheOldKey) {
  FrameServerFixture fx;
  auto server = fx.makeServer();
  const RenderPlan oldPlan = makeTestPlan(20);
  server->setPlan(oldPlan, {});
  fx.memory->onLookup = [&] { server->setPlan(makeTestPlan(40), {}); };

  EXPECT_FALSE(await(server->frame(5, PreviewQuality::half)));
  EXPECT_EQ(fx.renderer->renders(), 0);
  EXPECT_EQ(fx.memory->count(), 0);
  EXPECT_EQ(fx.disk->stores(), 0);

  // The next request works from the new plan.
  const std::optional<QImage> image = await(server->frame(5, PreviewQuality::half));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixel(0, 0), 0xff000000u | 40u);
}

TEST(FrameServerTest, FrameFoundOnDiskEntersMemoryButIsNotWrittenAgain) {
  FrameServerFixture fx;
  auto server = fx.makeServer();
  const RenderPlan plan = makeTestPlan(20);
  server->setPlan(plan, {});
  const auto key = test::testPersistableKeys()(plan, {}, QStringLiteral("srgb"))(0, 4, PreviewQuality::full);
  QImage stored(16, 8, QImage::Format_ARGB32_Premultiplied);
  stored.fill(Qt::red);
  fx.disk->put(*key, stored);

  const std::optional<QImage> image = await(server->frame(4, PreviewQuality::full));
  ASSERT_TRUE(image);
  EXPECT_EQ(*image, stored);
  EXPECT_EQ(fx.renderer->renders(), 0);
  EXPECT_EQ(fx.disk->stores(), 0);
  EXPECT_EQ(fx.memory->count(), 1);
  EXPECT_EQ(server->stats().misses, 1);
}

TEST(FrameServerTest, FailedRendersAndUnrasterisableImagesAreNotCached) {
  FrameServerFixture fx;
  auto server = fx.makeServer();
  server->setPlan(makeTestPlan(20), {});
  fx.renderer->setFail(true);
  EXPECT_FALSE(await(server->frame(1, PreviewQuality::half)));
  EXPECT_EQ(fx.memory->count(), 0);

  // A plan without a render size cannot be drawn into a bitmap: the recipe comes back uncached.
  fx.renderer->setFail(false);
  server->setPlan(makeTestPlan(20, 10, {0, 0}), {});
  EXPECT_TRUE(await(server->frame(1, PreviewQuality::half)));
  EXPECT_TRUE(await(server->frame(1, PreviewQuality::half)));
  EXPECT_EQ(server->stats().rasterizeFailures, 2);
  EXPECT_EQ(fx.memory->count(), 0);
  EXPECT_EQ(fx.disk->stores(), 0);
}

TEST(FrameServerTest, RequestsBeforeTheFirstPlanAndOutsideEverySegmentAnswerNothing) {
  FrameServerFixture fx;
  auto server = fx.makeServer();
  EXPECT_FALSE(await(server->frame(0, PreviewQuality::half)));
  EXPECT_EQ(server->renderSweepFrame(0, PreviewQuality::half), SweepFrameOutcome::of(Kind::skippedIneligible));
  server->setPlan(makeTestPlan(20), {});
  EXPECT_FALSE(await(server->frame(20, PreviewQuality::half)));
  EXPECT_FALSE(await(server->frame(-1, PreviewQuality::half)));
  EXPECT_EQ(fx.renderer->renders(), 0);
}

TEST(FrameServerTest, SweepFrameOutcomes) {
  {
    FrameServerFixture fx;
    auto server = fx.makeServer(/*withDisk=*/false);
    server->setPlan(makeTestPlan(20), {});
    EXPECT_EQ(server->renderSweepFrame(0, PreviewQuality::half), SweepFrameOutcome::of(Kind::disabled));
    EXPECT_FALSE(server->diskBudget());
  }
  {
    FrameServerFixture fx;
    auto server = fx.makeServer(true, /*persistable=*/false);
    server->setPlan(makeTestPlan(20), {});
    EXPECT_EQ(server->renderSweepFrame(0, PreviewQuality::half), SweepFrameOutcome::of(Kind::skippedIneligible));
  }
  FrameServerFixture fx;
  auto server = fx.makeServer();
  server->setPlan(makeTestPlan(20), {});
  fx.disk->setBudget({0, 0, false});
  EXPECT_EQ(server->renderSweepFrame(0, PreviewQuality::half), SweepFrameOutcome::of(Kind::disabled));
  fx.disk->setBudget({1'000'000, 0, true});

  const SweepFrameOutcome rendered = server->renderSweepFrame(2, PreviewQuality::half);
  EXPECT_EQ(rendered, SweepFrameOutcome::rendered(8 * 4 * 4));
  EXPECT_EQ(fx.memory->count(), 0);  // the sweep writes to disk only
  EXPECT_TRUE(server->isFrameCached(2, PreviewQuality::half));
  EXPECT_EQ(server->renderSweepFrame(2, PreviewQuality::half), SweepFrameOutcome::of(Kind::skippedCached));

  ASSERT_TRUE(await(server->frame(7, PreviewQuality::full)));
  EXPECT_EQ(server->renderSweepFrame(7, PreviewQuality::full), SweepFrameOutcome::of(Kind::skippedCached));

  const FrameServerStats stats = server->stats();
  EXPECT_EQ(stats.misses, 1);
  EXPECT_EQ(stats.hits, 0);
  server->tearDown();
  EXPECT_EQ(server->renderSweepFrame(9, PreviewQuality::half), SweepFrameOutcome::of(Kind::cancelled));
  EXPECT_EQ(fx.renderer->renders(), 2);
}

// A sweep's render that draws for long (the first frame of a long caption clip draws every line) stops where it is at
// the server's tear-down, at a plan swap and at the end of the process's work, which waits for the threads it runs
// on: the drawing is told to stop, and nothing it made is stored.
TEST(FrameServerTest, ASweepRenderUnderWayStopsAtTheTearDownAPlanSwapAndTheEndOfWork) {
  const struct {
    const char* name;
    std::function<void(FrameServer&)> stop;
  } cases[] = {
      {"the tear-down", [](FrameServer& server) { server.tearDown(); }},
      {"a plan swap", [](FrameServer& server) { server.setPlan(makeTestPlan(40), {}); }},
      {"the end of the process's work",
       [](FrameServer&) {
         EXPECT_TRUE(processkeeps::endAllWork(std::chrono::steady_clock::now() +
                                              std::chrono::milliseconds(test::kHangMilliseconds)));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FrameServerFixture fx;
    auto server = fx.makeServer();
    server->setPlan(makeTestPlan(20), {});
    // The drawing goes on until it is told to stop; the bound only lets go of one that never is.
    TestGate drawing;
    std::atomic<bool> toldToStop{false};
    fx.renderer->setDrawing([&](const FrameRenderWork& work) {
      if (!work.cancelled) return;
      drawing.open();
      QDeadlineTimer bound(test::kHangMilliseconds);
      while (!work.cancelled->load() && !bound.hasExpired()) QThread::msleep(1);
      toldToStop = work.cancelled->load();
    });
    std::optional<SweepFrameOutcome> outcome;
    std::thread sweep([&] { outcome = server->renderSweepFrame(3, PreviewQuality::half); });
    // Opened by a drawing that can be told to stop, or by the sweep's end when it cannot.
    std::thread ended([&] {
      sweep.join();
      drawing.open();
    });
    drawing.wait();
    c.stop(*server);
    ended.join();
    EXPECT_TRUE(toldToStop) << "the drawing could not be stopped";
    EXPECT_EQ(outcome, SweepFrameOutcome::of(Kind::cancelled));
    EXPECT_EQ(fx.disk->stores(), 0);
  }
}

TEST(FrameServerTest, PlanSwapDuringASweepRenderStoresNothing) {
  FrameServerFixture fx;
  auto server = fx.makeServer();
  server->setPlan(makeTestPlan(20), {});
  server->setRenderBarrierForTesting([&] { server->setPlan(makeTestPlan(40), {}); });
  EXPECT_EQ(server->renderSweepFrame(3, PreviewQuality::half), SweepFrameOutcome::of(Kind::cancelled));
  EXPECT_EQ(fx.disk->stores(), 0);
}

TEST(FrameServerTest, TearDownCancelsRendersAndDropsTheirResults) {
  FrameServerFixture fx;
  auto server = fx.makeServer();
  server->setPlan(makeTestPlan(20), {});
  TestGate gate;
  server->setRenderBarrierForTesting([&gate] { gate.wait(); });
  auto request = server->frame(1, PreviewQuality::half);
  gate.waitForArrivals(1);
  server->tearDown();
  gate.open();
  EXPECT_FALSE(await(request));
  EXPECT_EQ(fx.memory->count(), 0);
  EXPECT_EQ(fx.disk->stores(), 0);
}

}  // namespace
}  // namespace vorn
