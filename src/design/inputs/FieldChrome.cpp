/*
 * Supplies the colours, box and painting steps of an input field. Fill and border take the same
 * box and are painted separately, the fill first, since it would otherwise cover the inner part of
 * the border. The painting functions save and restore the painter, so they leave its state as they
 * found it.
 */
#include "design/inputs/FieldChrome.h"

#include "design/tokens/Palette.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>

namespace vorn::VornFoundation::FieldChrome {

QColor fillColor(FieldFill fill) {
  switch (fill) {
    case FieldFill::searchOrNumeric:
      return Palette::withOpacity(Palette::surface(), 0.9);
    case FieldFill::editorStandard:
      return Palette::background();
    case FieldFill::editorRecessed:
      return Palette::withOpacity(Palette::backgroundDeep(), 0.78);
  }
  // Reached only by a value outside the enumerators; it gets the search field's fill.
  return Palette::withOpacity(Palette::surface(), 0.9);
}

QColor borderColor(FieldState state) {
  switch (state) {
    case FieldState::idle:
      return Palette::withOpacity(Palette::border(), 0.55);
    case FieldState::hovered:
      return Palette::withOpacity(Palette::border(), 0.85);
    case FieldState::focused:
      return Palette::withOpacity(Palette::accent(), 0.9);
    case FieldState::error:
      return Palette::withOpacity(Palette::danger(), 0.85);
  }
  return Palette::withOpacity(Palette::border(), 0.55);
}

QRectF fieldBoxRect(const QRectF& hitRect, double visualHeight) {
  // A hit area lower than the visual height shrinks the box rather than letting it spill out. With
  // 44 and 28, the box starts 8 below the top.
  const double height = std::min(visualHeight, hitRect.height());
  return QRectF(hitRect.left(), hitRect.center().y() - height / 2.0, hitRect.width(), height);
}

void paintFill(QPainter& painter, const QRectF& box, FieldFill fill) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fillColor(fill));
  painter.drawRoundedRect(box, kCornerRadius, kCornerRadius);
  painter.restore();
}

void paintBorder(QPainter& painter, const QRectF& box, const QColor& color) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(color, kBorderWidth));
  // A stroke straddles its path, so moving the path in by half the width keeps the outer edge on
  // the box, and the equally reduced radius keeps its corners concentric with the fill's.
  const double inset = kBorderWidth / 2.0;
  painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), kCornerRadius - inset, kCornerRadius - inset);
  painter.restore();
}

QColor mixColors(const QColor& from, const QColor& to, double progress) {
  // Progress beyond either end gives that end's colour, keeping the channels in the range fromRgbF
  // accepts. From 0.2 to 0.6, a progress of 0.25 gives 0.3.
  const double t = std::clamp(progress, 0.0, 1.0);
  auto mix = [t](double a, double b) { return a + (b - a) * t; };
  return QColor::fromRgbF(
      static_cast<float>(mix(from.redF(), to.redF())), static_cast<float>(mix(from.greenF(), to.greenF())),
      static_cast<float>(mix(from.blueF(), to.blueF())), static_cast<float>(mix(from.alphaF(), to.alphaF())));
}

}  // namespace vorn::VornFoundation::FieldChrome
