#pragma once

#include "storage/SaveScheduler.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>

namespace vorn::test {

// A scheduler on a manual clock for editor tests: timers fire only from advance() (a zero delay at the
// current time fires on advance(0ms)); background work runs at once unless `holdBackground` is set, then
// from runBackground(). `seconds()` is a wall clock that moves with advance().
class ManualScheduler : public SaveScheduler {
 public:
  std::uint64_t startTimer(std::chrono::milliseconds delay, std::function<void()> callback) override {
    const std::uint64_t id = m_nextID++;
    m_timers.emplace(id, Timer{m_now + delay, id, std::move(callback)});
    return id;
  }
  void cancelTimer(std::uint64_t id) override { m_timers.erase(id); }
  void runInBackground(std::function<void()> work, std::function<void()> done) override {
    if (!holdBackground) {
      work();
      done();
      return;
    }
    m_background.push_back({std::move(work), std::move(done)});
  }
  void pause(std::chrono::milliseconds) override {}

  // Fires due timers in time order (ties in start order), including those they start, up to now + by.
  void advance(std::chrono::milliseconds by) {
    const auto until = m_now + by;
    for (;;) {
      auto next = m_timers.end();
      for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        if (it->second.due > until) continue;
        if (next == m_timers.end() || it->second.due < next->second.due) next = it;
      }
      if (next == m_timers.end()) break;
      m_now = next->second.due;
      auto callback = std::move(next->second.callback);
      m_timers.erase(next);
      callback();
    }
    m_now = until;
  }
  // Runs the work started so far and whatever it starts at the current time.
  void settle() { advance(std::chrono::milliseconds(0)); }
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
  // Runs the oldest held background job alone; false when none is held.
  bool runNextBackground() {
    if (m_background.empty()) return false;
    auto job = std::move(m_background.front());
    m_background.pop_front();
    job.first();
    job.second();
    return true;
  }
  std::size_t pendingTimers() const { return m_timers.size(); }
  double seconds() const { return std::chrono::duration<double>(m_now).count() + kEpoch; }

  bool holdBackground = false;

 private:
  static constexpr double kEpoch = 1'800'000'000.0;
  struct Timer {
    std::chrono::milliseconds due;
    std::uint64_t id;
    std::function<void()> callback;
  };
  std::uint64_t m_nextID = 1;
  std::chrono::milliseconds m_now{0};
  std::map<std::uint64_t, Timer> m_timers;
  std::deque<std::pair<std::function<void()>, std::function<void()>>> m_background;
};

}  // namespace vorn::test
