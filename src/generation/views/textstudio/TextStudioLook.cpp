/*
 * Provides the shared look of the studio's views: named colours, type roles, plain labels, a
 * rounded surface and a button. Surface and button draw through the same paintShape, one from a
 * stored look and the other from a face function asked at every paint. The button runs two
 * animated values from 0 to 1, hover and enabledness. Both are handed to the face, and enabledness
 * also dims the painting and the colours of the labels inside.
 */
#include "generation/views/textstudio/TextStudioLook.h"

#include "design/foundation/ControlConventions.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/tokens/Palette.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace vorn::TextStudioLook {

// These are functions and not constants, so each call asks Palette anew. A label or a stored look
// keeps the colour it was given until it is set again.
QColor hairline() { return Palette::border(); }
QColor footerSurface() { return Palette::surface(); }
QColor surface() { return Palette::surfaceRaised(); }
QColor raisedSurface() { return Palette::surfaceHighlight(); }
QColor well() { return Palette::background(); }
QColor primaryText() { return Palette::textPrimary(); }
QColor brightText() { return Palette::paper(); }
QColor secondaryText() { return Palette::textSecondary(); }
QColor mutedText() { return Palette::textTertiary(); }
QColor faintText() { return Palette::textQuaternary(); }
QColor accentRed() { return Palette::accent(); }
QColor accentViolet() { return Palette::tintViolet(); }
QColor failureRed() { return Palette::danger(); }
QColor successGreen() { return Palette::success(); }
QColor inputsBlue() { return Palette::tintBlue(); }

VornTypography::Role systemRole(double size, VornTypography::Weight weight, VornTypography::TextStyle style) {
  return {VornTypography::Family::system, size, weight, style, false, false};
}

VornTypography::Role monospacedRole(double size, VornTypography::Weight weight, VornTypography::TextStyle style) {
  return {VornTypography::Family::systemMonospaced, size, weight, style, false, true};
}

VornTypography::Role figureRole() {
  return monospacedRole(11, VornTypography::Weight::semibold, VornTypography::TextStyle::caption);
}

QLabel* text(const QString& shown, const VornTypography::Role& role, const QColor& colour, QWidget* parent,
             double tracking) {
  auto* label = new QLabel(shown, parent);
  // Labels carry user text such as reference names, so markup in it must appear as typed: "<b>"
  // shows as three characters.
  label->setTextFormat(Qt::PlainText);
  // Inside a button a label would take the button's text role; these labels keep their own colour.
  label->setForegroundRole(QPalette::WindowText);
  QFont font = role.font();
  // Absolute spacing is in pixels per letter, so 0.8 widens each gap by the same amount at any
  // font size.
  if (tracking != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  return label;
}

namespace {

// Paints from back to front: shadow, fill, border. A colour that is invalid or fully transparent
// skips its layer, so a look with a transparent fill draws just its outline.
void paintShape(QPainter& painter, const QRectF& shape, const RoundedSurface::Look& look) {
  painter.setRenderHint(QPainter::Antialiasing);
  if (look.shadow.isValid() && look.shadow.alpha() > 0) {
    VornFoundation::SoftShadow::paint(painter, shape, look.radius, look.shadow, look.shadowBlur,
                                      QPointF(0, look.shadowOffset));
  }
  if (look.fill.isValid() && look.fill.alpha() > 0) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.fill);
    painter.drawRoundedRect(shape, look.radius, look.radius);
  }
  if (!look.border.isValid() || look.border.alpha() == 0) return;
  QPen pen(look.border, 1);
  // Dash lengths count in pen widths; with a pen of 1 this gives 3 drawn and 2 left open.
  if (look.dashed) pen.setDashPattern({3, 2});
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // A stroke is centred on its path, so the path moves in by half the pen width. For a shape from
  // 0 to 100 it runs from 0.5 to 99.5 and the line stays within the shape. The radius shrinks
  // alike, 3 to 2.5, and is held at 0 for square corners.
  const QRectF inner = shape.adjusted(0.5, 0.5, -0.5, -0.5);
  painter.drawRoundedRect(inner, std::max(0.0, look.radius - 0.5), std::max(0.0, look.radius - 0.5));
}

}  // namespace

RoundedSurface::RoundedSurface(Look look, QWidget* parent) : QWidget(parent), m_look(std::move(look)) {}

void RoundedSurface::setLook(const Look& look) {
  if (m_look == look) return;
  m_look = look;
  update();
}

void RoundedSurface::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The shape is smaller than the widget by the shadow margins, since a widget cannot paint
  // outside its own rectangle and the shadow needs that room.
  paintShape(painter, QRectF(rect()).marginsRemoved(QMarginsF(m_shadowMargins)), m_look);
}

TextStudioButton::TextStudioButton(Face face, QWidget* parent)
    : QAbstractButton(parent), m_face(std::move(face)), m_row(new QHBoxLayout(this)) {
  VornFoundation::installAccessibilityFactory();
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_Hover);
  m_row->setContentsMargins(0, 0, 0, 0);
  m_row->setSpacing(0);
  m_hoverAnimation = VornFoundation::makeEaseOutAnimation(this);
  connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    m_hoverProgress = value.toDouble();
    update();
  });
  m_enabledAnimation = VornFoundation::makeEaseOutAnimation(this);
  connect(m_enabledAnimation, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { showEnabledness(value.toDouble()); });
}

