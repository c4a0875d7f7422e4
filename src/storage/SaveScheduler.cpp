#include "storage/SaveScheduler.h"
#include "platform/WorkPools.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace vorn {

namespace {

// Background work of all schedulers: what is running, and what has ended with its `done` queued but not yet run.
struct WorkInFlight {
  std::mutex mutex;
  std::condition_variable ended;
  int running = 0;
  int queued = 0;
};

WorkInFlight& workInFlight() {
  static WorkInFlight inFlight;
  return inFlight;
}

}  // namespace

QtSaveScheduler::QtSaveScheduler() = default;

QtSaveScheduler::~QtSaveScheduler() {
  for (auto& [id, timer] : m_timers) {
    if (timer->thread() == QThread::currentThread()) {
      delete timer;
      continue;
    }
    // The last holder went on another thread. The timer can be neither stopped nor deleted from there; cut from
    // its callback, which calls into this scheduler, it goes on its own thread.
    QObject::disconnect(timer, nullptr, nullptr, nullptr);
    timer->deleteLater();
  }
}

std::uint64_t QtSaveScheduler::startTimer(std::chrono::milliseconds delay, std::function<void()> callback) {
  const std::uint64_t id = m_nextID++;
  auto* timer = new QTimer();
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, callback = std::move(callback)]() {
    m_timers.erase(id);
    timer->deleteLater();
    callback();
  });
  m_timers.emplace(id, timer);
  timer->start(delay);
  return id;
}

void QtSaveScheduler::cancelTimer(std::uint64_t id) {
  const auto it = m_timers.find(id);
  if (it == m_timers.end()) return;
  it->second->deleteLater();
  static_cast<QTimer*>(it->second)->stop();
  m_timers.erase(it);
}

void QtSaveScheduler::runInBackground(std::function<void()> work, std::function<void()> done) {
  // Beside the quick jobs rather than the long runs: it must not wait for an export or a caption run to end.
  run(std::move(work), std::move(done), workpools::quickJobs());
}

void QtSaveScheduler::runSaveInBackground(std::function<void()> work, std::function<void()> done) {
  // On the saves' own pool: a person who saves (or quits) waits for the save, and not for the thumbnails and decodes
  // a project just opened asks for by the hundred, nor for a picture's decode of seconds and the jobs that wait on
  // it, which may hold every quick job's thread at once.
  run(std::move(work), std::move(done), workpools::saves());
}

void QtSaveScheduler::run(std::function<void()> work, std::function<void()> done, QThreadPool& pool) {
  {
    const std::lock_guard lock(workInFlight().mutex);
    ++workInFlight().running;
  }
  auto job = [work = std::move(work), done = std::move(done)]() mutable {
    work();
    WorkInFlight& inFlight = workInFlight();
    {
      const std::lock_guard lock(inFlight.mutex);
      ++inFlight.queued;
    }
    // Both go to the main thread and are let go of there, after `done`: what they hold may be the last hold on an
    // editor's saving, whose timers and objects belong to the main thread.
    const bool posted = QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [work = std::move(work), done = std::move(done)] {
          done();
          WorkInFlight& ran = workInFlight();
          const std::lock_guard lock(ran.mutex);
          --ran.queued;
        },
        Qt::QueuedConnection);
    const std::lock_guard lock(inFlight.mutex);
    if (!posted) --inFlight.queued;
    if (--inFlight.running == 0) inFlight.ended.notify_all();
  };
  pool.start(std::move(job));
}

bool QtSaveScheduler::finishBackgroundWork(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  WorkInFlight& inFlight = workInFlight();
  for (;;) {
    bool ended = false;
    {
      std::unique_lock lock(inFlight.mutex);
      ended = inFlight.ended.wait_until(lock, deadline, [&] { return inFlight.running == 0; });
    }
    // What ended has queued its `done`; running them may start more work (a save queued behind the one writing),
    // which may end, and queue its own, before this looks again.
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    const std::lock_guard lock(inFlight.mutex);
    if (inFlight.running == 0 && inFlight.queued == 0) return true;
    if (!ended || std::chrono::steady_clock::now() >= deadline) return false;
  }
}

void QtSaveScheduler::pause(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace vorn
