#pragma once

#include "platform/ProcessKeeps.h"

#include <QThreadPool>

#include <functional>
#include <memory>

namespace vorn::workpools {

// The pools our own background work runs on. Never Qt's global pool: Qt's raster engine and image code hand parts
// of a large fill, transform or conversion to that pool and wait for them on the calling thread, the main thread
// among them, so a long job there holds the window (on one core the global pool has one thread). Each is made on
// first use, sized from the cores the process may run on (at least two threads, so that one long run never holds
// another back on a one-core machine), and joined at the end of the process's work (processkeeps::addPool).

// Runs that last seconds or minutes: exports, media imports, waveforms, loudness, project imports.
QThreadPool& longRuns();

// Captions' extraction and recognition, which a person or an agent waits for: apart from the long runs, so that a
// caption run never queues behind exports that take every thread of those for minutes (on one core, two), whatever
// else runs.
QThreadPool& captionRuns();

// Short jobs a view or a call waits on: thumbnails, decodes of single frames and pictures, small reads and writes.
// Apart from the long runs, so that an export never holds back a thumbnail.
QThreadPool& quickJobs();

// The saves of a project and of the Library's index (SaveScheduler::runSaveInBackground), and nothing else: no
// decode, develop or drawing can take a save's place however many of them wait on one another, on any number of
// cores, and a save never waits for another job of this pool. The end of the process's work waits for every save.
QThreadPool& saves();

// Runs `call` on a thread of the calls the end of the process's work leaves running (processkeeps::LeftRunning),
// and waits for it to end, or for the wait to stop (the end of the work begins, or the owner of the caller's pool
// lets it go), whichever comes first, the caller's pool thread given back meanwhile (BlockingWait): true when it
// ended. For a library's call of seconds that nothing can stop part-way (libheif's decode of a large picture) or that
// stops only at its library's next look (a camera raw's develop), which the end then need not wait for: once its
// caller stops waiting, `call` runs on by itself, or does not run at all when the end began before it; its thread
// then gives way to every other (giveWayToEveryOtherThread), at the end as the end begins and when the caller's pool's
// owner went (a project closed) at once, so that it takes no core from what comes next. So `call` owns
// everything it uses (its caller may go as soon as this returns false) and hands its outcome back through what it
// owns; it starts no work of its own elsewhere. None runs once the caller's wait would stop: false at once. A caller
// that gives way (lowerCurrentThreadToBackground) has its call run on threads that give way too. Not on the main
// thread, which never waits on a decode.
bool callLeftRunningAtTheEnd(std::function<void()> call);

// A job's place in a bound its owner keeps beside its pool's (a cache's decodes at once), for as long as it lives on
// the job's thread: the job's waits on long calls made elsewhere (BlockingWait, below) give that place back too, so
// that the owner starts its next job rather than hold it behind the long call, and take it back as they end.
// `givenBack` and `takenBack` are called then, on the job's thread, with none of the wait's locks held.
class JobPlace {
 public:
  JobPlace(std::function<void()> givenBack, std::function<void()> takenBack);
  ~JobPlace();
  JobPlace(const JobPlace&) = delete;
  JobPlace& operator=(const JobPlace&) = delete;

 private:
  friend class BlockingWait;
  std::function<void()> m_givenBack;
  std::function<void()> m_takenBack;
  // The place of an enclosing job's, which this one hides while it lives.
  JobPlace* m_outer = nullptr;
  // How many waits hold it given back now.
  int m_waits = 0;
};

// A job of one of the pools here waiting on a long call made elsewhere (a call left running at the end, another
// reader's decode of the same picture, a parse of seconds), for as long as it lives: the job's thread is given back
// to its pool meanwhile (QThreadPool::releaseThread), so that the pool starts another for the short jobs queued behind
// rather than hold them behind the long call (an import's check, a look at a small picture), and takes its place back
// as the wait ends (reserveThread), as a task scheduler's scoped blocking call does. A pool gives back no more than
// kMostGivenBack threads at once, so that a flood of such waits starts no flood of threads. The wait is to stop
// (stops(), and `wake` is called) as the end of the process's work begins, and as the owner of the job's pool lets
// it go (OwnPool::stopWaiting): a project that closes does not wait for the decodes its looks wait on, as the end
// does not. A job's place in its owner's own bound (JobPlace) is given back with its thread. On a thread of none of
// these pools no thread is given back, and the wait stops at the end, or as the thread's owner goes when it is a
// thread of its owner's own (OwnThreadWaits). Made and destroyed on the waiting thread,
// which holds no lock `wake` takes meanwhile.
class BlockingWait {
 public:
  static constexpr int kMostGivenBack = 32;

