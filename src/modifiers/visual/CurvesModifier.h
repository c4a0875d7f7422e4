#pragma once

#include "modifiers/BuiltInModifierDescriptor.h"

#include <QByteArray>

namespace vorn {

// Four tone curves (master, red, green, blue) in one "curves" parameter, applied through a
// 16-point colour cube.
class CurvesModifier final : public BuiltInModifierDescriptor {
 public:
  static constexpr int kCubeDimension = 16;

  static const CurvesModifier& shared();

  // The stored curves, or the identity when missing or of another case.
  static CurveData curves(const Modifier& modifier);
  static bool isIdentityCurve(const QList<CurvePoint>& points);
  static bool isIdentity(const CurveData& data);

  // The curve's output level at x, always within 0...1: points clamped and sorted (stable), flat
  // before the first and after the last point, linear in between.
  static double evaluate(const QList<CurvePoint>& points, double x);
  // 16³ RGBA float entries, red index fastest: each channel through its own curve, then the master.
  static QByteArray makeCubeData(const QList<CurvePoint>& master, const QList<CurvePoint>& red,
                                 const QList<CurvePoint>& green, const QList<CurvePoint>& blue);

  // "3 pts · B", "RG", "5 pts"; nothing at identity.
  std::optional<QString> summary(const Modifier& modifier) const override;

 private:
  CurvesModifier();
};

}  // namespace vorn
