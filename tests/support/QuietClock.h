#pragma once

#include "platform/MediaFileWatch.h"
#include "support/Waits.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace vorn::test {

// The media file watch's quiet on a clock the test moves: a fire is due once the clock has passed its delay.
class QuietClock {
 public:
  MediaFileWatch::Timer timer() {
    return [this](std::chrono::milliseconds delay, std::function<void()> fire) {
      m_due.push_back({m_now + delay, std::move(fire)});
    };
  }
  bool armed() const { return !m_due.empty(); }
  std::chrono::milliseconds now() const { return m_now; }
  // Fires, in time order, what falls due up to `by` from now, and what those start meanwhile.
  void advance(std::chrono::milliseconds by) {
    const std::chrono::milliseconds until = m_now + by;
    for (;;) {
      const auto next =
          std::min_element(m_due.begin(), m_due.end(), [](const Due& a, const Due& b) { return a.at < b.at; });
      if (next == m_due.end() || next->at > until) break;
      m_now = next->at;
      std::function<void()> fire = std::move(next->fire);
      m_due.erase(next);
      fire();
    }
    m_now = until;
  }

 private:
  struct Due {
    std::chrono::milliseconds at;
    std::function<void()> fire;
  };
  std::chrono::milliseconds m_now{0};
  std::vector<Due> m_due;
};

// A watch of the test's own on a QuietClock, and what it told.
struct QuietWatch {
  QuietClock clock;
  MediaFileWatch watch{MediaFileWatch::Options{clock.timer(), nullptr, 0, {}}};
  QSignalSpy changed{&watch, &MediaFileWatch::fileChanged};

  // Waits for the watch to hear a file's folder, then moves the clock on, a tenth of a second at a time up to `most`,
  // until the look's answer comes: how long the clock ran, or none when nothing was told.
  std::optional<std::chrono::milliseconds> heardWithin(std::chrono::milliseconds most = std::chrono::seconds(1)) {
    const qsizetype told = changed.count();
    if (!QTest::qWaitFor([&] { return clock.armed(); }, kHangMilliseconds)) return std::nullopt;
    const std::chrono::milliseconds start = clock.now();
    while (clock.now() - start < most) {
      clock.advance(std::chrono::milliseconds(100));
      if (!clock.armed()) break;
    }
    if (!QTest::qWaitFor([&] { return changed.count() > told; }, kHangMilliseconds)) return std::nullopt;
    return clock.now() - start;
  }
  // Follows `path` as a cache that read it now does, once its first look (which watches its folder) has ended.
  bool follow(const QString& path) {
    watch.watch(path, MediaFileWatch::FileState::at(path));
    return QTest::qWaitFor([&] { return !watch.isLooking(); }, kHangMilliseconds);
  }
};

}  // namespace vorn::test
