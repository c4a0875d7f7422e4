/*
 * Keeps the last pointer event and the velocity leading up to it, from which the snap decision is
 * computed on demand.
 */
#include "timeline/TimelinePointerDrag.h"

#include <cmath>

namespace vorn {

void TimelinePointerDrag::begin(QPointF location, qint64 timestampMs) {
  m_location = location;
  m_velocity = {};
  m_timestampMs = timestampMs;
}

void TimelinePointerDrag::move(QPointF location, qint64 timestampMs) {
  const qint64 elapsed = timestampMs - m_timestampMs;
  // An event with an unchanged timestamp keeps the earlier velocity, which avoids dividing by
  // zero.
  if (elapsed > 0) m_velocity = (location - m_location) * (1000.0 / double(elapsed));
  m_location = location;
  m_timestampMs = timestampMs;
}

QPointF TimelinePointerDrag::predictedEndLocation() const { return m_location + m_velocity * kPredictionSeconds; }

bool TimelinePointerDrag::snaps() const {
  // At 900 points per second this is 90 points, and 360 snaps; at 1100 it is 440, which doesn't.
  const QPointF delta = predictedEndLocation() - m_location;
  return std::hypot(4 * delta.x(), 4 * delta.y()) <= 400;
}

}  // namespace vorn
