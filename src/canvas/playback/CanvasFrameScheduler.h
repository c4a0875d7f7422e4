#pragma once

#include "canvas/playback/CanvasFrameTick.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class QScreen;

namespace vorn {

class DisplayLink;

// Turns display refreshes into frame ticks for canvas media playback and hands every tick to one
// handler. Ticks come from a display link delivering on the main thread, from one delivering on its
// own thread, or from the owner calling tick() by hand. Its operations may be called from any
// thread; the links are started and stopped from one thread (the main thread for the main-thread
// link). Destroying the scheduler stops both links.
class CanvasFrameScheduler {
 public:
  // `caDisplayLink` and `cvDisplayLink` name the two link kinds: delivered on the main thread, and
  // delivered on the link's own thread.
  enum class Backing { manual, caDisplayLink, cvDisplayLink };
  // Called on the thread that produced the tick, so it must be callable from any thread.
  using Handler = std::function<void(const CanvasFrameTick&)>;

  CanvasFrameScheduler();
  ~CanvasFrameScheduler();

  CanvasFrameScheduler(const CanvasFrameScheduler&) = delete;
  CanvasFrameScheduler& operator=(const CanvasFrameScheduler&) = delete;

  Backing backing() const { return m_backing; }

  // Replaces the handler; an empty one stops delivery while ticks still advance the presentation
  // time. A tick already past its lock may still call the old handler once.
  void setHandler(Handler handler);

  // The manual source: makes a tick, delivers it and returns it.
  CanvasFrameTick tick(double hostTime, double targetPresentTime);

  // Starts the main-thread link paced by `source` (the primary screen when null); main thread only.
  // A running main-thread link is stopped first.
  void startCADisplayLink(QScreen* source = nullptr);
  // Starts the link that delivers on its own thread, paced by the primary screen's rate. A running
  // link of that kind is stopped first.
  void startCVDisplayLink();
  void stopCADisplayLink();
  void stopCVDisplayLink();
  void stop();

  // The running links, for owners that need their pace (and tests that tick them by hand).
  DisplayLink* caDisplayLink() const { return m_caDisplayLink.get(); }
  DisplayLink* cvDisplayLink() const { return m_cvDisplayLink.get(); }

 private:
  struct State {
    std::shared_ptr<const Handler> handler;
    double lastTargetPresent;
  };

  const Backing m_backing = Backing::manual;
  mutable std::mutex m_mutex;
  State m_state;
  std::unique_ptr<DisplayLink> m_caDisplayLink;
  std::unique_ptr<DisplayLink> m_cvDisplayLink;
};

QString toString(CanvasFrameScheduler::Backing backing);

}  // namespace vorn
