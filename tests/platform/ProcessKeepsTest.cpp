#include "platform/BackgroundPriority.h"
#include "platform/ProcessKeeps.h"
#include "platform/WorkPools.h"
#include "support/ChildTestRun.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSemaphore>
#include <QStringList>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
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

// Work with a cancel of its own (a frame drawn for the agent) hears the end of the work from the moment it begins, not
// when the end comes to join its pool: once for an end however many hold it, at once when it joins an end under way,
// again for a later end (endAllWork's own among them), and never once it has gone.
TEST(ProcessKeeps, WorkHearsTheEndOfTheWorkFromTheMomentItBegins) {
  using Clock = std::chrono::steady_clock;
  std::atomic<int> heard{0};
  std::atomic<int> heardLate{0};
  {
    const processkeeps::WhenWorkEnds hearing([&] { ++heard; });
    EXPECT_EQ(heard, 0);
    {
      const processkeeps::WorkEnding ending;
      EXPECT_TRUE(processkeeps::workIsEnding());
      EXPECT_EQ(heard, 1);
      const processkeeps::WorkEnding alsoEnding;
      EXPECT_EQ(heard, 1) << "one end, held twice, is heard once";
      const processkeeps::WhenWorkEnds late([&] { ++heardLate; });
      EXPECT_EQ(heardLate, 1) << "work that joins an end under way hears it at once";
    }
    EXPECT_FALSE(processkeeps::workIsEnding());
    EXPECT_TRUE(processkeeps::endAllWork(Clock::now() + std::chrono::milliseconds(test::kHangMilliseconds)));
    EXPECT_EQ(heard, 2);
  }
  const processkeeps::WorkEnding after;
  EXPECT_EQ(heard, 2) << "heard after it had gone";
  EXPECT_EQ(heardLate, 1);
}

