/*
 * Turns a moment on the clock into an animated value. valueAt asks progress for the eased
 * position, progress returns none outside the active span and otherwise sends the fraction of the
 * current iteration through LayerTimingFunction::map, and interpolate blends the two end values by
 * the result. Nothing here keeps state between calls, so times may be asked for in any order.
 */
#include "platform/layers/LayerAnimation.h"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

double bezierComponent(double a, double b, double t) {
  // One coordinate of the cubic through 0, a, b, 1.
  const double u = 1 - t;
  return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
}

// Derivative of bezierComponent with respect to t, which the Newton steps in map divide by.
double bezierSlope(double a, double b, double t) {
  const double u = 1 - t;
  return 3 * u * u * a + 6 * u * t * (b - a) + 3 * t * t * (1 - b);
}

double lerp(double a, double b, double t) { return a + (b - a) * t; }

}  // namespace

double LayerTimingFunction::map(double t) const {
  t = std::clamp(std::isfinite(t) ? t : 0.0, 0.0, 1.0);
  // With both control points on the diagonal, x and y are the same cubic, so the answer is t
  // itself.
  if (m_x1 == m_y1 && m_x2 == m_y2) return t;
  // Find the curve parameter whose x is t: Newton steps, then bisection when they stall.
  double s = t;
  for (int i = 0; i < 8; ++i) {
    const double error = bezierComponent(m_x1, m_x2, s) - t;
    if (std::abs(error) < 1e-7) return bezierComponent(m_y1, m_y2, s);
    const double slope = bezierSlope(m_x1, m_x2, s);
    // A nearly flat curve would make the division below jump far away, so bisection takes over.
    if (std::abs(slope) < 1e-6) break;
    s = std::clamp(s - error / slope, 0.0, 1.0);
  }
  // Halving relies on x rising with s, which holds while m_x1 and m_x2 lie in 0…1.
  double low = 0, high = 1;
  s = t;
  for (int i = 0; i < 40; ++i) {
    const double x = bezierComponent(m_x1, m_x2, s);
    if (std::abs(x - t) < 1e-7) break;
    (x < t ? low : high) = s;
    s = (low + high) / 2;
  }
  return bezierComponent(m_y1, m_y2, s);
}

double LayerAnimation::endTime() const {
  const double iterations = repeatCount > 0 ? repeatCount : 1.0;
  // Returning early also avoids zero times infinity, which would be NaN for a zero duration.
  if (std::isinf(iterations)) return std::numeric_limits<double>::infinity();
  return beginTime + std::max(duration, 0.0) * iterations;
}

bool LayerAnimation::isActive(double time) const {
  if (hasFinished(time)) return false;
  return fillsBackwards || time >= beginTime;
}

std::optional<double> LayerAnimation::progress(double time) const {
  if (!isActive(time)) return std::nullopt;
  // A zero duration gets this far when repeating forever; fmod by zero would give NaN.
  if (time < beginTime || duration <= 0) return timing.map(0);
  const double local = time - beginTime;
  // With beginTime 10 and duration 0.25, time 10.3 is 0.05 into the second iteration, giving 0.2.
  const double within = std::fmod(local, duration) / duration;
  return timing.map(within);
}

std::optional<LayerAnimation::Value> LayerAnimation::valueAt(double time, const Value& modelValue) const {
  const std::optional<double> t = progress(time);
  if (!t) return std::nullopt;
  return interpolate(from.value_or(modelValue), to.value_or(modelValue), *t);
}

LayerAnimation::Value LayerAnimation::interpolate(const Value& from, const Value& to, double t) {
  // Past this check both variants hold the same alternative, so the std::get calls below cannot
  // throw.
  if (from.index() != to.index()) return to;
  if (const auto* a = std::get_if<double>(&from)) return lerp(*a, std::get<double>(to), t);
  if (const auto* a = std::get_if<QPointF>(&from)) {
    const QPointF& b = std::get<QPointF>(to);
    return QPointF(lerp(a->x(), b.x(), t), lerp(a->y(), b.y(), t));
  }
  if (const auto* a = std::get_if<QRectF>(&from)) {
    const QRectF& b = std::get<QRectF>(to);
    return QRectF(lerp(a->x(), b.x(), t), lerp(a->y(), b.y(), t), lerp(a->width(), b.width(), t),
                  lerp(a->height(), b.height(), t));
  }
  if (const auto* a = std::get_if<QColor>(&from)) {
    const QColor& b = std::get<QColor>(to);
    return QColor::fromRgbF(
        static_cast<float>(lerp(a->redF(), b.redF(), t)), static_cast<float>(lerp(a->greenF(), b.greenF(), t)),
        static_cast<float>(lerp(a->blueF(), b.blueF(), t)), static_cast<float>(lerp(a->alphaF(), b.alphaF(), t)));
  }
  const QTransform& a = std::get<QTransform>(from);
  const QTransform& b = std::get<QTransform>(to);
  return QTransform(lerp(a.m11(), b.m11(), t), lerp(a.m12(), b.m12(), t), lerp(a.m21(), b.m21(), t),
                    lerp(a.m22(), b.m22(), t), lerp(a.dx(), b.dx(), t), lerp(a.dy(), b.dy(), t));
}

}  // namespace vorn
