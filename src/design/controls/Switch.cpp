/*
 * Shows a two-state value held by a binding as a sliding knob on a track, with an optional label
 * to its left. Clicks and finished drags both end in toggle, which writes the binding and then
 * calls refresh; refresh reads the value back, updates the checked state and slides the knob. The
 * painted knob combines the animated position, from 0 to 1, with a temporary drag offset. An
 * outside change of the value shows once refresh is called.
 */
#include "design/controls/Switch.h"

#include "design/controls/FadedPaint.h"
#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/KeyboardFocus.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vorn::VornFoundation::Input {
namespace {

constexpr double kSwitchLabelSpacing = 10.0;
constexpr double kSwitchMinimumGap = 8.0;

}  // namespace

Switch::Switch(SwitchOptions options, QWidget* parent)
    : QAbstractButton(parent), m_options(std::move(options)), m_animation(makeEaseOutAnimation(this)) {
  installAccessibilityFactory();
  // Reached with Tab and flipped with Space like any checkable button; a click does not move the focus to it.
  setFocusPolicy(Qt::TabFocus);
  setProperty(kDrawsOwnFocusRingProperty, true);
  setCheckable(true);
  setAttribute(Qt::WA_TranslucentBackground);
  connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    m_knobPosition = value.toDouble();
    update();
  });
  // Clicks are accepted only on the track (hitButton); a drag never ends in a click.
  connect(this, &QAbstractButton::clicked, this, &Switch::toggle);
  // Read directly instead of through refresh, so the first state appears without a slide or an
  // accessibility event.
  m_isOn = m_options.isOn.get();
  setChecked(m_isOn);
  m_knobPosition = m_isOn ? 1.0 : 0.0;
  applyOptions();
}

// The checked state follows the binding only (refresh), never the click on its own.
void Switch::nextCheckState() {}

void Switch::setOptions(SwitchOptions options) {
  m_options = std::move(options);
  applyOptions();
  refresh();
}

void Switch::applyOptions() {
  const QString label = m_options.label.value_or(QString());
  // A switch without a label still needs a spoken name and an identifier, hence the fallback
  // words. A label that is present but empty counts as a label here.
  setAccessibility(this,
                   accessibilityIdentifier(m_options.accessibilityIdentifier, QStringLiteral("vorn-foundation-switch-"),
                                           m_options.label ? label : QStringLiteral("toggle")),
                   m_options.label ? label : QStringLiteral("Toggle"));
  // With a label the switch grows across and the track stays at the right end; without one it is
  // exactly as large as the track.
  setSizePolicy(m_options.label ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
  setMinimumSize(sizeHint());
  if (!m_options.label) setMaximumSize(sizeHint());
  updateGeometry();
  update();
}

void Switch::refresh() {
  const bool on = m_options.isOn.get();
  // Nothing moves or is announced for an unchanged value, so calling this repeatedly is harmless
  // to a running slide.
  if (on == m_isOn) return;
  m_isOn = on;
  setChecked(on);
  animateTo(on ? 1.0 : 0.0);
  Q_EMIT accessibilityChanged();
  QAccessible::State changed;
  // Names which state changed, not its new value, so it is true for switching off as well.
  changed.checked = true;
  QAccessibleStateChangeEvent event(this, changed);
  QAccessible::updateAccessibility(&event);
}

void Switch::toggle() {
  if (!isEnabled()) return;
  // Flips the binding's current value rather than m_isOn, which can lag behind an outside change.
  // The refresh below reads the result back, so a setter that declines the change leaves the knob
  // where it was.
  m_options.isOn.set(!m_options.isOn.get());
  HapticFeedback::perform(HapticFeedback::Pattern::alignment);
  refresh();
}

void Switch::animateTo(double position) {
  const int ms = effectsScaledMilliseconds(kStateAnimationSeconds);
  // Stopped before either path, or a running slide would go on overwriting the position set below.
  m_animation->stop();
  // With no duration or while hidden, the knob jumps straight to its end.
  if (ms <= 0 || !isVisible()) {
    m_knobPosition = position;
    update();
    return;
  }
  // Starts from where the knob is now: a switch turned back at 0.4 slides from 0.4 without a jump.
  m_animation->setStartValue(m_knobPosition);
  m_animation->setEndValue(position);
  m_animation->setDuration(ms);
  m_animation->start();
}

QString Switch::accessibilityValue() const { return m_isOn ? tr("On") : tr("Off"); }

QSize Switch::sizeHint() const {
  if (!m_options.label) return QSize(int(kTrackWidth), int(kTrackHeight));
  const QFontMetricsF metrics(VornTypography::system13Medium.font());
  // The label, its spacing, the minimum gap and a second spacing precede the track, 28 in total
  // beside the text. Painting reserves 18 of these, so at this width the label has 10 to spare
  // before it is elided.
  const double width = metrics.horizontalAdvance(*m_options.label) + kSwitchLabelSpacing + kSwitchMinimumGap +
                       kSwitchLabelSpacing + kTrackWidth;
  return QSize(int(std::ceil(width)), int(std::ceil(std::max(kTrackHeight, metrics.height()))));
}

QRectF Switch::trackRect() const {
  return QRectF(width() - kTrackWidth, (height() - kTrackHeight) / 2, kTrackWidth, kTrackHeight);
}

// The base class asks this for presses and releases, so a click on the label or in the corners
// outside the rounded ends does nothing.
bool Switch::hitButton(const QPoint& pos) const {
  // The capsule is the track's hit shape.
  QPainterPath capsule;
  const QRectF track = trackRect();
  capsule.addRoundedRect(track, track.height() / 2, track.height() / 2);
  // Tests the centre of the pixel, since pos names its top left corner.
  return capsule.contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void Switch::mousePressEvent(QMouseEvent* event) {
  m_dragging = false;
  // A press point exists only while a left press that began on the track is held; without one,
  // moves never become a drag.
  m_pressPoint.reset();
  if (event->button() == Qt::LeftButton && hitButton(event->position().toPoint())) {
    m_pressPoint = event->position().toPoint();
  }
  QAbstractButton::mousePressEvent(event);
}

void Switch::mouseMoveEvent(QMouseEvent* event) {
  if (!m_pressPoint) {
    QAbstractButton::mouseMoveEvent(event);
    return;
  }
  const QPointF moved = event->position() - QPointF(*m_pressPoint);
  // The distance counts both directions, so a mostly vertical pull starts a drag too. Once begun,
  // it stays a drag even if the pointer returns to the press point.
  if (!m_dragging && std::hypot(moved.x(), moved.y()) >= kDragThreshold) {
    m_dragging = true;
    // From here on the gesture is a drag: the release must not count as a click.
    setDown(false);
  }
  // Moves of a drag are kept from the base class, which would press the button again whenever the
  // pointer is over the track.
  if (!m_dragging) {
    QAbstractButton::mouseMoveEvent(event);
    return;
  }
  const double t = moved.x();
  // The knob can only leave the end where it rests: an on switch takes offsets from -kTravel to 0,
  // an off switch from 0 to kTravel.
  m_dragOffset = m_isOn ? std::max(std::min(t, 0.0), -kTravel) : std::min(std::max(t, 0.0), kTravel);
  update();
}

void Switch::mouseReleaseEvent(QMouseEvent* event) {
  if (m_dragging && m_pressPoint && event->button() == Qt::LeftButton) {
    const double t = event->position().x() - m_pressPoint->x();
    // The knob must pass the middle to change sides. If kTravel were 20, an on switch dragged by
    // -9 stays on and by -11 turns off; an off switch needs more than 10.
    const bool wanted = m_isOn ? t > -kTravel / 2 : t > kTravel / 2;
    m_dragging = false;
    m_pressPoint.reset();
    m_dragOffset = 0.0;
    update();
    setDown(false);
    // The base class clears its press without a click, since the button is not down.
    QAbstractButton::mouseReleaseEvent(event);
    // Runs after the drag state is cleared, so the slide starts without a leftover offset. A drag
    // that ends on its own side writes nothing.
    if (wanted != m_isOn) toggle();
    return;
  }
  m_pressPoint.reset();
  QAbstractButton::mouseReleaseEvent(event);
}

void Switch::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    // Disabling in the middle of a drag drops it: the knob returns to its resting place and the
    // later release cannot toggle.
    if (!isEnabled()) {
      m_dragging = false;
      m_pressPoint.reset();
      m_dragOffset = 0.0;
    }
    update();
  }
  QAbstractButton::changeEvent(event);
}

