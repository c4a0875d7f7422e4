#include "platform/WorkPools.h"

#include "platform/BackgroundPriority.h"
#include "platform/ProcessKeeps.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <vector>

namespace vorn::workpools {

struct BlockingWait::Waiter {
  // Held while it is woken, and by its wait as it goes.
  std::mutex mutex;
  // Empty once its wait has gone.
  std::function<void()> wake;
};

// A pool's waits, or those of a thread of its owner's own (no pool then).
struct BlockingWait::Pool {
  QThreadPool* pool = nullptr;
  // Its owner is letting it go (OwnPool::stopWaiting, OwnThreadWaits::stopWaiting).
  std::atomic<bool> closing{false};
  std::mutex mutex;
  // How many of its threads a wait has given back now.
  int givenBack = 0;
  std::vector<std::shared_ptr<Waiter>> waiters;
};

namespace {

// The pools whose jobs' waits give their threads back: those made here, for as long as each lives.
struct KnownPools {
  std::mutex mutex;
  std::vector<std::shared_ptr<BlockingWait::Pool>> pools;
};

KnownPools& knownPools() {
  // Never destroyed: a job may wait while the process shuts down.
  static KnownPools* const made = new KnownPools;
  return *made;
}

std::shared_ptr<BlockingWait::Pool> know(QThreadPool& pool) {
  auto known = std::make_shared<BlockingWait::Pool>();
  known->pool = &pool;
  KnownPools& pools = knownPools();
  std::lock_guard lock(pools.mutex);
  pools.pools.push_back(known);
  return known;
}

void forget(const std::shared_ptr<BlockingWait::Pool>& known) {
  KnownPools& pools = knownPools();
  std::lock_guard lock(pools.mutex);
  std::erase(pools.pools, known);
}

// The pool the calling thread is one of, none for a thread of another's.
std::shared_ptr<BlockingWait::Pool> poolOfThisThread() {
  const QThread* const thread = QThread::currentThread();
  KnownPools& pools = knownPools();
  // Held while a pool is asked: a pool leaves (its owner's pool goes) only once no one asks it.
  std::lock_guard lock(pools.mutex);
  for (const std::shared_ptr<BlockingWait::Pool>& known : pools.pools) {
    if (known->pool->contains(thread)) return known;
  }
  return nullptr;
}

// The place of the job the calling thread runs, in its owner's own bound; none outside such a job.
thread_local JobPlace* t_jobPlace = nullptr;

// The waits of a thread of its owner's own (OwnThreadWaits) it joined; none for any other thread.
thread_local std::shared_ptr<BlockingWait::Pool> t_ownThreadWaits;

// The waits the calling thread's are part of: its pool's, or its owner's; none for any other thread.
std::shared_ptr<BlockingWait::Pool> waitsOfThisThread() {
  std::shared_ptr<BlockingWait::Pool> waits = poolOfThisThread();
  return waits ? waits : t_ownThreadWaits;
}

void wakeWaiter(BlockingWait::Waiter& waiter) {
  std::lock_guard lock(waiter.mutex);
  if (waiter.wake) waiter.wake();
}

// Every wait of `waits` stops from now on.
void stopWaits(BlockingWait::Pool& waits) {
  std::vector<std::shared_ptr<BlockingWait::Waiter>> waiters;
  {
    std::lock_guard lock(waits.mutex);
    waits.closing = true;
    waiters = waits.waiters;
  }
  for (const std::shared_ptr<BlockingWait::Waiter>& waiter : waiters) wakeWaiter(*waiter);
}

QThreadPool* makePool() {
  // Never destroyed: work may still be handed to it while the process shuts down; endAllWork joins it.
  auto* pool = new QThreadPool;
  // idealThreadCount follows the process's CPU affinity, so a process pinned to one core gets the smallest pool.
  pool->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
  processkeeps::addPool(*pool);
  know(*pool);
  return pool;
}

// Held while a call left running decides whether it begins, and while the end takes what has not: a call either
// began before the end looked (and is counted left running) or does not begin at all.
std::mutex& leftRunningStart() {
  static std::mutex* const made = new std::mutex;
  return *made;
}

QThreadPool* makeLeftRunningPool() {
  // Never destroyed: a call may still run on it as the process ends.
  auto* made = new QThreadPool;
  // Not the workers' name: the end does not wait for these threads to leave the process.
  made->setObjectName(QString::fromLatin1(processkeeps::kLeftRunningThreadName));
  made->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
  // A thread goes as soon as it has nothing to run, and with it the priority the end gave it (a call left running
  // gives way to the end as it begins, and no thread can take its priority back).
  made->setExpiryTimeout(0);
  processkeeps::addWorkEnd([made](processkeeps::Deadline deadline) {
    int running = 0;
    {
      // What has not begun never does: its caller stopped waiting for it as the end began.
      std::lock_guard lock(leftRunningStart());
      made->clear();
      running = processkeeps::workLeftRunning();
    }
    // Idle, its threads are joined as every pool's are; a call still running is left to itself.
    return running > 0 || processkeeps::joinPool(*made, deadline);
  });
  return made;
}

// The calls left running, on threads at the usual priority, or on threads that give way (lowered as each call
// begins, never raised again) for the callers that give way, as a timeline clip's filmstrip does.
QThreadPool& leftRunningCalls(bool inBackground) {
  static QThreadPool* const usual = makeLeftRunningPool();
  static QThreadPool* const background = makeLeftRunningPool();
  return inBackground ? *background : *usual;
}

}  // namespace

BlockingWait::BlockingWait(std::function<void()> wake)
    : m_pool(waitsOfThisThread()), m_waiter(std::make_shared<Waiter>()) {
  m_waiter->wake = std::move(wake);
  if (m_pool) {
    std::lock_guard lock(m_pool->mutex);
    m_pool->waiters.push_back(m_waiter);
    if (m_pool->pool && m_pool->givenBack < kMostGivenBack) {
      ++m_pool->givenBack;
      m_gaveBack = true;
    }
  }
  // Without the pool's lock: the pool may start a thread for a job queued behind, and the owner its next job.
  if (m_gaveBack) m_pool->pool->releaseThread();
  m_place = t_jobPlace;
  if (m_place && m_place->m_waits++ == 0 && m_place->m_givenBack) m_place->m_givenBack();
  m_workEnding = std::make_unique<processkeeps::WhenWorkEnds>([waiter = m_waiter] { wakeWaiter(*waiter); });
}

BlockingWait::~BlockingWait() {
  m_workEnding.reset();
  {
    // Waits for a wake under way.
    std::lock_guard lock(m_waiter->mutex);
    m_waiter->wake = {};
  }
  if (m_place && --m_place->m_waits == 0 && m_place->m_takenBack) m_place->m_takenBack();
  if (!m_pool) return;
  {
    std::lock_guard lock(m_pool->mutex);
    std::erase(m_pool->waiters, m_waiter);
    if (m_gaveBack) --m_pool->givenBack;
  }
  // Its place taken back, however many the pool runs meanwhile; the pool lets a thread go once it has more.
  if (m_gaveBack) m_pool->pool->reserveThread();
}

bool BlockingWait::stops() const { return processkeeps::workIsEnding() || (m_pool && m_pool->closing); }

bool BlockingWait::stopsHere() {
  if (processkeeps::workIsEnding()) return true;
  const std::shared_ptr<Pool> waits = waitsOfThisThread();
  return waits && waits->closing;
}

JobPlace::JobPlace(std::function<void()> givenBack, std::function<void()> takenBack)
    : m_givenBack(std::move(givenBack)), m_takenBack(std::move(takenBack)), m_outer(t_jobPlace) {
  t_jobPlace = this;
}

JobPlace::~JobPlace() { t_jobPlace = m_outer; }

OwnPool::OwnPool(int maxThreadCount) : m_waits(know(*this)) {
  setObjectName(QString::fromLatin1(processkeeps::kWorkerThreadName));
  if (maxThreadCount > 0) setMaxThreadCount(maxThreadCount);
  m_workEnd = std::make_unique<processkeeps::WorkEndRegistration>(
      [this](processkeeps::Deadline deadline) { return processkeeps::joinPool(*this, deadline); });
}

// Waits for what it runs while its jobs still find it (their waits stopped), then leaves the end of work, before the
// pool's own end.
OwnPool::~OwnPool() {
  stopWaiting();
  waitForDone();
  forget(m_waits);
  m_workEnd.reset();
}

void OwnPool::stopWaiting() { stopWaits(*m_waits); }

OwnThreadWaits::OwnThreadWaits() : m_waits(std::make_shared<BlockingWait::Pool>()) {}

OwnThreadWaits::~OwnThreadWaits() = default;

void OwnThreadWaits::joinOnThisThread() { t_ownThreadWaits = m_waits; }

void OwnThreadWaits::stopWaiting() { stopWaits(*m_waits); }

QThreadPool& makeProcessPool(int maxThreadCount) {
  // Never destroyed: work may still be handed to it while the process shuts down; endAllWork joins it.
  auto* pool = new QThreadPool;
  pool->setMaxThreadCount(maxThreadCount);
  processkeeps::addPool(*pool);
  know(*pool);
  return *pool;
}

QThreadPool& longRuns() {
  static QThreadPool* const pool = makePool();
  return *pool;
}

QThreadPool& captionRuns() {
  static QThreadPool* const pool = makePool();
  return *pool;
}

QThreadPool& quickJobs() {
  static QThreadPool* const pool = makePool();
  return *pool;
}

QThreadPool& saves() {
  static QThreadPool* const pool = makePool();
  return *pool;
}

bool callLeftRunningAtTheEnd(std::function<void()> call) {
  struct Waited {
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
    bool ran = false;
    // The system's id of the thread that runs the call, once it has begun; 0 until then.
    long task = 0;
    // Its caller stopped waiting for it as the caller's owner went: nobody waits for what it makes any more.
    bool forsaken = false;
  };
  if (BlockingWait::stopsHere()) return false;
  const auto waited = std::make_shared<Waited>();
  const bool inBackground = currentThreadIsInBackground();
  leftRunningCalls(inBackground).start([waited, inBackground, call = std::move(call)]() mutable {
    bool ran = false;
    {
      std::optional<processkeeps::LeftRunning> running;
      {
        std::lock_guard lock(leftRunningStart());
        if (!processkeeps::workIsEnding()) running.emplace();
      }
      if (running) {
        if (inBackground) lowerCurrentThreadToBackground();
        {
          std::lock_guard lock(waited->mutex);
          waited->task = processkeeps::currentThreadTask();
          // Forsaken before it began: it runs, but as low as it would have been lowered to running.
          if (waited->forsaken) giveWayToEveryOtherThread(waited->task);
        }
        call();
        ran = true;
      }
    }
    // What the call held (its outcome, a picture of hundreds of megabytes among it) goes before its caller hears it
    // ended, not whenever this thread next runs.
    call = {};
    std::lock_guard lock(waited->mutex);
    waited->ended = true;
    waited->ran = ran;
    waited->changed.notify_all();
  });
  // The wait's stop wakes it; the call, begun, runs on by itself.
  const BlockingWait blocking([waited] {
    std::lock_guard lock(waited->mutex);
    waited->changed.notify_all();
  });
  std::unique_lock lock(waited->mutex);
  waited->changed.wait(lock, [&] { return waited->ended || blocking.stops(); });
  if (!waited->ended && !processkeeps::workIsEnding()) {
    // The caller's owner went (a project closed): what the call makes is wanted no more, and it runs on by itself
    // beside what comes next (the next project's open), to which it gives way as it would to the end, rather than
    // take most of a core from it. Under the lock, so that its thread still runs this call and none that follows.
    // A thread the call started before now keeps its priority (it carries the name of every call's, so it is not
    // told apart from another call's); those it starts from now on are as low. A thread lowered so stays low for a
    // call queued behind while every thread of its pool was busy, which is rare: a thread goes once idle.
    waited->forsaken = true;
    if (waited->task != 0) giveWayToEveryOtherThread(waited->task);
  }
  return waited->ended && waited->ran;
}

bool waitForDone(int timeoutMs) {
  const QDeadlineTimer deadline = timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
  const auto left = [&] {
    return deadline.isForever() ? -1 : static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0));
  };
  const std::initializer_list<QThreadPool*> pools{&longRuns(), &captionRuns(),           &quickJobs(),
                                                  &saves(),    &leftRunningCalls(false), &leftRunningCalls(true)};
  // A long run may hand a quick job its next step, and the other way round: all are waited for until all rest.
  const auto active = [&] {
    return std::any_of(pools.begin(), pools.end(), [](QThreadPool* pool) { return pool->activeThreadCount() > 0; });
  };
  do {
    for (QThreadPool* pool : pools) {
      if (!pool->waitForDone(left())) return false;
    }
  } while (active());
  return true;
}

}  // namespace vorn::workpools
