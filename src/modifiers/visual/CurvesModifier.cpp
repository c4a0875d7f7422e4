/*
 * Reads tone curves from a modifier, evaluates them and bakes them into a colour lookup cube.
 * curves fetches the stored set, evaluate gives one curve's output at one level, and makeCubeData
 * samples it for the three channels and the master. The identity tests compare stored points
 * rather than curve shapes, and summary relies on them to decide what to mention.
 */
#include "modifiers/visual/CurvesModifier.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn {
namespace {

// Written as a negated test so that NaN takes the zero branch; positive infinity ends at 1.
double clampUnit(double value) {
  if (!(value > 0)) return 0;  // negatives and NaN
  return std::min(value, 1.0);
}

}  // namespace

CurvesModifier::CurvesModifier()
    : BuiltInModifierDescriptor({"image.curves", "Curves", ModifierCategory::color,
                                 {InspectorKind::video, InspectorKind::image}, "chart.line.uptrend.xyaxis", true},
                                {{QStringLiteral("curves"), QStringLiteral("Curves"), ControlSpec::curveEditor(),
                                  ModifierValue::makeCurve(CurveData::identity())}}) {}

const CurvesModifier& CurvesModifier::shared() {
  static const CurvesModifier descriptor;
  return descriptor;
}

// Falling back to the identity lets callers work with a full set of four curves without testing
// for a missing value.
CurveData CurvesModifier::curves(const Modifier& modifier) {
  return modifier.parameters.curve(QStringLiteral("curves")).value_or(CurveData::identity());
}

// Exactly these two points in this order count. A straight line with a third point at (0.5, 0.5)
// is not the identity here, nor is an empty list, although evaluate returns the clamped input for
// it.
bool CurvesModifier::isIdentityCurve(const QList<CurvePoint>& points) {
  return points.size() == 2 && points[0] == CurvePoint{0, 0} && points[1] == CurvePoint{1, 1};
}

bool CurvesModifier::isIdentity(const CurveData& data) {
  return isIdentityCurve(data.master) && isIdentityCurve(data.red) && isIdentityCurve(data.green) &&
         isIdentityCurve(data.blue);
}

// With the points (0, 0), (0.5, 0.8) and (1, 1), an x of 0.25 falls in the first segment and gives
// 0.8 × 0.25 ÷ 0.5 = 0.4.
double CurvesModifier::evaluate(const QList<CurvePoint>& points, double x) {
  QList<CurvePoint> sorted;
  sorted.reserve(points.size());
  for (const CurvePoint& point : points) sorted.append({clampUnit(point.x), clampUnit(point.y)});
  // Points sharing an x form a step, and the stable sort keeps their stored order, which decides
  // the level on each side of it.
  std::stable_sort(sorted.begin(), sorted.end(), [](const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });
  if (sorted.isEmpty()) return clampUnit(x);
  if (x <= sorted.front().x) return sorted.front().y;
  if (sorted.back().x <= x) return sorted.back().y;
  // A NaN input fails both tests above; it lands on the first segment and is clamped to 0 below.
  qsizetype upper = 1;
  while (upper < sorted.size() - 1 && sorted[upper].x < x) ++upper;
  const CurvePoint& p0 = sorted[upper - 1];
  const CurvePoint& p1 = sorted[upper];
  // Two points at the same x give a width of zero; the floor keeps the divisor above zero.
  double d = p1.x - p0.x;
  if (!(d > std::numeric_limits<double>::denorm_min())) d = std::numeric_limits<double>::denorm_min();
  return clampUnit(p0.y + (p1.y - p0.y) * (x - p0.x) / d);
}

// The array holds 16 × 16 × 16 entries of four floats, 65536 bytes. It can start uninitialized
// because the loops below write every float.
QByteArray CurvesModifier::makeCubeData(const QList<CurvePoint>& master, const QList<CurvePoint>& red,
                                        const QList<CurvePoint>& green, const QList<CurvePoint>& blue) {
  constexpr int n = kCubeDimension;
  QByteArray bytes(n * n * n * 4 * static_cast<int>(sizeof(float)), Qt::Uninitialized);
  auto* out = reinterpret_cast<float*>(bytes.data());
  // Each channel's lookup depends on one index only, so evaluate each level once.
  float redLevels[n], greenLevels[n], blueLevels[n];
  // Levels run from 0 to 1 in steps of 1/15, with both ends included. The order matters: if red
  // maps 0.2 to 0.4 and the master maps 0.4 to 0.5, level 3 stores 0.5.
  for (int i = 0; i < n; ++i) {
    const double level = i / double(n - 1);
    redLevels[i] = static_cast<float>(evaluate(master, evaluate(red, level)));
    greenLevels[i] = static_cast<float>(evaluate(master, evaluate(green, level)));
    blueLevels[i] = static_cast<float>(evaluate(master, evaluate(blue, level)));
  }
  // The nesting fixes the layout: the entry for r, g, b starts at float 4 × (r + 16g + 256b), so r
  // 1, g 2, b 0 starts at 132. Swapping loops would exchange channels in the lookup.
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        *out++ = redLevels[r];
        *out++ = greenLevels[g];
        *out++ = blueLevels[b];
        *out++ = 1.0f;
      }
  return bytes;
}

std::optional<QString> CurvesModifier::summary(const Modifier& modifier) const {
  const CurveData data = curves(modifier);
  if (isIdentity(data)) return std::nullopt;
  QString letters;
  if (!isIdentityCurve(data.red)) letters += QLatin1Char('R');
  if (!isIdentityCurve(data.green)) letters += QLatin1Char('G');
  if (!isIdentityCurve(data.blue)) letters += QLatin1Char('B');
  // The letters cannot be empty here: the set is not the identity, so an untouched master means
  // that at least one channel differs.
  if (isIdentityCurve(data.master)) return letters;
  const qsizetype count = data.master.size();
  QString text = QString::number(count) + QStringLiteral(" pt") + (count == 1 ? QString() : QStringLiteral("s"));
  if (!letters.isEmpty()) text += QStringLiteral(" \u00B7 ") + letters;
  return text;
}

}  // namespace vorn
