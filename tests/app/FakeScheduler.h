/*
 * Lets tests run timed dismissals without waiting. Each countdown is an entry shared by the
 * scheduler's list and the handle given to the caller, and its one `cancelled` flag marks both a
 * dropped handle and a countdown that has fired. The clock moves only in `advance`.
 */
#pragma once

#include "app/DismissalScheduler.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace vorn::test {

// A dismissal scheduler on a hand-driven clock: `advance` fires, in deadline order, every countdown
// that falls due and has not been cancelled.
class FakeScheduler : public DismissalScheduler {
 public:
  struct Entry {
    double deadline;
    std::function<void()> fire;
    bool cancelled = false;
  };

  std::unique_ptr<DismissalCountdown> schedule(double seconds, std::function<void()> fire) override {
    auto entry = std::make_shared<Entry>(Entry{m_now + seconds, std::move(fire)});
    m_entries.push_back(entry);
    lastDelays.push_back(seconds);
    return std::make_unique<Countdown>(entry);
  }

  void advance(double seconds) {
    const double target = m_now + seconds;
    while (true) {
      std::shared_ptr<Entry> next;
      for (const auto& e : m_entries) {
        // Of two equal deadlines the one scheduled first wins. The scan starts over after each
        // firing because a callback may schedule more: in advance(5), a 2 s countdown that
        // schedules another 2 s one fires at 2 and then at 4.
        if (!e->cancelled && e->deadline <= target && (!next || e->deadline < next->deadline)) next = e;
      }
      if (!next) break;
      // Moved before the callback runs, so that what it schedules counts from this deadline and
      // not from `target`.
      m_now = std::max(m_now, next->deadline);
      next->cancelled = true;  // fires once
      next->fire();
    }
    m_now = target;
  }

  double now() const { return m_now; }

  int pendingCount() const {
    return static_cast<int>(
        std::count_if(m_entries.begin(), m_entries.end(), [](const auto& e) { return !e->cancelled; }));
  }

  std::vector<double> lastDelays;

 private:
  class Countdown : public DismissalCountdown {
   public:
    explicit Countdown(std::shared_ptr<Entry> entry) : m_entry(std::move(entry)) {}
    // Dropping the handle cancels the countdown, so the caller must keep it until it fires.
    ~Countdown() override { m_entry->cancelled = true; }

   private:
    std::shared_ptr<Entry> m_entry;
  };

  double m_now = 0;
  std::vector<std::shared_ptr<Entry>> m_entries;
};

}  // namespace vorn::test
