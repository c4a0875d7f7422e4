/*
 * Routes wheel events to horizontal or vertical scrolling by latching the axis of a gesture, and
 * translates Qt's scroll phases into the bit sets that routing reads.
 */
#include "editor/TimelineScrollAxisLatch.h"

#include "platform/MainThread.h"

#include <QWheelEvent>

#include <cmath>

namespace vorn {

bool TimelineScrollAxisLatch::route(unsigned phase, unsigned momentumPhase, double deltaX, double deltaY) {
  if (phase & kBegan) latched.reset();
  if ((momentumPhase & (kEnded | kCancelled)) || (phase & kCancelled)) {
    latched.reset();
    return false;
  }
  const double dx = std::isnan(deltaX) ? 0.0 : deltaX;
  const double dy = std::isnan(deltaY) ? 0.0 : deltaY;
  const bool moving = dx != 0.0 || dy != 0.0;
  // A wheel without phases is judged event by event and leaves the latch alone; equal deltas count
  // as horizontal.
  if (phase == 0 && momentumPhase == 0) return moving && std::abs(dx) >= std::abs(dy);
  if (momentumPhase != 0) return latched == TimelineScrollAxis::horizontal;
  // The latch survives the end of the touch, since momentum events that follow still read it.
  if (phase & kEnded) return false;
  if (latched) return *latched == TimelineScrollAxis::horizontal;
  if (!moving) return false;
  if (std::abs(dx) >= std::abs(dy)) {
    latched = TimelineScrollAxis::horizontal;
    return true;
  }
  latched = TimelineScrollAxis::vertical;
  return false;
}

TimelineScrollAxisLatchStore::TimelineScrollAxisLatchStore() { assertMainThread(); }

TimelineScrollAxisLatchStore::~TimelineScrollAxisLatchStore() { assertMainThread(); }

std::pair<unsigned, unsigned> TimelineScrollAxisLatch::phasesOf(const QWheelEvent& event) {
  using Latch = TimelineScrollAxisLatch;
  switch (event.phase()) {
    case Qt::NoScrollPhase:
      return {0u, 0u};
    case Qt::ScrollBegin:
      return {Latch::kBegan, 0u};
    case Qt::ScrollUpdate:
      return {Latch::kChanged, 0u};
    case Qt::ScrollEnd:
      return {Latch::kEnded, 0u};
    case Qt::ScrollMomentum:
      // Momentum goes in the second set, so route() follows the latch instead of choosing an axis.
      return {0u, Latch::kChanged};
  }
  return {0u, 0u};
}

}  // namespace vorn
