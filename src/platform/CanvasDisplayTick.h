#pragma once

#include <functional>
#include <memory>

namespace vorn {

class DisplayLink;

// One main-thread callback per refresh of the main display, for views that follow a gesture or a
// motion frame by frame: they set onTick, start the tick while the motion lasts and stop it after,
// so an idle view costs no per-frame work. Lives beside the display link so that timeline and editor
// views can use it without the canvas.
class CanvasDisplayTick {
 public:
  CanvasDisplayTick();
  ~CanvasDisplayTick();
  CanvasDisplayTick(const CanvasDisplayTick&) = delete;
  CanvasDisplayTick& operator=(const CanvasDisplayTick&) = delete;

  // Called on every refresh while started; may be set or cleared at any time.
  std::function<void()> onTick;

  // Starts delivering refreshes; does nothing while started or when there is no screen to follow
  // (a later start tries again).
  void start();
  // Stops delivering; onTick is kept.
  void stop();
  bool isRunning() const { return m_link != nullptr; }
  // The running link, so tests can deliver a refresh without waiting for the display.
  DisplayLink* link() const { return m_link.get(); }

 private:
  void refresh();

  std::unique_ptr<DisplayLink> m_link;
};

}  // namespace vorn
