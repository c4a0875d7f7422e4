#pragma once

#include "editor/view/rail/RailItems.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <optional>

class QPainter;

namespace vorn {

// The values the rail's glass surface is drawn with for one pointer position: the magnetic strength, the tint of the
// hovered entry drifting towards the pointer, the rim sheen, the pointer ring and the glass shadow. Computed from
// plain values so the look can be checked without drawing; every strength-scaled opacity is 0 with no pointer near.
struct RailGlassLook {
  static constexpr double kMagneticExtent = 96;
  static constexpr double kMaximumPull = 5.5;
  static constexpr double kCornerRadius = 12;
  static constexpr double kHoverTintDiameter = 208;
  static constexpr double kLiquidSheenDiameter = 236;
  static constexpr double kLiftScale = 1.022;

  double strength = 0;
  // In the rail's own coordinates.
  QPointF localPoint;
  QSizeF pull{0, 0};
  // The hovered entry's accent, or the warm grey when nothing is hovered.
  QColor tint;

  double tintFillOpacity = 0;
  // The radial tint's stops, from its centre out.
  std::array<double, 5> tintStopOpacities{};
  QPointF tintCentre;

  // Rim sheen gradient: white, tint, white.
  std::array<double, 3> rimOpacities{};
  QPointF sheenCentre;

  double ringDiameter = 34;
  double ringOpacity = 0;
  QPointF ringCentre;

  double glassShadowOpacity = 0.1;
  double glassShadowRadius = 16;
  bool isLifted = false;

  // `pointer` and `railFrame` in the canvas area's coordinates; a zero frame (not yet measured) never reacts.
  static RailGlassLook resolve(const std::optional<QPointF>& pointer, const QRectF& railFrame,
                               const std::optional<RailAction>& hovered);
};

// Draws the glass (a translucent stand-in for the platform's glass material) with the pointer tint, clipped to the
// rail's rounded outline in `bounds`.
void paintRailGlass(QPainter& painter, const QRectF& bounds, const RailGlassLook& look);
// Draws the rim sheen and the pointer ring over the rail's content.
void paintRailSheen(QPainter& painter, const QRectF& bounds, const RailGlassLook& look);

}  // namespace vorn
