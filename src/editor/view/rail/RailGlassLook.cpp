/*
 * Turns a pointer position into the values of the rail's glass effect and paints them in two
 * passes. RailGlassLook::resolve does the arithmetic without drawing; paintRailGlass lays down the
 * base fill and pointer tint, and paintRailSheen adds the lit rim and the ring on top of the
 * content. Points in the look are relative to the rail's top-left corner, so the painters add the
 * origin of their bounds. At zero strength only the base fill is drawn.
 */
#include "editor/view/rail/RailGlassLook.h"

#include "design/tokens/Palette.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace vorn {

namespace {

// Stand-in for the platform's regular glass: a translucent warm fill with a faint light edge.
const QColor& railGlassFill() {
  static const QColor color = Palette::withOpacity(Palette::surfaceRaised(), 0.78);
  return color;
}

QPainterPath railOutline(const QRectF& bounds) {
  QPainterPath path;
  path.addRoundedRect(bounds, RailGlassLook::kCornerRadius, RailGlassLook::kCornerRadius);
  return path;
}

QPointF offsetBy(const QPointF& point, const QSizeF& pull, double factor) {
  return point + QPointF(pull.width() * factor, pull.height() * factor);
}

}  // namespace

RailGlassLook RailGlassLook::resolve(const std::optional<QPointF>& pointer, const QRectF& railFrame,
                                     const std::optional<RailAction>& hovered) {
  const CanvasToolRailHoverTint::Result magnetism =
      CanvasToolRailHoverTint::resolve(pointer, railFrame, kMagneticExtent, kMaximumPull);
  RailGlassLook look;
  const double m = magnetism.intensity;
  look.strength = m;
  look.localPoint = magnetism.localPoint;
  look.pull = magnetism.pull;
  look.tint = railHoverTint(hovered).value_or(Palette::textSecondary());
  look.tintFillOpacity = 0.032 * m;
  // The last stop is 0 so the tint fades out with no visible edge. At m = 0.5 the centre is 0.08
  // and the next stop 0.05.
  look.tintStopOpacities = {0.16 * m, 0.1 * m, 0.052 * m, 0.018 * m, 0.0};
  look.tintCentre = offsetBy(look.localPoint, look.pull, 1.0);
  look.rimOpacities = {0.24 * m, 0.16 * m, 0.04 * m};
  // The three centres follow the pull by different factors, so the layers drift apart: a pull of 5
  // moves the tint by 5, the ring by 7 and the sheen by 9.
  look.sheenCentre = offsetBy(look.localPoint, look.pull, 1.8);
  look.ringDiameter = 34 + 14 * m;
  look.ringOpacity = 0.09 * m;
  look.ringCentre = offsetBy(look.localPoint, look.pull, 1.4);
  look.glassShadowOpacity = 0.1 + 0.06 * m;
  look.glassShadowRadius = 16 + 4 * m;
  look.isLifted = m > 0;
  return look;
}

void paintRailGlass(QPainter& painter, const QRectF& bounds, const RailGlassLook& look) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QPainterPath outline = railOutline(bounds);
  painter.fillPath(outline, railGlassFill());
  // Keeps the shifted wash and the rectangular gradient fill below inside the rounded outline.
  painter.setClipPath(outline);
  if (look.strength > 0) {
    const QPointF origin = bounds.topLeft();
    // The soft wash of the whole surface, drifting with the pull; a wide gradient stands in for the blur.
    painter.fillPath(railOutline(bounds.translated(look.pull.width(), look.pull.height())),
                     Palette::withOpacity(look.tint, look.tintFillOpacity));
    QRadialGradient spot(origin + look.tintCentre, RailGlassLook::kHoverTintDiameter / 2);
    for (std::size_t index = 0; index < look.tintStopOpacities.size(); ++index) {
      // Spreads the five stops evenly at 0, 0.25, 0.5, 0.75 and 1. Past the radius the gradient
      // repeats its last colour, which is fully transparent, so filling all of the bounds is
      // harmless.
      spot.setColorAt(double(index) / double(look.tintStopOpacities.size() - 1),
                      Palette::withOpacity(look.tint, look.tintStopOpacities[index]));
    }
    painter.fillRect(bounds, spot);
  }
  painter.restore();
}

