#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <limits>
#include <optional>
#include <variant>

namespace vorn {

// The pacing curve of an explicit layer animation: maps the linear progress of one iteration (0…1)
// to the eased progress. The named curves are the usual cubic Béziers through (0, 0) and (1, 1).
class LayerTimingFunction {
 public:
  static LayerTimingFunction linear() { return LayerTimingFunction(0, 0, 1, 1); }
  static LayerTimingFunction easeIn() { return LayerTimingFunction(0.42, 0, 1, 1); }
  static LayerTimingFunction easeOut() { return LayerTimingFunction(0, 0, 0.58, 1); }
  static LayerTimingFunction easeInEaseOut() { return LayerTimingFunction(0.42, 0, 0.58, 1); }
  static LayerTimingFunction cubicBezier(double x1, double y1, double x2, double y2) {
    return LayerTimingFunction(x1, y1, x2, y2);
  }

  // Eased progress for linear progress t (clamped to 0…1).
  double map(double t) const;

  friend bool operator==(const LayerTimingFunction&, const LayerTimingFunction&) = default;

 private:
  LayerTimingFunction(double x1, double y1, double x2, double y2) : m_x1(x1), m_y1(y1), m_x2(x2), m_y2(y2) {}

  double m_x1, m_y1, m_x2, m_y2;
};

// One explicit animation of a layer property, named by its key path ("opacity", "position",
// "bounds", "transform", "transform.scale", "transform.rotation.z" in radians, "backgroundColor",
// "borderColor", "cornerRadius", "borderWidth", "shadowOpacity", and "strokeStart"/"strokeEnd" of
// shape layers). A missing `from` or `to` stands for the layer's own model value.
struct LayerAnimation {
  using Value = std::variant<double, QPointF, QRectF, QColor, QTransform>;

  static constexpr double kRepeatForever = std::numeric_limits<double>::infinity();

  QString keyPath;
  std::optional<Value> from;
  std::optional<Value> to;
  double duration = 0.25;
  // Absolute time on the host clock. Zero means "when added": the layer stamps the host's time then.
  double beginTime = 0;
  // Before beginTime the animation shows its first value instead of the model value.
  bool fillsBackwards = false;
  // Number of iterations; zero counts as one; kRepeatForever never ends.
  double repeatCount = 0;
  LayerTimingFunction timing = LayerTimingFunction::linear();

  // The animation's end time on the host clock (infinite when it repeats forever).
  double endTime() const;
  // True from beginTime (or always, when filling backwards) until endTime.
  bool isActive(double time) const;
  bool hasFinished(double time) const { return time >= endTime(); }
  // The eased progress of the current iteration at `time`, or none when the animation has no effect
  // then (before its begin without backward fill, or after its end).
  std::optional<double> progress(double time) const;
  // The animated value at `time` given the property's model value, or none when it has no effect.
  std::optional<Value> valueAt(double time, const Value& modelValue) const;

  // Interpolation between two values of one kind; values of different kinds give `to`.
  static Value interpolate(const Value& from, const Value& to, double t);
};

}  // namespace vorn
