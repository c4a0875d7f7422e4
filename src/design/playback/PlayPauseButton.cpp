/*
 * Draws and drives a round button whose symbol, size, label and click action all come from one
 * options struct. Both the constructor and setOptions store the options first and then run
 * applyOptions, which derives the accessibility names and the fixed size from them. Colours come
 * from lookFor, a pure function of the enabled and hovered flags, and paintFace draws whatever
 * look it is handed. Clicks are limited to the drawn circle by hitButton.
 */
#include "design/playback/PlayPauseButton.h"

#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/VornIcon.h"
#include "design/tokens/Palette.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vorn::VornFoundation::Playback {

PlayPauseButton::PlayPauseButton(PlayPauseButtonOptions options, QWidget* parent)
    : FoundationButton(0.96, 0.8, parent), m_options(std::move(options)) {
  // The lambda reads m_options at click time, so after setOptions a click runs the new action
  // without reconnecting. An empty action is skipped.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (m_options.action) m_options.action();
  });
  applyOptions();
  settleLook();
}

void PlayPauseButton::setOptions(PlayPauseButtonOptions options) {
  m_options = std::move(options);
  applyOptions();
  lookChanged();
}

void PlayPauseButton::applyOptions() {
  // Only an unset label falls back to the symbol's name; a label set to an empty string is used as
  // it is.
  const QString label = m_options.accessibilityLabel.value_or(m_options.systemImage);
  setAccessibility(this,
                   accessibilityIdentifier(m_options.accessibilityIdentifier,
                                           QStringLiteral("vorn-foundation-playback-transport-"), label),
                   label);
  setFixedSize(sizeHint());
  update();
}

QSize PlayPauseButton::sizeHint() const {
  // Rounds up so a fractional diameter is not cut off: 33.2 gives 34. Zero or a negative size
  // gives 1.
  const int side = std::max(1, int(std::ceil(m_options.size)));
  return QSize(side, side);
}

FaceLook PlayPauseButton::lookFor(bool enabled, bool hovered) {
  using namespace Palette;
  FaceLook look;
  look.borderWidth = 1;
  if (!enabled) {
    look.fill = withOpacity(surfaceRaised(), 0.32);
    look.shadow = Qt::transparent;
    look.shadowRadius = 2.5;
    look.shadowOffsetY = 1.5;
    look.border = withOpacity(border(), 0.3);
    look.foreground = textTertiary();
    look.opacity = 0.48;
    return look;
  }
  look.fill = withOpacity(accent(), hovered ? 1.0 : 0.92);
  look.shadow = withOpacity(accent(), hovered ? 0.34 : 0.24);
  look.shadowRadius = hovered ? 5 : 2.5;
  look.shadowOffsetY = hovered ? 2.5 : 1.5;
  look.border = withOpacity(accentDeep(), hovered ? 0.92 : 0.74);
  look.foreground = paper();
  return look;
}

void PlayPauseButton::paintFace(QPainter& painter, const QRectF& face, const FaceLook& look) {
  painter.setRenderHint(QPainter::Antialiasing);
  const double radius = std::min(face.width(), face.height()) / 2;
  // The largest centred circle that fits: a 40 by 34 face gives radius 17, with 3 points free on
  // the left and right.
  const QRectF disc(face.center() - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
  SoftShadow::paint(painter, disc, radius, look.shadow, look.shadowRadius, QPointF(0, look.shadowOffsetY));
  painter.setPen(Qt::NoPen);
  painter.setBrush(look.fill);
  painter.drawEllipse(disc);
  painter.setBrush(Qt::NoBrush);
  // A pen straddles its path, so moving the ellipse in by half the ring's width keeps the ring
  // inside the disc.
  const double inset = look.borderWidth / 2;
  painter.setPen(QPen(look.border, look.borderWidth));
  painter.drawEllipse(disc.adjusted(inset, inset, -inset, -inset));
  VornIcon(m_options.systemImage, m_options.glyphSize, look.foreground).paint(painter, face.center());
}

bool PlayPauseButton::hitButton(const QPoint& pos) const {
  const QPointF centre = QRectF(rect()).center();
  const double radius = std::min(width(), height()) / 2.0;
  // Measures from the pixel's middle, not its corner. At 34 by 34 (radius 17, squared 289), pixel
  // (0, 17) gives 272.5 and hits, while the corner pixel (0, 0) gives 544.5 and misses.
  const QPointF d = QPointF(pos) + QPointF(0.5, 0.5) - centre;
  return d.x() * d.x() + d.y() * d.y() <= radius * radius;
}

}  // namespace vorn::VornFoundation::Playback
