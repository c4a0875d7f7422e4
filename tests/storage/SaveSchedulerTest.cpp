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
  QTest::qWait(5);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(cancelled, 0);
  EXPECT_TRUE(workOffMain);
}

}  // namespace
}  // namespace vorn
