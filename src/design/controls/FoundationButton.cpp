/*
 * Turns button state into an eased, painted look. Hover and enabled changes end in lookChanged(),
 * which keeps the shown look as m_from and runs an animation from 0 to 1; each tick mixes m_from
 * with a fresh targetLook() into m_shown, the look paintEvent hands to paintFace. Subclasses
 * supply targetLook() and paintFace(), call lookChanged() when their own state alters the look,
 * and call settleLook() at the end of their constructor, since m_shown holds only defaults until
 * then.
 */
#include "design/controls/FoundationButton.h"

#include "design/foundation/ControlConventions.h"
#include "design/foundation/FoundationAccessibility.h"

#include <QEnterEvent>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace vorn::VornFoundation {
namespace {

QColor mixColor(const QColor& from, const QColor& to, double t) {
  const auto lerp = [t](float a, float b) { return static_cast<float>(a + (b - a) * t); };
  // Towards or from a clear colour only the opacity changes, so a fading fill keeps its hue.
  const QColor a = from.alpha() == 0 ? QColor::fromRgbF(to.redF(), to.greenF(), to.blueF(), 0) : from;
  // Uses a's colour, not from's, so two clear colours also mix without trouble. From transparent
  // to opaque red at t = 0.5 the result is red at half opacity, not a dark red mixed with the
  // black of Qt::transparent.
  const QColor b = to.alpha() == 0 ? QColor::fromRgbF(a.redF(), a.greenF(), a.blueF(), 0) : to;
  return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
                          lerp(a.alphaF(), b.alphaF()));
}

}  // namespace

FaceLook FaceLook::mix(const FaceLook& from, const FaceLook& to, double t) {
  // Ends on the target itself, free of rounding. Mixing up to 1 would also leave a clear target
  // with the hue of the colour it faded from.
  if (t >= 1.0) return to;
  const auto lerp = [t](double a, double b) { return a + (b - a) * t; };
  FaceLook look;
  look.fill = mixColor(from.fill, to.fill, t);
  look.border = mixColor(from.border, to.border, t);
  look.highlight = mixColor(from.highlight, to.highlight, t);
  look.shadow = mixColor(from.shadow, to.shadow, t);
  look.foreground = mixColor(from.foreground, to.foreground, t);
  look.borderWidth = lerp(from.borderWidth, to.borderWidth);
  look.shadowRadius = lerp(from.shadowRadius, to.shadowRadius);
  look.shadowOffsetY = lerp(from.shadowOffsetY, to.shadowOffsetY);
  look.opacity = lerp(from.opacity, to.opacity);
  look.progress = lerp(from.progress, to.progress);
  return look;
}

FoundationButton::FoundationButton(double pressedScale, double pressedOpacity, QWidget* parent)
    : QAbstractButton(parent),
      m_pressedScale(pressedScale),
      m_pressedOpacity(pressedOpacity),
      m_animation(makeEaseOutAnimation(this)) {
  installAccessibilityFactory();
  // Reached by Tab and pressed by Space or Return; a click leaves the focus where it was.
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_TranslucentBackground);
  m_animation->setStartValue(0.0);
  m_animation->setEndValue(1.0);
  connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    // The target is asked for again at each tick and not stored, so a state change during the
    // animation already bends its course.
    m_shown = FaceLook::mix(m_from, targetLook(), value.toDouble());
    update();
  });
}

void FoundationButton::settleLook() {
  // Without the stop, the next tick of a running animation would replace the settled look with a
  // mixed one.
  m_animation->stop();
  m_shown = targetLook();
  update();
}

void FoundationButton::lookChanged() {
  const int ms = effectsScaledMilliseconds(kStateAnimationSeconds);
  m_animation->stop();
  // With no duration there is nothing to ease, and a hidden button would animate unseen, so both
  // take the new look at once.
  if (ms <= 0 || !isVisible()) {
    settleLook();
    return;
  }
  // Starts from what is on screen, so reversing midway does not jump: if a shadow radius easing
  // from 0 to 4 has reached 2 when the pointer leaves, it goes back from 2, over the full
  // duration.
  m_from = m_shown;
  m_animation->setDuration(ms);
  m_animation->start();
}

