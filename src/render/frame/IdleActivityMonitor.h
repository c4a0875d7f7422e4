#pragma once

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace vorn {

// Decides when the user is idle: `idleInterval` after the last activity, provided nothing is busy.
// Main thread only. The timer is injected so tests never wait.
class IdleActivityMonitor : public QObject {
  Q_OBJECT

 public:
  struct Timer {
    // Calls the callback on the main thread after the delay (monotonic); the id cancels it.
    std::function<std::uint64_t(std::chrono::milliseconds, std::function<void()>)> start;
    std::function<void(std::uint64_t)> cancel;
  };

  static constexpr std::chrono::milliseconds kIdleInterval{2000};

  // An empty timer uses single-shot QTimers on the main thread.
  IdleActivityMonitor(std::function<bool()> isBusy, std::function<void()> onIdle, Timer timer = {},
                      QObject* parent = nullptr);
  ~IdleActivityMonitor() override;

  // Re-arms the idle timer unless something is busy; then the wait starts once the busy work ends
  // (noteBusyEnded) or at the next activity.
  void noteActivity();
  // The busy work ended: when activity was noted while it ran, or the timer found it busy, the idle
  // wait starts now. Without this a preview render still in flight at the user's last action would
  // keep the sweep from ever starting.
  void noteBusyEnded();
  // Cancels the pending timer.
  void stop();
  // Cancels the pending timer and forgets activity noted while busy (the editor is closing).
  void cancel();
  bool isArmed() const { return m_armed.has_value(); }

 private:
  void arm();

  const std::function<bool()> m_isBusy;
  const std::function<void()> m_onIdle;
  Timer m_timer;
  std::optional<std::uint64_t> m_armed;
  bool m_activityWhileBusy = false;
  std::uint64_t m_nextQtTimerID = 1;
};

}  // namespace vorn
