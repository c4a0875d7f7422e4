#pragma once

#include <QObject>
#include <QPointF>

#include <functional>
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
};

// Holds the latch of one timeline view; changed from the event filter without causing view updates.
class TimelineScrollAxisLatchStore {
 public:
  TimelineScrollAxisLatchStore();
  ~TimelineScrollAxisLatchStore();

  TimelineScrollAxisLatch latch;
};

// Event filter the timeline view installs on its lane area. Qt reports gesture phases as
// Qt::ScrollPhase; platforms that send no phases (X11 wheels) arrive as Qt::NoScrollPhase and are
// routed as classic wheel events. Horizontal events are handed to onHorizontalScroll and consumed;
// Command-held (Control on Linux) events are zoom requests; everything else passes on.
class TimelineScrollAxisLatchFilter : public QObject {
  Q_OBJECT

 public:
  explicit TimelineScrollAxisLatchFilter(TimelineScrollAxisLatchStore* store, QObject* parent = nullptr);

  // Called with the horizontal delta in points for an event routed to the timeline.
  std::function<void(double deltaX)> onHorizontalScroll;
  // Called with the zoom factor and the pointer position for a modifier-held event.
  std::function<void(double factor, QPointF position)> onZoom;

  // The phase sets of a wheel event, as the latch reads them.
  static std::pair<unsigned, unsigned> phasesOf(const QWheelEvent& event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TimelineScrollAxisLatchStore* m_store;
  bool m_sawMomentum = false;
};

}  // namespace vorn