void FoundationButton::setHovered(bool hovered) {
  // An unchanged value must not restart a running animation.
  if (hovered == m_hovered) return;
  m_hovered = hovered;
  lookChanged();
}

void FoundationButton::enterEvent(QEnterEvent* event) {
  // Hover is decided on entering. Enabling or disabling the button under the pointer leaves
  // m_hovered as it was until the pointer leaves or enters again.
  setHovered(acceptsHover());
  QAbstractButton::enterEvent(event);
}

void FoundationButton::leaveEvent(QEvent* event) {
  setHovered(false);
  QAbstractButton::leaveEvent(event);
}

void FoundationButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) lookChanged();
  QAbstractButton::changeEvent(event);
}

void FoundationButton::paintEvent(QPaintEvent*) {
  const QRectF face = faceRect();
  // The pressed look is read from isDown() at paint time, so it switches at once instead of
  // easing. The two opacities multiply: 0.5 in the look and 0.6 pressed give 0.3.
  const double opacity = m_shown.opacity * (isDown() ? m_pressedOpacity : 1.0);
  const auto paintScaled = [&](QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (isDown()) {
      // Moves the origin to the face's centre for the scaling and back again. Scaling alone would
      // pull the face towards the widget's top-left corner.
      painter.translate(face.center());
      painter.scale(m_pressedScale, m_pressedScale);
      painter.translate(-face.center());
    }
    paintFace(painter, face, m_shown);
  };
  QPainter painter(this);
  if (opacity >= 0.999) {
    paintScaled(painter);
    return;
  }
  // The face fades as one picture: painter opacity on each layer would let the fill show through the border.
  // The device actually painted on: a render() into a denser image redirects the widget's painter there.
  const QPaintDevice* target = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
  const qreal ratio = target ? target->devicePixelRatioF() : devicePixelRatioF();
  // The image is sized in device pixels and told its ratio, so the face is painted in the same
  // coordinates as on the widget: at ratio 2 a 24-point button gets a 48-pixel layer.
  QImage layer(size() * ratio, QImage::Format_ARGB32_Premultiplied);
  layer.setDevicePixelRatio(ratio);
  layer.fill(Qt::transparent);
  {
    // The inner scope ends this painter before the layer is drawn from.
    QPainter layerPainter(&layer);
    paintScaled(layerPainter);
  }
  painter.setOpacity(opacity);
  painter.drawImage(QPointF(0, 0), layer);
}

// The painter keeps the empty brush and, if a border was drawn, its pen after this returns, so a
// paintFace() that draws more must set its own.
void FoundationButton::paintRoundedFace(QPainter& painter, const QRectF& face, qreal radius, const FaceLook& look) {
  SoftShadow::paint(painter, face, radius, look.shadow, look.shadowRadius, QPointF(0, look.shadowOffsetY));
  QPainterPath shape;
  shape.addRoundedRect(face, radius, radius);
  if (look.fill.alpha() > 0) painter.fillPath(shape, look.fill);
  painter.setBrush(Qt::NoBrush);
  if (look.borderWidth > 0 && look.border.alpha() > 0) {
    // Half the stroke lies on each side of its path, so this inset keeps the whole border inside
    // the face: a width of 1 moves the path in by 0.5 and turns a radius of 5 into 4.5.
    const qreal inset = look.borderWidth / 2;
    painter.setPen(QPen(look.border, look.borderWidth));
    painter.drawRoundedRect(face.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
  }
  if (look.highlight.alpha() > 0) {
    painter.save();
    // Screen can only lighten what is below it, so the highlight goes last. The save and restore
    // around it keep the mode from affecting later drawing.
    painter.setCompositionMode(QPainter::CompositionMode_Screen);
    painter.setPen(QPen(look.highlight, 0.5));
    painter.drawRoundedRect(face.adjusted(0.25, 0.25, -0.25, -0.25), radius - 0.25, radius - 0.25);
    painter.restore();
  }
}

}  // namespace vorn::VornFoundation
