#include "platform/WorkPools.h"

#include "platform/ProcessKeeps.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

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

QThreadPool& quickJobs() {
  static QThreadPool* const pool = makePool();
  return *pool;
}

bool waitForDone(int timeoutMs) {
  const QDeadlineTimer deadline = timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
  const auto left = [&] {
    return deadline.isForever() ? -1 : static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0));
  };
  // A long run may hand a quick job its next step, and the other way round: both are waited for until both rest.
  do {
    if (!longRuns().waitForDone(left()) || !quickJobs().waitForDone(left())) return false;
  } while (longRuns().activeThreadCount() > 0 || quickJobs().activeThreadCount() > 0);
  return true;
}

}  // namespace vorn::workpools
