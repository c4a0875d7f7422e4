#include "storage/SaveScheduler.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>
#include <QTimer>

#include <thread>

namespace vorn {

QtSaveScheduler::QtSaveScheduler() = default;

QtSaveScheduler::~QtSaveScheduler() {
  for (auto& [id, timer] : m_timers) delete timer;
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
  QThreadPool::globalInstance()->start([work = std::move(work), done = std::move(done)]() {
    work();
    QMetaObject::invokeMethod(QCoreApplication::instance(), done, Qt::QueuedConnection);
  });
}

void QtSaveScheduler::pause(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace vorn