void TextStudioButton::setFace(Face face) {
  m_face = std::move(face);
  update();
}

// Gathered afresh for each paint, so a face sees the pressed and enabled state of that moment next
// to the two animated values.
TextStudioButton::FaceState TextStudioButton::faceState() const {
  return {m_hoverProgress, isDown(), isEnabled(), m_enabledness};
}

// Signals only a real change, so setting the same value repeatedly causes no further
// notifications.
void TextStudioButton::setAccessibilityValue(const QString& value) {
  if (m_accessibilityValue == value) return;
  m_accessibilityValue = value;
  Q_EMIT accessibilityChanged();
}

void TextStudioButton::setAccessibilitySelected(bool selected) {
  if (m_selected == selected) return;
  m_selected = selected;
  Q_EMIT accessibilityChanged();
}

// The size follows the contents of the row, so exchanging the face does not affect layout.
QSize TextStudioButton::sizeHint() const { return m_row->sizeHint(); }
QSize TextStudioButton::minimumSizeHint() const { return m_row->minimumSize(); }

void TextStudioButton::paintEvent(QPaintEvent*) {
  if (!m_face) return;
  QPainter painter(this);
  // A disabled button is drawn at 45 %, its content included (see refreshEnabledLook).
  painter.setOpacity(0.45 + 0.55 * m_enabledness);
  paintShape(painter, QRectF(rect()), m_face(faceState()));
}

void TextStudioButton::setHovered(bool hovered) {
  // A disabled or non-hoverable button counts as not hovered wherever the pointer is.
  hovered = hovered && m_hoverable && isEnabled();
  if (m_hovered == hovered) return;
  m_hovered = hovered;
  m_hoverAnimation->stop();
  m_hoverAnimation->setDuration(VornFoundation::effectsScaledMilliseconds(m_hoverSeconds));
  // Starts from the progress reached so far, so leaving at 0.4 runs from 0.4 back to 0 without a
  // jump.
  m_hoverAnimation->setStartValue(m_hoverProgress);
  m_hoverAnimation->setEndValue(hovered ? 1.0 : 0.0);
  // With no duration there is nothing to animate, so the end value is set at once.
  if (m_hoverAnimation->duration() <= 0) {
    m_hoverProgress = hovered ? 1.0 : 0.0;
    update();
    return;
  }
  m_hoverAnimation->start();
}

void TextStudioButton::enterEvent(QEnterEvent* event) {
  // Kept apart from the hovered state, which a disabled button refuses, so that changeEvent can
  // bring the hover back without a new enter event.
  m_pointerInside = true;
  setHovered(true);
  QAbstractButton::enterEvent(event);
}

void TextStudioButton::leaveEvent(QEvent* event) {
  m_pointerInside = false;
  setHovered(false);
  QAbstractButton::leaveEvent(event);
}

void TextStudioButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    // The enabled state is already the new one here: disabling ends the hover, and enabling starts
    // it if the pointer is still inside.
    setHovered(m_pointerInside);
    const double target = isEnabled() ? 1.0 : 0.0;
    m_enabledAnimation->stop();
    const int milliseconds = VornFoundation::effectsScaledMilliseconds();
    // A hidden button, or one without animation time, goes straight to the target. When the target
    // is already reached the call still brings the labels up to date.
    if (milliseconds <= 0 || !isVisible() || target == m_enabledness) {
      showEnabledness(target);
    } else {
      m_enabledAnimation->setDuration(milliseconds);
      m_enabledAnimation->setStartValue(m_enabledness);
      m_enabledAnimation->setEndValue(target);
      m_enabledAnimation->start();
    }
  }
  QAbstractButton::changeEvent(event);
}

void TextStudioButton::showEnabledness(double enabledness) {
  m_enabledness = enabledness;
  refreshEnabledLook();
}

void TextStudioButton::refreshEnabledLook() {
  enablednessStep();
  // The texts fade with the face.
  const double fade = 0.45 + 0.55 * m_enabledness;
  for (QLabel* label : findChildren<QLabel*>()) {
    // The full colour is stored the first time a label is seen, because its palette holds a faded
    // one later and could not restore it. Code that recolours such a label afterwards must update
    // baseColour too, or the next pass puts the stored colour back.
    if (!label->property("baseColour").isValid())
      label->setProperty("baseColour", label->palette().color(QPalette::Active, QPalette::WindowText));
    const QColor base = label->property("baseColour").value<QColor>();
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, fade >= 1.0 ? base : Palette::withOpacity(base, fade));
    label->setPalette(palette);
  }
  update();
}

// The whole rectangle takes clicks, the corners outside the rounded shape included.
bool TextStudioButton::hitButton(const QPoint& position) const { return rect().contains(position); }

// Reaches all descendants present now, so it has to be called after the content is added. Mouse
// events over them then go to the widget beneath, such as the button that holds them.
void passClicksThrough(QWidget* widget) {
  for (QWidget* child : widget->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

}  // namespace vorn::TextStudioLook
