/*
 * Checks that isMainThread() tells the application's thread from a worker and that
 * assertMainThread() aborts on a worker.
 */
#include "platform/MainThread.h"

#include <QThread>

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(MainThread, KnowsTheApplicationThreadFromWorkers) {
  EXPECT_TRUE(isMainThread());
  bool onWorker = true;
  std::unique_ptr<QThread> worker(QThread::create([&] { onWorker = isMainThread(); }));
  worker->start();
  // The worker writes onWorker by reference, so it has to finish before the value is read.
  worker->wait();
  EXPECT_FALSE(onWorker);
}

TEST(MainThreadDeathTest, AssertAbortsOffTheMainThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        std::unique_ptr<QThread> worker(QThread::create([] { assertMainThread(); }));
        worker->start();
        worker->wait();
      },
      "main-thread confinement violated");
}

}  // namespace
}  // namespace vorn
