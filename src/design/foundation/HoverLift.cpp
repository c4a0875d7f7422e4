#include "design/foundation/HoverLift.h"

#include "design/foundation/ControlConventions.h"
#include "design/foundation/ReduceMotion.h"

#include <QColor>
#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>

namespace vorn {

HoverLift::HoverLift(QWidget* target, HoverLiftOptions options)
    : QObject(target),
      m_target(target),
      m_options(options),
      m_progress(options.isLifted() ? 1.0 : 0.0),
      m_animation(new QVariantAnimation(this)) {
  m_animation->setEasingCurve(QEasingCurve::InOutCubic);
  m_animation->setDuration(static_cast<int>(kAnimationSeconds * 1000));
  connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    m_progress = value.toDouble();
    m_target->update();
  });
}

void HoverLift::setOptions(const HoverLiftOptions& options) {
  // Unchanged options must not repaint: a paint that sets them would otherwise schedule the next one.
  if (options == m_options) return;
  const bool wasLifted = m_options.isLifted();
  m_options = options;
  if (options.isLifted() == wasLifted) {
    m_target->update();
    return;
  }
  // From wherever the look is now, so a quick enter and leave eases back instead of jumping.
  m_animation->stop();
  if (VornFoundation::reducesMotion()) {
    // Less motion asked for: the tile lifts and settles at once.
    m_progress = options.isLifted() ? 1.0 : 0.0;
    m_target->update();
    return;
  }
  m_animation->setStartValue(m_progress);
  m_animation->setEndValue(options.isLifted() ? 1.0 : 0.0);
  m_animation->start();
}

void HoverLift::paint(QPainter& painter, const QRectF& tile, const std::function<void(QPainter&)>& drawTile) const {
  paint(painter, tile, m_options, m_progress, drawTile);
}

void HoverLift::paint(QPainter& painter, const QRectF& tile, const HoverLiftOptions& options, double progress,
                      const std::function<void(QPainter&)>& drawTile) {
  const double t = std::clamp(progress, 0.0, 1.0);
  const auto mix = [t](double rest, double lifted) { return rest + (lifted - rest) * t; };
  const double scale = mix(1.0, options.scale);

  painter.save();
  painter.translate(tile.center());
  painter.scale(scale, scale);
  painter.translate(-tile.center());
  QColor shadow(Qt::black);
  shadow.setAlphaF(static_cast<float>(mix(0.16, 0.28)));
  VornFoundation::SoftShadow::paint(painter, tile, options.cornerRadius, shadow, mix(8, 14), QPointF(0, mix(3, 8)));
  if (drawTile) drawTile(painter);
  painter.restore();

  // The outline stays on the tile's own bounds: a tile scaled above 1 grows past it.
  if (options.drawsHoverStroke && t > 0) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor stroke(Qt::white);
    stroke.setAlphaF(static_cast<float>(0.14 * t));
    painter.setPen(QPen(stroke, 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(tile.adjusted(0.25, 0.25, -0.25, -0.25), options.cornerRadius, options.cornerRadius);
    painter.restore();
  }
}

}  // namespace vorn