void Switch::paintEvent(QPaintEvent*) {
  using namespace Palette;
  const bool enabled = isEnabled();
  QPainter painter(this);
  paintFaded(painter, *this, enabled ? 1.0 : 0.5, [&](QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    if (m_options.label) {
      const QFont font = VornTypography::system13Medium.font();
      p.setFont(font);
      p.setPen(enabled ? textPrimary() : textTertiary());
      // Clamped at 0 because a widget narrower than the track and its gaps would give a negative
      // width.
      const QRectF labelRect(0, 0, std::max(0.0, width() - kTrackWidth - kSwitchLabelSpacing - kSwitchMinimumGap),
                             height());
      p.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                 QFontMetricsF(font).elidedText(*m_options.label, Qt::ElideRight, labelRect.width()));
    }
    const double k = m_knobPosition;
    // Blends each channel, alpha included, from the off colour at 0 to the on colour at 1, so the
    // colours change in step with the slide.
    const auto mixColor = [k](const QColor& off, const QColor& on) {
      return QColor::fromRgbF(
          float(off.redF() + (on.redF() - off.redF()) * k), float(off.greenF() + (on.greenF() - off.greenF()) * k),
          float(off.blueF() + (on.blueF() - off.blueF()) * k), float(off.alphaF() + (on.alphaF() - off.alphaF()) * k));
    };
    const QRectF track = trackRect();
    const double radius = track.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(track, radius, radius);
    p.fillPath(capsule, mixColor(withOpacity(elevated(), 0.85), withOpacity(m_options.activeTrack, 0.9)));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(mixColor(withOpacity(border(), 0.5), withOpacity(m_options.activeTrack, 0.4)), 0.75, Qt::SolidLine,
                  Qt::FlatCap, Qt::MiterJoin));
    // Inset by half the 0.75 pen, so the border stays within the track's edge.
    p.drawRoundedRect(track.adjusted(0.375, 0.375, -0.375, -0.375), radius - 0.375, radius - 0.375);

    const double margin = (kTrackHeight - kKnobSize) / 2;
    // At k = 0 the knob sits one margin from the left end and at k = 1 it is kTravel further
    // right. A drag adds its offset here without touching k, so the colours hold until the value
    // changes.
    const double x = track.left() + margin + kTravel * k + m_dragOffset;
    const QRectF knob(x, track.center().y() - kKnobSize / 2, kKnobSize, kKnobSize);
    SoftShadow::paint(p, knob, kKnobSize / 2, withOpacity(QColor(Qt::black), 0.3), 2.0, QPointF(0, 1));
    p.setPen(Qt::NoPen);
    p.setBrush(mixColor(textSecondary(), paper()));
    p.drawEllipse(knob);
    if (hasFocus()) {
      // The keyboard's focus ring, just outside the track.
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(withOpacity(accent(), 0.8), 1.5));
      p.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), radius + 1.5, radius + 1.5);
    }
  });
}

}  // namespace vorn::VornFoundation::Input
