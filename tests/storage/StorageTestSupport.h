#pragma once

#include "storage/SaveScheduler.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>

namespace vorn::test {

// A scheduler on a manual clock: timers fire only from advance(); background work is queued and runs
// from runBackground() (or at once when `inlineBackground` is set). Pauses only add to `paused`.
class ManualSaveScheduler : public SaveScheduler {
 public:
  std::uint64_t startTimer(std::chrono::milliseconds delay, std::function<void()> callback) override {
    const std::uint64_t id = m_nextID++;
    m_timers.emplace(id, Timer{m_now + delay, std::move(callback)});
    return id;
  }
  void cancelTimer(std::uint64_t id) override { m_timers.erase(id); }
  void runInBackground(std::function<void()> work, std::function<void()> done) override {
    if (inlineBackground) {
      work();
      done();
    } else {
      m_background.push_back({std::move(work), std::move(done)});
    }
  }
  void pause(std::chrono::milliseconds duration) override {
    paused += duration;
    if (onPause) onPause();
  }

  void advance(std::chrono::milliseconds by) {
    const auto until = m_now + by;
    for (;;) {
      auto next = m_timers.end();
      for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        if (it->second.due <= until && (next == m_timers.end() || it->second.due < next->second.due)) next = it;
      }
      if (next == m_timers.end()) break;
      m_now = next->second.due;
      auto callback = std::move(next->second.callback);
      m_timers.erase(next);
      callback();
    }
    m_now = until;
  }
  // Runs queued background work (and its completions) until none is left.
  int runBackground() {
    int count = 0;
    while (!m_background.empty()) {
      auto job = std::move(m_background.front());
      m_background.pop_front();
      job.first();
      job.second();
      ++count;
    }
    return count;
  }
  // Runs the oldest queued background work and its completion; false when none was queued.
  bool runOneBackground() {
    if (m_background.empty()) return false;
    auto job = std::move(m_background.front());
    m_background.pop_front();
    job.first();
    job.second();
    return true;
  }
  std::size_t pendingBackground() const { return m_background.size(); }
  std::size_t pendingTimers() const { return m_timers.size(); }
  std::chrono::milliseconds now() const { return m_now; }

  bool inlineBackground = true;
  std::chrono::milliseconds paused{0};
  std::function<void()> onPause;

 private:
  struct Timer {
    std::chrono::milliseconds due;
    std::function<void()> callback;
  };
  std::uint64_t m_nextID = 1;
  std::chrono::milliseconds m_now{0};
  std::map<std::uint64_t, Timer> m_timers;
  std::deque<std::pair<std::function<void()>, std::function<void()>>> m_background;
};

inline QString helperPath() { return QStringLiteral(VORN_STORAGE_TEST_HELPER); }

inline QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Another process holding a bundle's lock until stop() (or destruction) closes its stdin.
class LockHolderProcess {
 public:
  explicit LockHolderProcess(const QString& bundle) {
    m_process.start(helperPath(), {QStringLiteral("lock"), bundle});
    m_process.waitForStarted(5000);
    m_process.waitForReadyRead(5000);
    m_line = QString::fromUtf8(m_process.readLine()).trimmed();
  }
  ~LockHolderProcess() { stop(); }
  bool holds() const { return m_line.startsWith(QLatin1String("locked")); }
  qint64 pid() const { return m_process.processId(); }
  void kill() {
    m_process.kill();
    m_process.waitForFinished(5000);
  }
  void stop() {
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5000)) kill();
  }

 private:
  QProcess m_process;
  QString m_line;
};

}  // namespace vorn::test
