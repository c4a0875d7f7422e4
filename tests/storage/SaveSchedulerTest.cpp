#include "storage/SaveScheduler.h"

#include <QStringList>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace vorn {
namespace {

using namespace std::chrono_literals;

TEST(QtSaveSchedulerTest, TimersFireOnceUnlessCancelledAndWorkReturnsToTheMainThread) {
  QtSaveScheduler scheduler;
  int fired = 0;
  int cancelled = 0;
  scheduler.startTimer(1ms, [&]() { ++fired; });
  const auto id = scheduler.startTimer(1ms, [&]() { ++cancelled; });
  scheduler.cancelTimer(id);

  std::atomic<bool> workOffMain{false};
  bool doneOnMain = false;
  QThread* const mainThread = QThread::currentThread();
  scheduler.runInBackground([&]() { workOffMain = QThread::currentThread() != mainThread; },
                            [&]() { doneOnMain = QThread::currentThread() == mainThread; });
  EXPECT_TRUE(QTest::qWaitFor([&]() { return fired == 1 && doneOnMain; }, 5000));
  // Timers fire in the order they fall due: once a later one has fired, the cancelled timer, and a second firing
  // of the first, would have come before it.
  bool later = false;
  scheduler.startTimer(20ms, [&]() { later = true; });
  EXPECT_TRUE(QTest::qWaitFor([&]() { return later; }, 5000));
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(cancelled, 0);
  EXPECT_TRUE(workOffMain);
}

// The end of the application waits for the background work started so far and runs what it queued for the main
// thread, including the work that queued more (a save queued behind the one writing).
TEST(QtSaveSchedulerTest, FinishingBackgroundWorkWaitsForItAndRunsWhatItQueued) {
  QtSaveScheduler scheduler;
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  std::atomic<int> written{0};
  QStringList done;
  scheduler.runInBackground(
      [released, &written] {
        released.wait();
        ++written;
      },
      [&] {
        done << QStringLiteral("first");
        scheduler.runInBackground([&written] { ++written; }, [&] { done << QStringLiteral("second"); });
      });
  // Held back, the work outlasts the limit.
  EXPECT_FALSE(QtSaveScheduler::finishBackgroundWork(0ms));
  EXPECT_TRUE(done.isEmpty());

  release.set_value();
  EXPECT_TRUE(QtSaveScheduler::finishBackgroundWork(30s));
  EXPECT_EQ(written, 2);
  EXPECT_EQ(done, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
  // Nothing is left for a later turn.
  QCoreApplication::processEvents();
  EXPECT_EQ(done.size(), 2);
}

}  // namespace
}  // namespace vorn
