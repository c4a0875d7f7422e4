#pragma once

#include <QAnimationDriver>
#include <QCoreApplication>

namespace vorn::VornFoundation {

// Drives every Qt animation of the process from a clock the test moves by hand, so an ease can be looked at midway
// and at its end without waiting for real time. Installed for its lifetime.
class ManualAnimationClock final : public QAnimationDriver {
 public:
  ManualAnimationClock() { install(); }
  ~ManualAnimationClock() override { uninstall(); }

  // Moves the clock on and lets the animations catch up.
  void advanceBy(qint64 milliseconds) {
    // An animation started since the last step registers in two queued calls (its timer, then the shared timer),
    // and the driver starts, and counts from, its first tick after that: a tick at the current time first.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    advance();
    m_elapsed += milliseconds;
    advance();
  }
  qint64 elapsed() const override { return m_elapsed; }

 protected:
  // The animation timer reads the driver's time from the moment it starts the driver.
  void start() override {
    m_elapsed = 0;
    QAnimationDriver::start();
  }

 private:
  qint64 m_elapsed = 0;
};

}  // namespace vorn::VornFoundation