void paintRailSheen(QPainter& painter, const QRectF& bounds, const RailGlassLook& look) {
  // Written as a negated comparison so that a NaN strength also draws nothing.
  if (!(look.strength > 0)) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QPointF origin = bounds.topLeft();

  // The rim is stroked into a layer and kept only under the sheen's radial mask, so only the edge nearest the
  // pointer lights up.
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  // Sized in device pixels to stay sharp on scaled screens, with two spare pixels so rounding
  // cannot cut the right and bottom edges: 44 by 300 at a ratio of 1.5 gives 68 by 452.
  QImage layer((bounds.size() * ratio).toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
  layer.setDevicePixelRatio(ratio);
  layer.fill(Qt::transparent);
  {
    QPainter rim(&layer);
    rim.setRenderHint(QPainter::Antialiasing);
    // The layer has its own origin at zero, so the gradient and the mask use the look's local
    // points without adding the bounds' corner.
    const QRectF local(QPointF(0, 0), bounds.size());
    QLinearGradient gradient(local.topLeft(), local.bottomRight());
    gradient.setColorAt(0, Palette::withOpacity(Qt::white, look.rimOpacities[0]));
    gradient.setColorAt(0.5, Palette::withOpacity(look.tint, look.rimOpacities[1]));
    gradient.setColorAt(1, Palette::withOpacity(Qt::white, look.rimOpacities[2]));
    // Half of the 0.9 pen, which keeps the whole stroke inside the bounds.
    const double inset = 0.45;
    rim.setPen(QPen(QBrush(gradient), 0.9));
    rim.setBrush(Qt::NoBrush);
    rim.drawRoundedRect(local.adjusted(inset, inset, -inset, -inset), RailGlassLook::kCornerRadius - inset,
                        RailGlassLook::kCornerRadius - inset);
    // From here a fill multiplies what is already in the layer by its own alpha; the mask's white
    // is never seen.
    rim.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    QRadialGradient mask(look.sheenCentre, RailGlassLook::kLiquidSheenDiameter / 2);
    // The mask stays full for the first 10 units of its 118 radius, about 0.085, and the rest is
    // cut into thirds, with stops near 0.39 and 0.69.
    const double inner = 10.0 / (RailGlassLook::kLiquidSheenDiameter / 2);
    mask.setColorAt(0, Qt::white);
    mask.setColorAt(inner, Qt::white);
    mask.setColorAt(inner + (1 - inner) / 3, Palette::withOpacity(Qt::white, 0.62));
    mask.setColorAt(inner + 2 * (1 - inner) / 3, Palette::withOpacity(Qt::white, 0.22));
    mask.setColorAt(1, Qt::transparent);
    // Covers the whole layer, spare pixels included, because rim pixels outside the filled
    // rectangle would escape the mask.
    rim.fillRect(QRectF(QPointF(0, 0), QSizeF(layer.size()) / ratio), mask);
  }
  painter.setClipPath(railOutline(bounds));
  painter.drawImage(origin, layer);

  // The faint ring that follows the pointer; a half-transparent wider pen stands in for its small blur.
  const double radius = look.ringDiameter / 2;
  const QPointF centre = origin + look.ringCentre;
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Palette::withOpacity(Qt::white, look.ringOpacity * 0.5), 2.0));
  // Each ellipse is drawn smaller by half its pen's width, so both strokes share one outer edge at
  // ringDiameter.
  painter.drawEllipse(centre, radius - 1.0, radius - 1.0);
  painter.setPen(QPen(Palette::withOpacity(Qt::white, look.ringOpacity), 0.7));
  painter.drawEllipse(centre, radius - 0.35, radius - 0.35);
  painter.restore();
}

}  // namespace vorn
