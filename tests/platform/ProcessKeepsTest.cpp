#include "platform/ProcessKeeps.h"
#include "platform/WorkPools.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QStringList>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <utility>

namespace vorn {
namespace {

// What the keeps of this test did, in order. The keeps stay registered for the life of the process, so they only
// write here.
struct KeepCalls {
  std::mutex mutex;
  QStringList calls;
  void add(const QString& call) {
    std::lock_guard lock(mutex);
    calls << call;
  }
  QStringList take() {
    std::lock_guard lock(mutex);
    return std::exchange(calls, {});
  }
};

KeepCalls& keepCalls() {
  static KeepCalls* made = new KeepCalls;
  return *made;
}

// Registers two keeps once a process; the first, when first let go of, makes a third (as a cache emptied may make
// another on its first use), which registers from inside forgetAll.
void registerTheKeeps() {
  static std::once_flag once;
  std::call_once(once, [] {
    processkeeps::add([] {
      keepCalls().add(QStringLiteral("first"));
      static const processkeeps::Registration madeMeanwhile([] { keepCalls().add(QStringLiteral("made meanwhile")); });
    });
    static const processkeeps::Registration second([] { keepCalls().add(QStringLiteral("second")); });
  });
}

TEST(ProcessKeeps, EveryKeepIsLetGoOfInTheOrderItCameAndOneMadeMeanwhileJoinsTheNextTime) {
  registerTheKeeps();
  keepCalls().take();
  processkeeps::forgetAll();
  const QStringList first = keepCalls().take();
  ASSERT_GE(first.size(), 2);
  EXPECT_EQ(first.mid(0, 2), QStringList({QStringLiteral("first"), QStringLiteral("second")}));
  processkeeps::forgetAll();
  EXPECT_EQ(keepCalls().take(),
            QStringList({QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("made meanwhile")}));
}

// A pool made once for the process, added to the end of the work when made.
QThreadPool& processWidePool() {
  static QThreadPool* const pool = [] {
    auto* made = new QThreadPool;
    processkeeps::addPool(*made);
    return made;
  }();
  return *pool;
}

int workerThreads() {
  int count = 0;
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
    if (comm.open(QIODevice::ReadOnly) &&
        comm.readAll().trimmed() == QByteArray(processkeeps::kWorkerThreadName).left(15))
      ++count;
  }
  return count;
}

// The end of the work waits for what the process's pools run, the shared one included, no longer than its deadline,
// and says so when work outlasts it; once the work has ended, the pools' threads have left the process.
TEST(ProcessKeeps, TheEndOfTheWorkJoinsEveryPoolWithinItsDeadline) {
  using Clock = std::chrono::steady_clock;
  QSemaphore release;
  QSemaphore started;
  for (QThreadPool* pool : {&processWidePool(), QThreadPool::globalInstance()}) {
    pool->start([&] {
      started.release();
      release.acquire();
    });
  }
  started.acquire(2);
  EXPECT_GT(workerThreads(), 0) << "the process's own pool names its threads";
  EXPECT_FALSE(processkeeps::endAllWork(Clock::now() + std::chrono::milliseconds(200)));

  release.release(2);
  EXPECT_TRUE(processkeeps::endAllWork(Clock::now() + std::chrono::seconds(60)));
  EXPECT_EQ(workerThreads(), 0);
  EXPECT_EQ(processWidePool().activeThreadCount(), 0);
  EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
}

// A pool an object owns (a cache's writers, a player's builds) is joined by the end of the work for as long as it
// lives, as the process's own pools are; once it has gone, the end of the work has nothing of it left to wait for.
TEST(ProcessKeeps, TheEndOfTheWorkJoinsAnOwnersPoolWhileItLives) {
  using Clock = std::chrono::steady_clock;
  QSemaphore release;
  QSemaphore started;
  {
    workpools::OwnPool pool(1);
    pool.start([&] {
      started.release();
      release.acquire();
    });
    started.acquire();
    EXPECT_GT(workerThreads(), 0) << "an owner's pool names its threads";
    EXPECT_FALSE(processkeeps::endAllWork(Clock::now() + std::chrono::milliseconds(200)));
    release.release();
    EXPECT_TRUE(processkeeps::endAllWork(Clock::now() + std::chrono::seconds(60)));
    EXPECT_EQ(pool.activeThreadCount(), 0);
    // Work it takes after the end runs as before, and the pool goes as it would.
    pool.start([&] { started.release(); });
    started.acquire();
  }
  EXPECT_TRUE(processkeeps::endAllWork(Clock::now() + std::chrono::seconds(60)));
  EXPECT_EQ(workerThreads(), 0);
}

}  // namespace
}  // namespace vorn
