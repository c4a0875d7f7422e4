#pragma once

#include "design/foundation/PresenceTransition.h"

#include <QAnimationDriver>
#include <QCoreApplication>
#include <QVariantAnimation>

#include <memory>

namespace vorn::VornFoundation {

// Drives every Qt animation of the process from a clock the test moves by hand, so an ease can be looked at midway
// and at its end without waiting for real time. Installed for its lifetime, as the motion clock too.
class ManualAnimationClock final : public QAnimationDriver {
 public:
  ManualAnimationClock() {
    install();
    setMotionClock([this] { return m_elapsed; });
  }
  ~ManualAnimationClock() override {
    setMotionClock({});
    m_keepRunning.reset();
    uninstall();
  }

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
  // Moves the clock on while the main thread is held: no animation steps and no event is handled meanwhile.
  void passWithoutFrames(qint64 milliseconds) { m_elapsed += milliseconds; }

  // For a test that waits in real time meanwhile (for pictures the application loads by itself): Qt stops this
  // clock while no animation but pauses runs, times those by the wall clock, and hands the wall time that passed
  // to the next animation as it starts, which then ends at its first step. An animation that never ends keeps every
  // animation on this clock.
  void keepRunning() {
    if (m_keepRunning) return;
    m_keepRunning = std::make_unique<QVariantAnimation>();
    m_keepRunning->setDuration(1000);
    m_keepRunning->setStartValue(0.0);
    m_keepRunning->setEndValue(1.0);
    m_keepRunning->setLoopCount(-1);
    m_keepRunning->start();
  }

 protected:
  // The animation timer reads the driver's time from the moment it starts the driver.
  void start() override {
    m_elapsed = 0;
    QAnimationDriver::start();
  }

 private:
  qint64 m_elapsed = 0;
  std::unique_ptr<QVariantAnimation> m_keepRunning;
};

}  // namespace vorn::VornFoundation