// A library's call that nothing can stop part-way (libheif's decode of a large picture), held here as long as the
// test likes: its caller stops waiting for it the moment the end of the work begins, its thread gives way to the end,
// and the end neither waits for it nor for its thread, which carries no worker's name, while it counts as left
// running. A call asked for once the work is ending does not run; one that ends first hands its outcome back.
TEST(ProcessKeeps, ACallLeftRunningHoldsNeitherItsCallerNorTheEndOfTheWork) {
  using Clock = std::chrono::steady_clock;
  int outcome = 0;
  EXPECT_TRUE(workpools::callLeftRunningAtTheEnd([&] { outcome = 7; }));
  EXPECT_EQ(outcome, 7);

  struct Held {
    QSemaphore started;
    QSemaphore release;
    std::atomic<bool> ended{false};
    std::atomic<int> nicenessAtTheEnd{0};
  };
  const auto held = std::make_shared<Held>();
  // Lets the call go however the case ends.
  struct LetGo {
    std::shared_ptr<Held> held;
    ~LetGo() {
      held->release.release();
      workpools::waitForDone(test::kHangMilliseconds);
    }
  } letGo{held};
  std::future<bool> caller = std::async(std::launch::async, [held] {
    return workpools::callLeftRunningAtTheEnd([held] {
      held->started.release();
      held->release.acquire();
      held->nicenessAtTheEnd = currentThreadNiceness();
      held->ended = true;
    });
  });
  ASSERT_TRUE(held->started.tryAcquire(1, test::kHangMilliseconds));
  EXPECT_EQ(processkeeps::workLeftRunning(), 1);
  EXPECT_EQ(caller.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  {
    const processkeeps::WorkEnding ending;
    ASSERT_EQ(caller.wait_for(std::chrono::milliseconds(test::kHangMilliseconds)), std::future_status::ready)
        << "the caller waited for the call past the end's beginning";
    EXPECT_FALSE(caller.get());
    EXPECT_TRUE(processkeeps::endAllWork(Clock::now() + std::chrono::milliseconds(test::kHangMilliseconds)))
        << "the end waited for the call left running";
    EXPECT_FALSE(held->ended);
    EXPECT_EQ(processkeeps::workLeftRunning(), 1);
    EXPECT_EQ(workerThreads(), 0);
    bool ran = false;
    EXPECT_FALSE(workpools::callLeftRunningAtTheEnd([&] { ran = true; }));
    EXPECT_FALSE(ran) << "a call asked for once the work is ending ran";
  }
  held->release.release();
  EXPECT_TRUE(workpools::waitForDone(test::kHangMilliseconds));
  EXPECT_TRUE(held->ended);
  EXPECT_EQ(held->nicenessAtTheEnd, 19) << "the call left running did not give way to the end";
  EXPECT_EQ(processkeeps::workLeftRunning(), 0);
}

// A call left running that a thread giving way asked for (a timeline clip's filmstrip developing a camera raw) gives
// way too, and one asked for by any other thread runs at the usual priority, however many came before it.
TEST(ProcessKeeps, ACallLeftRunningGivesWayAsItsCallerDoes) {
  const int usual = currentThreadNiceness();
  const auto niceOfACall = [] {
    int niceness = -100;
    EXPECT_TRUE(workpools::callLeftRunningAtTheEnd([&] { niceness = currentThreadNiceness(); }));
    return niceness;
  };
  int inBackground = -100;
  std::thread([&] {
    lowerCurrentThreadToBackground();
    inBackground = niceOfACall();
  }).join();
  EXPECT_GT(inBackground, usual) << "the call of a thread that gives way did not";
  EXPECT_EQ(niceOfACall(), usual) << "a call of a thread at the usual priority gave way";
}

// A call left running that starts threads of its own (libheif decodes a grid's tiles on threads it starts, and each
// tile's decoder starts its own): as the end of the work begins, every one of them gives way to the end, as the
// call's own thread does. The end lowered the call's thread alone, and its threads went on taking the core from the
// end.
TEST(ProcessKeeps, EveryThreadACallLeftRunningStartedGivesWayAsTheEndBegins) {
  struct Held {
    QSemaphore started;
    QSemaphore release;
    std::atomic<int> nicenessAtTheEnd{-100};
  };
  const auto held = std::make_shared<Held>();
  struct LetGo {
    std::shared_ptr<Held> held;
    ~LetGo() {
      held->release.release();
      workpools::waitForDone(test::kHangMilliseconds);
    }
  } letGo{held};
  std::future<bool> caller = std::async(std::launch::async, [held] {
    return workpools::callLeftRunningAtTheEnd([held] {
      std::thread own([held] {
        held->started.release();
        held->release.acquire();
        held->nicenessAtTheEnd = currentThreadNiceness();
      });
      own.join();
    });
  });
  ASSERT_TRUE(held->started.tryAcquire(1, test::kHangMilliseconds));
  {
    const processkeeps::WorkEnding ending;
    ASSERT_EQ(caller.wait_for(std::chrono::milliseconds(test::kHangMilliseconds)), std::future_status::ready);
  }
  held->release.release();
  EXPECT_TRUE(workpools::waitForDone(test::kHangMilliseconds));
  EXPECT_EQ(held->nicenessAtTheEnd, 19) << "a thread the call started did not give way to the end";
}

// A library's own threads, started from one of the process's workers, that live on after its job has ended (the
// frame threads of a decoder a cache keeps open): the end of the work neither waits for them to leave the process nor
// fails for them. The worker's name is its own again once they have started. They took the worker's name, and the end
// waited its whole bound for them and failed: the program exited 1 without its clean-up whenever a movie's decoder was
// open as the display went away. They keep their priority as the end begins: a decode the end joins, or the decoder it
// closes, waits for the frames they have in hand, and lowered to the lowest priority on a busy machine they finished
// them only after the end's bound, and the program exited 1 again.
TEST(ProcessKeeps, ALibrarysOwnThreadsNeitherHoldTheEndNorLoseTheirPriority) {
  using Clock = std::chrono::steady_clock;
  struct Held {
    QSemaphore started;
    QSemaphore release;
    std::atomic<int> nicenessAtTheEnd{-100};
  };
  const auto held = std::make_shared<Held>();
  std::unique_ptr<std::thread> library;
  QByteArray workersName;
  {
    workpools::OwnPool pool(1);
    pool.start([&library, &workersName, held] {
      {
        const processkeeps::LibraryThreadsStarted librarysOwn;
        library = std::make_unique<std::thread>([held] {
          held->started.release();
          held->release.acquire();
          held->nicenessAtTheEnd = currentThreadNiceness();
        });
      }
      char name[16] = {};
      ::prctl(PR_GET_NAME, name);
      workersName = name;
    });
    pool.waitForDone();
  }
  struct LetGo {
    std::shared_ptr<Held> held;
    std::unique_ptr<std::thread>& library;
    ~LetGo() {
      held->release.release();
      if (library && library->joinable()) library->join();
    }
  } letGo{held, library};
  ASSERT_TRUE(held->started.tryAcquire(1, test::kHangMilliseconds));
  EXPECT_EQ(workersName, QByteArray(processkeeps::kWorkerThreadName).left(15));
  const auto began = Clock::now();
  EXPECT_TRUE(processkeeps::endAllWork(began + std::chrono::milliseconds(test::kHangMilliseconds)))
      << "the end waited for a library's own thread";
  held->release.release();
  library->join();
  EXPECT_EQ(held->nicenessAtTheEnd, currentThreadNiceness())
      << "a library's own thread was lowered, and what the end joins would wait for it";
}

// A job that waits on a call left running (a card's picture decoding for seconds) gives its thread back to its pool
// while it waits, so that a short job queued behind it runs meanwhile on a pool of one thread, as the quick jobs'
// pool is on one core; and once the pool's owner lets it go, the job stops waiting, so that the owner's wait for its
// pool is short, and the call runs on by itself. The short job waited for the whole call, and so did the owner.
TEST(ProcessKeeps, AJobWaitingOnACallLeftRunningHoldsNeitherTheShortJobsBehindItNorItsPoolsOwner) {
  struct Held {
    QSemaphore started;
    QSemaphore release;
    std::atomic<bool> ended{false};
  };
  const auto held = std::make_shared<Held>();
  // Let go of after the held call is, whatever the test's end: they wait on it.
  std::future<void> gone;
  auto pool = std::make_unique<workpools::OwnPool>(1);
  std::atomic<int> waited{-1};
  struct LetGo {
    std::shared_ptr<Held> held;
    ~LetGo() {
      held->release.release();
      workpools::waitForDone(test::kHangMilliseconds);
    }
  } letGo{held};
  pool->start([held, &waited] {
    waited = workpools::callLeftRunningAtTheEnd([held] {
      held->started.release();
      held->release.acquire();
      held->ended = true;
    });
  });
  ASSERT_TRUE(held->started.tryAcquire(1, test::kHangMilliseconds));
  QSemaphore shortJobRan;
  pool->start([&shortJobRan] { shortJobRan.release(); });
  EXPECT_TRUE(shortJobRan.tryAcquire(1, test::kHangMilliseconds)) << "the short job waited behind the long call";
  gone = std::async(std::launch::async, [&pool] { pool.reset(); });
  EXPECT_EQ(gone.wait_for(std::chrono::milliseconds(test::kHangMilliseconds)), std::future_status::ready)
      << "the pool's owner waited for the long call";
  EXPECT_EQ(waited, 0) << "the job did not stop waiting as its pool's owner let it go";
  EXPECT_FALSE(held->ended);
  held->release.release();
  gone.wait();
  EXPECT_TRUE(workpools::waitForDone(test::kHangMilliseconds));
  EXPECT_TRUE(held->ended) << "the call did not run on by itself";
}

// How the owner of the thread waiting on a call left running goes: it lets its pool go (a project's views and caches
// closing), or stops its own thread's waits (a player's decode thread).
enum class OwnerGoes { itsPool, itsOwnThread };

// A call left running that its caller stopped waiting for as the caller's owner went (a project's close, its card's
// large picture still decoding) gives way from then on, as it does when the end of the work begins, and so does every
// thread it starts: on one core it no longer takes most of the core from the next project's open. It ran on at the
// usual priority.
TEST(ProcessKeeps, ACallLeftRunningGivesWayOnceItsCallersOwnerHasGone) {
  for (const OwnerGoes goes : {OwnerGoes::itsPool, OwnerGoes::itsOwnThread}) {
    SCOPED_TRACE(goes == OwnerGoes::itsPool ? "its pool let go of" : "its own thread's waits stopped");
    struct Held {
      QSemaphore started;
      QSemaphore release;
      std::atomic<int> nicenessBefore{-100};
      std::atomic<int> nicenessAfter{-100};
      std::atomic<int> startedNiceness{-100};
    };
    const auto held = std::make_shared<Held>();
    const auto call = [held] {
      held->nicenessBefore = currentThreadNiceness();
      held->started.release();
      held->release.acquire();
      held->nicenessAfter = currentThreadNiceness();
      std::thread([held] { held->startedNiceness = currentThreadNiceness(); }).join();
    };
    std::atomic<int> waited{-1};
    std::future<void> owner;
    struct LetGo {
      std::shared_ptr<Held> held;
      std::future<void>& owner;
      ~LetGo() {
        held->release.release();
        if (owner.valid()) owner.wait();
        workpools::waitForDone(test::kHangMilliseconds);
      }
    } letGo{held, owner};
    std::unique_ptr<workpools::OwnPool> pool;
    workpools::OwnThreadWaits waits;
    std::future<void> ownThread;
    if (goes == OwnerGoes::itsPool) {
      pool = std::make_unique<workpools::OwnPool>(1);
      pool->start([&waited, call] { waited = workpools::callLeftRunningAtTheEnd(call); });
    } else {
      ownThread = std::async(std::launch::async, [&waits, &waited, call] {
        waits.joinOnThisThread();
        waited = workpools::callLeftRunningAtTheEnd(call);
      });
    }
    ASSERT_TRUE(held->started.tryAcquire(1, test::kHangMilliseconds));
    const int usual = held->nicenessBefore;
    if (goes == OwnerGoes::itsPool) {
      owner = std::async(std::launch::async, [&pool] { pool.reset(); });
    } else {
      waits.stopWaiting();
      owner = std::move(ownThread);
    }
    ASSERT_EQ(owner.wait_for(std::chrono::milliseconds(test::kHangMilliseconds)), std::future_status::ready);
    EXPECT_EQ(waited, 0);
    held->release.release();
    EXPECT_TRUE(workpools::waitForDone(test::kHangMilliseconds));
    EXPECT_LT(usual, 19);
    EXPECT_EQ(held->nicenessAfter, 19) << "the call its caller no longer waited for kept its priority";
    EXPECT_EQ(held->startedNiceness, 19) << "a thread the call started then did not give way";
  }
}

// The same for a thread an owner runs by itself (a player's decode thread, showing a large picture): as its owner goes,
// the thread stops waiting for the call it handed on, so that the owner's wait for the thread is short. The player's
// close waited for the whole decode.
TEST(ProcessKeeps, AThreadOfItsOwnersOwnStopsWaitingOnACallLeftRunningAsItsOwnerGoes) {
  struct Held {
    QSemaphore started;
    QSemaphore release;
  };
  const auto held = std::make_shared<Held>();
  workpools::OwnThreadWaits waits;
  std::atomic<int> waited{-1};
  std::future<void> thread;
  struct LetGo {
    std::shared_ptr<Held> held;
    std::future<void>& thread;
    ~LetGo() {
      held->release.release();
      if (thread.valid()) thread.wait();
      workpools::waitForDone(test::kHangMilliseconds);
    }
  } letGo{held, thread};
  thread = std::async(std::launch::async, [&waits, &waited, held] {
    waits.joinOnThisThread();
    waited = workpools::callLeftRunningAtTheEnd([held] {
      held->started.release();
      held->release.acquire();
    });
  });
  ASSERT_TRUE(held->started.tryAcquire(1, test::kHangMilliseconds));
  waits.stopWaiting();
  EXPECT_EQ(thread.wait_for(std::chrono::milliseconds(test::kHangMilliseconds)), std::future_status::ready)
      << "the thread waited for the long call past its owner's going";
  EXPECT_EQ(waited, 0);
}

// The child's part: what it did, a line each, in the file the parent named.
void noteInChild(const char* what) {
  QFile notes(qEnvironmentVariable("VORN_TEST_EXIT_NOTES"));
  if (notes.open(QIODevice::Append)) notes.write(QByteArray(what) + '\n');
}

// A library that calls exit() from inside the event loop (Qt's X11 layer, when the display goes away) skipped the end
// of the work: the exit handlers and the libraries' clean-ups ran while a pool's task still worked. Armed, the end
// runs first, before any exit handler (one registered after the arming among them), then the work still running is
// joined, and the process ends with status 0 without the clean-ups; disarmed (the normal end has begun), the exit
// is left to go its way.
TEST(ProcessKeeps, AnExitFromInsideTheEventLoopRunsTheArmedEndAndJoinsTheWorkFirst) {
  if (qEnvironmentVariableIsSet("VORN_TEST_EXIT_NOTES")) {
    const bool disarm = qEnvironmentVariableIsSet("VORN_TEST_EXIT_DISARMED");
    // Work still running when exit() comes, far longer than the exit takes when nothing waits for it.
    if (!disarm) {
      static workpools::OwnPool* const pool = new workpools::OwnPool(1);
      static QSemaphore started;
      pool->start([] {
        started.release();
        QThread::msleep(300);
        noteInChild("work ended");
      });
      started.acquire();
    }
    processkeeps::armEndAtExit([] { noteInChild("end ran"); }, std::chrono::milliseconds(test::kHangMilliseconds));
    if (disarm) processkeeps::disarmEndAtExit();
    std::atexit([] { noteInChild("exit handler ran"); });
    QTimer::singleShot(0, [] { std::exit(3); });
    QCoreApplication::exec();
    ADD_FAILURE() << "the event loop ended";
    return;
  }
  struct Case {
    bool disarmed;
    int code;
    QByteArray notes;
  };
  for (const Case& expected : {Case{false, 0, "end ran\nwork ended\n"}, Case{true, 3, "exit handler ran\n"}}) {
    SCOPED_TRACE(expected.disarmed ? "disarmed" : "armed");
    test::TempDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VORN_TEST_EXIT_NOTES"), dir.path(QStringLiteral("notes")));
    if (expected.disarmed) environment.insert(QStringLiteral("VORN_TEST_EXIT_DISARMED"), QStringLiteral("1"));
    for (const char* name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"}) {
      environment.remove(QString::fromLatin1(name));
    }
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {test::currentTestFilter()});
    ASSERT_TRUE(child.waitForFinished(test::kHangMilliseconds));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), expected.code) << output.toStdString();
    QFile notes(dir.path(QStringLiteral("notes")));
    EXPECT_TRUE(notes.open(QIODevice::ReadOnly));
    EXPECT_EQ(notes.readAll(), expected.notes) << output.toStdString();
  }
}

}  // namespace
}  // namespace vorn
