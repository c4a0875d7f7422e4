/*
 * Drives the frame scheduler in three ways: by direct tick calls, by a link on the main thread's
 * event loop, and by a link on a thread of its own. In each case a tick passes through the
 * scheduler, which works out the delta from the previous presentation time and hands the result to
 * the handler. The links exist between start and stop, and their accessors return null afterwards.
 */
#include "canvas/playback/CanvasFrameScheduler.h"

#include "platform/DisplayLink.h"
#include "support/Waits.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <mutex>

namespace vorn {
namespace {

TEST(CanvasFrameScheduler, DeltasFollowPresentationTimes) {
  CanvasFrameScheduler scheduler;
  EXPECT_EQ(scheduler.backing(), CanvasFrameScheduler::Backing::manual);
  std::vector<CanvasFrameTick> received;
  scheduler.setHandler([&](const CanvasFrameTick& tick) { received.push_back(tick); });

  // The first tick has no predecessor, so its delta is 0.
  EXPECT_EQ(scheduler.tick(1.0, 1.016), (CanvasFrameTick{1.0, 1.016, 0}));
  // The delta comes from the second argument: 1.05 - 1.016 = 0.034, whereas the host times are
  // 0.016 apart.
  const CanvasFrameTick second = scheduler.tick(1.016, 1.05);
  EXPECT_DOUBLE_EQ(second.delta, 1.05 - 1.016);
  EXPECT_LT(scheduler.tick(1.1, 1.0).delta, 0);  // no clamping of a clock that runs back
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[1], second);

  // A NaN presentation time gives a NaN delta once, then 0.
  EXPECT_TRUE(std::isnan(scheduler.tick(2, std::nan("")).delta));
  // 2.2 minus the stored NaN would be NaN again, so the scheduler has to treat this tick like a
  // first one.
  EXPECT_EQ(scheduler.tick(2.1, 2.2).delta, 0);
}

TEST(CanvasFrameScheduler, TicksWithoutAHandlerStillAdvance) {
  CanvasFrameScheduler scheduler;
  // Nobody receives this tick, yet its time 10 must be remembered: the next delta is 10.5 - 10 =
  // 0.5, and would be 0 if the handler's first tick counted as the first of all.
  scheduler.tick(0, 10);
  std::vector<CanvasFrameTick> received;
  scheduler.setHandler([&](const CanvasFrameTick& tick) { received.push_back(tick); });
  scheduler.tick(0, 10.5);
  // A null handler is allowed and ends delivery, so the tick at 11 leaves the count at 1.
  scheduler.setHandler(nullptr);
  scheduler.tick(0, 11);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_DOUBLE_EQ(received[0].delta, 0.5);
}

TEST(CanvasFrameScheduler, MainThreadLinkDeliversThroughTheTickStep) {
  CanvasFrameScheduler scheduler;
  scheduler.stop();  // nothing running: nothing happens
  std::vector<CanvasFrameTick> received;
  scheduler.setHandler([&](const CanvasFrameTick& tick) { received.push_back(tick); });

  scheduler.startCADisplayLink();
  ASSERT_NE(scheduler.caDisplayLink(), nullptr);
  EXPECT_GT(scheduler.caDisplayLink()->refreshInterval(), 0);
  // Ticking by hand needs no event loop, and none runs before the count below, so exactly two
  // ticks are expected.
  scheduler.caDisplayLink()->tickManually(5.0, 5.02);
  scheduler.caDisplayLink()->tickManually(5.02, 5.04);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_NEAR(received[1].delta, 0.02, 1e-12);

  scheduler.stopCADisplayLink();
  EXPECT_EQ(scheduler.caDisplayLink(), nullptr);
  EXPECT_EQ(scheduler.backing(), CanvasFrameScheduler::Backing::manual);
}

TEST(CanvasFrameScheduler, MainThreadLinkRunsOnTheEventLoop) {
  CanvasFrameScheduler scheduler;
  std::vector<CanvasFrameTick> received;
  bool onMainThread = true;
  scheduler.setHandler([&](const CanvasFrameTick& tick) {
    // Once false, the flag stays false, so a single tick on another thread fails the test.
    onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
    received.push_back(tick);
  });
  scheduler.startCADisplayLink();
  // The wait itself runs the event loop, without which this link could not deliver.
  EXPECT_TRUE(QTest::qWaitFor([&] { return received.size() >= 3; }, test::kHangMilliseconds));
  scheduler.stop();
  EXPECT_TRUE(onMainThread);
  const std::size_t count = received.size();
  QCoreApplication::processEvents();
  EXPECT_EQ(received.size(), count);  // stopped means no further ticks, even with events pending
}

// The own-thread link really runs: ticks arrive on its "display-link" thread, whole refreshes apart.
TEST(CanvasFrameScheduler, OwnThreadLinkTicksOnItsThreadUntilStopped) {
  CanvasFrameScheduler scheduler;
  // Guards ticks and threadName, which the handler writes on the link's thread and the test reads
  // on its own.
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<CanvasFrameTick> ticks;
  QString threadName;
  scheduler.setHandler([&](const CanvasFrameTick& tick) {
    const std::lock_guard lock(mutex);
    ticks.push_back(tick);
    threadName = QThread::currentThread()->objectName();
    arrived.notify_all();
  });
  scheduler.startCVDisplayLink();
  ASSERT_NE(scheduler.cvDisplayLink(), nullptr);
  // Read before stop(), after which cvDisplayLink() is null.
  const double interval = scheduler.cvDisplayLink()->refreshInterval();
  {
    // The inner block releases the lock before stop(), so that a handler waiting for the mutex can
    // still finish.
    std::unique_lock lock(mutex);
    ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(5), [&] { return ticks.size() >= 3; }));
  }
  scheduler.stop();
  EXPECT_EQ(scheduler.cvDisplayLink(), nullptr);
  const std::lock_guard lock(mutex);
  EXPECT_EQ(threadName, QStringLiteral("display-link"));
  // Refreshes lie on one grid: a late thread skips whole refreshes, never parts of one.
  const double periods = ticks[2].delta / interval;
  // With an interval of 1/60, a delta of 2/60 gives 2 periods and passes; 1.5 periods would fail
  // the next check.
  EXPECT_GE(periods, 0.999);
  EXPECT_NEAR(periods, std::round(periods), 1e-6);
  EXPECT_NEAR(ticks[2].targetPresentTime - ticks[2].hostTime, interval, 1e-9);
}

}  // namespace
}  // namespace vorn
