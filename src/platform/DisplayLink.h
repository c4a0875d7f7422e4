#pragma once

#include <atomic>
#include <functional>
#include <memory>

class QScreen;
class QThread;

namespace vorn {

class DisplayLinkPacer;

// The display refresh as a stream of callbacks, our stand-in for a system display link: a precise
// timer paced at the screen's refresh rate (60 Hz when the screen does not say). Each callback gets
// the time of the refresh and the time the frame being prepared now will be shown (the next
// refresh), both in seconds of hostClockSeconds(). Delivery is on the main thread, or on a thread of
// the link's own named "display-link", or only through tickManually() (a manual link has no timer:
// tests that step the display themselves make their owners' links manual, so no real refresh comes
// between theirs). Runs from construction until stop() or destruction; no callback runs after either
// has returned (unless stop() is called from inside the callback, which only prevents the next one).
class DisplayLink {
 public:
  enum class Delivery { mainThread, ownThread, manual };
  using Callback = std::function<void(double hostTime, double targetPresentTime)>;

  static constexpr double kFallbackRefreshRate = 60.0;

  // `screen` paces the link (the primary screen when null). A main-thread or manual link must be
  // created on the main thread.
  DisplayLink(Delivery delivery, Callback callback, QScreen* screen = nullptr);
  ~DisplayLink();

  DisplayLink(const DisplayLink&) = delete;
  DisplayLink& operator=(const DisplayLink&) = delete;

  void stop();
  bool isRunning() const { return m_running.load(); }
  Delivery delivery() const { return m_delivery; }
  double refreshInterval() const { return m_interval; }

  // Delivers one refresh on the calling thread, as the timer would: lets tests drive a link
  // without waiting for the display.
  void tickManually(double hostTime, double targetPresentTime);

  // Seconds on a monotonic clock shared by all links.
  static double hostClockSeconds();
  // The refresh rate of `screen` (the primary screen when null), or the fallback when unknown.
  static double refreshRate(QScreen* screen);

 private:
  friend class DisplayLinkPacer;
  void deliver(double hostTime, double targetPresentTime);

  const Delivery m_delivery;
  const Callback m_callback;
  double m_interval = 1.0 / kFallbackRefreshRate;
  std::atomic<bool> m_running{true};
  std::unique_ptr<QThread> m_thread;
  std::unique_ptr<DisplayLinkPacer> m_pacer;
};

}  // namespace vorn