  // `wake` is called when the wait is to stop, on the thread that stops it (on this one as it is made, when the work
  // is ending already): quick, it wakes the waiter, and may take the lock the waiter waits under.
  explicit BlockingWait(std::function<void()> wake);
  ~BlockingWait();
  BlockingWait(const BlockingWait&) = delete;
  BlockingWait& operator=(const BlockingWait&) = delete;

  // Whether the wait is to stop.
  bool stops() const;
  // Whether a wait made on this thread now would stop at once: a job that failed for it (a decode it no longer waited
  // for) says nothing of what it worked on.
  static bool stopsHere();

  struct Pool;
  struct Waiter;

 private:
  std::shared_ptr<Pool> m_pool;
  std::shared_ptr<Waiter> m_waiter;
  bool m_gaveBack = false;
  JobPlace* m_place = nullptr;
  std::unique_ptr<processkeeps::WhenWorkEnds> m_workEnding;
};

// A pool of one owner's own, for work that keeps an order or a bound of its own apart from the pools above (a lane
// whose jobs run one at a time, a cache's writers, a player's builds, a run's parallel readers): the end of the
// process's work knows it for as long as it lives, and joins it by its deadline with every other pool, so that no
// task of it still runs while the process exits and its libraries clean up, whether its owner went first or not.
// Its threads carry the workers' name (processkeeps::kWorkerThreadName). It goes as any QThreadPool does, waiting
// for what it runs; an owner that may go on one of its threads lets it go with deleteLater().
class OwnPool : public QThreadPool {
 public:
  // `maxThreadCount` 0: as many as the cores the process may run on.
  explicit OwnPool(int maxThreadCount = 0);
  // Stops its jobs' waits (stopWaiting) before it waits for what it runs.
  ~OwnPool() override;

  // Its owner is going: every wait of a job of it on a long call made elsewhere (BlockingWait) stops from now on, as
  // at the end of the process's work, so that the owner's wait for its jobs is short; the calls waited on run on by
  // themselves. For an owner that waits for its pool as it goes (waitForDone), just before.
  void stopWaiting();

 private:
  std::unique_ptr<processkeeps::WorkEndRegistration> m_workEnd;
  std::shared_ptr<BlockingWait::Pool> m_waits;
};

// The waits on long calls (BlockingWait) of a thread an owner runs by itself rather than on a pool (a player's decode
// thread): the thread joins them as it starts, and its owner stops them as it goes (stopWaiting), as an OwnPool's
// end stops its jobs', so that its wait for the thread is short.
class OwnThreadWaits {
 public:
  OwnThreadWaits();
  ~OwnThreadWaits();
  OwnThreadWaits(const OwnThreadWaits&) = delete;
  OwnThreadWaits& operator=(const OwnThreadWaits&) = delete;

  // On the owner's thread, as it starts: its waits from now on are these.
  void joinOnThisThread();
  // Every wait of the thread stops from now on.
  void stopWaiting();

 private:
  std::shared_ptr<BlockingWait::Pool> m_waits;
};

// A pool made once for the process beside the two above, for work of a kind that must not wait behind theirs (a
// download's writes, a crash report's delivery); never destroyed, joined at the end of the process's work.
QThreadPool& makeProcessPool(int maxThreadCount);

// Waits until the pools above have nothing left to run (a call left running among it), at most `timeoutMs` (-1: no
// limit); false when work still ran. For tests and benchmarks that wait for background work to settle.
bool waitForDone(int timeoutMs = -1);

}  // namespace vorn::workpools
