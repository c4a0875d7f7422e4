#include "storage/SaveScheduler.h"

#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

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

}  // namespace
}  // namespace vorn
