#include "platform/WorkPools.h"
#include "storage/SaveScheduler.h"
#include "support/Waits.h"

#include <QStringList>
#include <QThreadPool>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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
  EXPECT_TRUE(QTest::qWaitFor([&]() { return fired == 1 && doneOnMain; }, test::kHangMilliseconds));
  // Timers fire in the order they fall due: once a later one has fired, the cancelled timer, and a second firing
  // of the first, would have come before it.
  bool later = false;
  scheduler.startTimer(20ms, [&]() { later = true; });
  EXPECT_TRUE(QTest::qWaitFor([&]() { return later; }, test::kHangMilliseconds));
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(cancelled, 0);
  EXPECT_TRUE(workOffMain);
}

// The end of the application waits for the background work started so far and runs what it queued for the main
// thread, including the work that queued more (a save queued behind the one writing), however soon that ends: here
// before the first `done` returns.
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
        std::promise<void> secondWritten;
        scheduler.runInBackground(
            [&] {
              ++written;
              secondWritten.set_value();
            },
            [&] { done << QStringLiteral("second"); });
        secondWritten.get_future().wait();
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

// A save goes ahead of the quick jobs and the other background work waiting for their pool (a project just opened asks
// for thumbnails and decodes by the hundred there), and runs while every thread of that pool is held by work that
// cannot end before it does (a HEIF decode of seconds and the jobs waiting on it): it runs where none of them can take
// its place. It queued behind them, and a quit that waited for the save waited out the whole decode.
TEST(QtSaveSchedulerTest, ASaveRunsAheadOfTheQuickJobsWaitingBeforeIt) {
  QThreadPool& pool = workpools::quickJobs();
  const int threads = pool.maxThreadCount();
  // Every thread of the pool held until the save has run, or the case ends.
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  std::atomic<int> holding{0};
  for (int i = 0; i < threads; ++i) {
    pool.start([released, &holding] {
      ++holding;
      released.wait();
    });
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return holding == threads; }, test::kHangMilliseconds));
  struct Release {
    std::promise<void>& release;
    bool done = false;
    void now() {
      if (!std::exchange(done, true)) release.set_value();
    }
    ~Release() { now(); }
  } letGo{release};

  std::mutex orderMutex;
  std::vector<std::string> order;
  const auto ran = [&](const char* what) {
    std::lock_guard lock(orderMutex);
    order.emplace_back(what);
  };
  std::atomic<int> quickJobsDone{0};
  constexpr int kWaiting = 4;
  for (int i = 0; i < kWaiting; ++i) {
    pool.start([&] {
      ran("quick job");
      ++quickJobsDone;
    });
  }
  QtSaveScheduler scheduler;
  bool otherDone = false;
  scheduler.runInBackground([&] { ran("other background work"); }, [&] { otherDone = true; });
  std::atomic<bool> saveRan{false};
  bool saved = false;
  scheduler.runSaveInBackground(
      [&] {
        ran("save");
        saveRan = true;
      },
      [&] { saved = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return saved; }, test::kHangMilliseconds))
      << "the save waited for the quick jobs' threads";
  EXPECT_EQ(quickJobsDone, 0);
  letGo.now();
  EXPECT_TRUE(QtSaveScheduler::finishBackgroundWork(std::chrono::milliseconds(test::kHangMilliseconds)));
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return saved && otherDone && quickJobsDone == kWaiting; }, test::kHangMilliseconds));
  std::lock_guard lock(orderMutex);
  ASSERT_EQ(order.size(), std::size_t(kWaiting + 2));
  EXPECT_EQ(order.front(), "save");
}

// What the background work holds may be the last hold on an editor's saving, and with it on its scheduler, whose
// timers belong to the main thread: it is let go of there, after `done`, whether the work or `done` held it. A
// scheduler let go of on another thread all the same leaves its pending timers to their own thread, where they go
// without firing (stopped from another thread, Qt reports the misuse, which stops the test program).
TEST(QtSaveSchedulerTest, WhatTheBackgroundWorkHoldsIsLetGoOfOnTheMainThread) {
  struct Holder {
    std::shared_ptr<QtSaveScheduler> scheduler;
    std::atomic<QThread*>* endedOn;
    ~Holder() { *endedOn = QThread::currentThread(); }
  };
  QThread* const mainThread = QThread::currentThread();
  for (const bool heldByWork : {true, false}) {
    SCOPED_TRACE(heldByWork ? "held by the work" : "held by its done");
    std::atomic<QThread*> endedOn{nullptr};
    bool fired = false;
    auto scheduler = std::make_shared<QtSaveScheduler>();
    scheduler->startTimer(1h, [&] { fired = true; });
    auto holder = std::make_shared<Holder>(Holder{scheduler, &endedOn});
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::function<void()> work = [released] { released.wait(); };
    std::function<void()> done = [] {};
    if (heldByWork) {
      work = [released, holder] { released.wait(); };
    } else {
      done = [holder] {};
    }
    scheduler->runInBackground(std::move(work), std::move(done));
    scheduler.reset();
    holder.reset();
    release.set_value();
    EXPECT_TRUE(QtSaveScheduler::finishBackgroundWork(30s));
    // The pool's thread is done with the work too.
    EXPECT_TRUE(vorn::workpools::waitForDone(30000));
    QCoreApplication::processEvents();
    EXPECT_EQ(endedOn.load(), mainThread) << "let go of on " << (endedOn.load() ? "a worker" : "no thread yet");
    EXPECT_FALSE(fired);
  }

  std::atomic<bool> fired{false};
  auto elsewhere = std::make_shared<QtSaveScheduler>();
  elsewhere->startTimer(0ms, [&] { fired = true; });
  std::thread([last = std::move(elsewhere)]() mutable { last.reset(); }).join();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  EXPECT_FALSE(fired);
}

}  // namespace
}  // namespace vorn
