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
#include <thread>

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
