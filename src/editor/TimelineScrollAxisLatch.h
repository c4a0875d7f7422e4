#pragma once

#include <optional>
#include <utility>

class QWheelEvent;

namespace vorn {

// The axis one trackpad gesture over the timeline is allowed to move.
enum class TimelineScrollAxis { horizontal, vertical };

// Makes one scroll gesture move along one axis only: the first moving event of a gesture picks the
// axis, and every later event of that gesture, momentum included, follows it, so a slightly diagonal
// swipe never scrolls time and lanes together.
struct TimelineScrollAxisLatch {
  // Scroll-event phases as bit sets; an empty set means the event has no phase (a classic wheel).
  enum Phase : unsigned {
    kBegan = 1,
    kStationary = 2,
    kChanged = 4,
    kEnded = 8,
    kCancelled = 16,
    kMayBegin = 32,
  };

  std::optional<TimelineScrollAxis> latched;

  // True when the event scrolls the timeline horizontally, false when it passes on to the lanes'
  // vertical scroll view. Updates the latch on the way.
  bool route(unsigned phase, unsigned momentumPhase, double deltaX, double deltaY);
  void reset() { latched.reset(); }

  // The phase sets of a wheel event, as route() reads them. Platforms that send no phases (X11 wheels) give
  // Qt::NoScrollPhase, read as a classic wheel; Qt has no momentum end, so the caller marks a ScrollEnd that
  // follows momentum itself.
  static std::pair<unsigned, unsigned> phasesOf(const QWheelEvent& event);
};

// Holds the latch of one timeline view; changed from the event filter without causing view updates.
class TimelineScrollAxisLatchStore {
 public:
  TimelineScrollAxisLatchStore();
  ~TimelineScrollAxisLatchStore();

  TimelineScrollAxisLatch latch;
};

}  // namespace vorn
