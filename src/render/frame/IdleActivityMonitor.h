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

  // Re-arms the idle timer unless something is busy (then nothing is armed until the next activity).
  void noteActivity();
  // Cancels the pending timer.
  void stop();
  bool isArmed() const { return m_armed.has_value(); }

 private:
  const std::function<bool()> m_isBusy;
  const std::function<void()> m_onIdle;
  Timer m_timer;
  std::optional<std::uint64_t> m_armed;
  std::uint64_t m_nextQtTimerID = 1;
};

}  // namespace vorn
