#include "platform/WorkPools.h"

#include "platform/BackgroundPriority.h"
#include "platform/ProcessKeeps.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <optional>

namespace vorn::workpools {
namespace {

QThreadPool* makePool() {
  // Never destroyed: work may still be handed to it while the process shuts down; endAllWork joins it.
  auto* pool = new QThreadPool;
  // idealThreadCount follows the process's CPU affinity, so a process pinned to one core gets the smallest pool.
  pool->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
  processkeeps::addPool(*pool);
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

OwnPool::OwnPool(int maxThreadCount) {
  setObjectName(QString::fromLatin1(processkeeps::kWorkerThreadName));
  if (maxThreadCount > 0) setMaxThreadCount(maxThreadCount);
  m_workEnd = std::make_unique<processkeeps::WorkEndRegistration>(
      [this](processkeeps::Deadline deadline) { return processkeeps::joinPool(*this, deadline); });
}

// Leaves the end of work before the pool's own end, which waits for what it runs.
OwnPool::~OwnPool() { m_workEnd.reset(); }

QThreadPool& makeProcessPool(int maxThreadCount) {
  // Never destroyed: work may still be handed to it while the process shuts down; endAllWork joins it.
  auto* pool = new QThreadPool;
  pool->setMaxThreadCount(maxThreadCount);
  processkeeps::addPool(*pool);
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
  };
  if (processkeeps::workIsEnding()) return false;
  const auto waited = std::make_shared<Waited>();
  // The end's beginning wakes the wait; the call, begun, runs on by itself.
  const processkeeps::WhenWorkEnds heard([waited] {
    std::lock_guard lock(waited->mutex);
    waited->changed.notify_all();
  });
  const bool inBackground = currentThreadIsInBackground();
  leftRunningCalls(inBackground).start([waited, inBackground, call = std::move(call)] {
    bool ran = false;
    {
      std::optional<processkeeps::LeftRunning> running;
      {
        std::lock_guard lock(leftRunningStart());
        if (!processkeeps::workIsEnding()) running.emplace();
      }
      if (running) {
        if (inBackground) lowerCurrentThreadToBackground();
        call();
        ran = true;
      }
    }
    std::lock_guard lock(waited->mutex);
    waited->ended = true;
    waited->ran = ran;
    waited->changed.notify_all();
  });
  std::unique_lock lock(waited->mutex);
  waited->changed.wait(lock, [&] { return waited->ended || processkeeps::workIsEnding(); });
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
