#pragma once

#include <QElapsedTimer>

namespace vorn {

// A monotonic time source in seconds. The player's null audio output advances by it, so tests can
// drive playback with a clock of their own.
class PlayerClock {
 public:
  virtual ~PlayerClock() = default;
  virtual double now() const = 0;
};

// The machine's monotonic clock.
class SteadyPlayerClock : public PlayerClock {
 public:
  SteadyPlayerClock() { m_timer.start(); }
  double now() const override { return static_cast<double>(m_timer.nsecsElapsed()) / 1e9; }

 private:
  QElapsedTimer m_timer;
};

}  // namespace vorn
