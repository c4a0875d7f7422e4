#pragma once

#include <QPointF>

#include <optional>

namespace vorn {

// Follows one press-drag-release gesture and predicts where it would come to rest from its current
// velocity, so slow drags can snap while fast flicks don't. The prediction carries the pointer on
// for kPredictionSeconds at the velocity measured between the last two events.
class TimelinePointerDrag {
 public:
  static constexpr double kPredictionSeconds = 0.1;

  void begin(QPointF location, qint64 timestampMs);
  void move(QPointF location, qint64 timestampMs);
  QPointF location() const { return m_location; }
  QPointF predictedEndLocation() const;
  // Whether the gesture is slow enough to snap: hypot(4 × (predicted − location)) ≤ 400.
  bool snaps() const;

 private:
  QPointF m_location;
  QPointF m_velocity;  // points per second
  qint64 m_timestampMs = 0;
};

}  // namespace vorn
