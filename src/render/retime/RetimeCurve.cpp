/*
 * Turns an output time into a source time by integrating a speed curve, and gives the speed at a
 * time. sourceTime adds the source start to the area under the curve from output time 0, while
 * speed interpolates the same keyframes. Both must treat the curve alike: flat up to the first
 * keyframe, linear between neighbours, flat after the last. Both rely on keyframes sorted by time,
 * which keyframed() ensures and a Variable built directly must bring itself.
 */
#include "render/retime/RetimeCurve.h"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

// Keeps two keyframes at the same time from dividing by zero; such a stretch adds nothing.
constexpr double kMinimumSpan = 1e-9;

double sourceOffset(const RetimeCurve::Mode& mode, double t) {
  if (const auto* constant = std::get_if<RetimeCurve::Constant>(&mode)) return t * constant->speed;
  const QList<RetimeCurve::Keyframe>& k = std::get<RetimeCurve::Variable>(mode).keyframes;
  if (k.isEmpty()) return t;
  if (k.size() == 1 || t <= k.first().time) return t * k.first().speed;
  // Starts with the flat stretch before the first keyframe. With keyframes (time 1, speed 1) and
  // (time 3, speed 2), t = 2 starts at 1 and adds 1 * (1 + 1.5) / 2 = 1.25, giving 2.25.
  double area = k.first().time * k.first().speed;
  for (qsizetype j = 0; j + 1 < k.size() && k[j].time < t; ++j) {
    const double end = std::min(k[j + 1].time, t);
    const double dt = end - k[j].time;
    const double speedAtEnd = end == k[j + 1].time ? k[j + 1].speed
                                                   : k[j].speed + (k[j + 1].speed - k[j].speed) * dt /
                                                                      std::max(k[j + 1].time - k[j].time, kMinimumSpan);
    // The speed is linear within a stretch, so the trapezoid is its exact integral, not an
    // approximation.
    area += dt * (k[j].speed + speedAtEnd) / 2;
    if (end == t) return area;
  }
  if (t > k.last().time) area += k.last().speed * (t - k.last().time);
  return area;
}

}  // namespace

RetimeCurve::Keyframe::Keyframe(double time, double speed) : time(time), speed(clampSpeed(speed)) {}

double RetimeCurve::clampSpeed(double speed) {
  // Must come first: NaN fails both comparisons below and would be returned unclamped.
  if (!std::isfinite(speed)) return 1.0;
  if (speed <= minimumSpeed) return minimumSpeed;
  if (speed > maximumSpeed) return maximumSpeed;
  return speed;
}

RetimeCurve RetimeCurve::constantSpeed(double speed, double sourceStart) {
  return RetimeCurve{Constant{clampSpeed(speed)}, sourceStart};
}

RetimeCurve RetimeCurve::keyframed(QList<Keyframe> keyframes, double sourceStart) {
  std::stable_sort(keyframes.begin(), keyframes.end(),
                   [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
  return RetimeCurve{Variable{std::move(keyframes)}, sourceStart};
}

double RetimeCurve::sourceTime(double outputTime) const { return sourceStart + sourceOffset(mode, outputTime); }

double RetimeCurve::speed(double t) const {
  if (const auto* constant = std::get_if<Constant>(&mode)) return constant->speed;
  const QList<Keyframe>& k = std::get<Variable>(mode).keyframes;
  if (k.isEmpty()) return 1.0;
  if (k.size() == 1 || t <= k.first().time) return k.first().speed;
  if (t >= k.last().time) return k.last().speed;
  qsizetype lo = 0;
  qsizetype hi = k.size() - 1;
  // Keeps k[lo].time <= t < k[hi].time, which the early returns establish. Among keyframes at the
  // same time the last one therefore becomes lo, and the speed jumps there.
  while (hi - lo > 1) {
    const qsizetype mid = (lo + hi) / 2;
    if (k[mid].time <= t)
      lo = mid;
    else
      hi = mid;
  }
  return k[lo].speed + (k[hi].speed - k[lo].speed) * (t - k[lo].time) / std::max(k[hi].time - k[lo].time, kMinimumSpan);
}

}  // namespace vorn
