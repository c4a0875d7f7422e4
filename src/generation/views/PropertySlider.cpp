/*
 * Draws and operates a slider whose value belongs to the caller. A press, a drag or a key is
 * turned into a value on the step grid and handed to onChange; nothing here stores it, so the knob
 * and the label move once the caller passes the new value back through setOptions. Painting and
 * hit testing share trackRect, which depends on the width of the value label. Key handling starts
 * from the stored value, and pointer handling from the position alone.
 */
#include "generation/views/PropertySlider.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/property/PropertySupport.h"
#include "design/property/SliderKeys.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "platform/CLocaleNumber.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vorn {
namespace {

constexpr double kGrooveHeight = 4.0;
constexpr double kKnobSize = 16.0;
constexpr double kTickMinimumGap = 6.0;
constexpr double kLabelSpacing = 3.0;

const VornTypography::Role kSliderValueRole{VornTypography::Family::system,     12,    VornTypography::Weight::regular,
                                            VornTypography::TextStyle::callout, false, true};
const VornTypography::Role& sliderUnitRole() { return VornTypography::system10; }

}  // namespace

PropertySlider::PropertySlider(PropertySliderOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
  VornFoundation::installAccessibilityFactory();
  setProperty("accessibilityRole", int(QAccessible::Slider));
  // Focus by both Tab and click, which the key handling and the focus ring depend on.
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(int(kTrackHeight));
  apply();
}

// Key presses end here too. A disabled slider, a value that is not finite or a missing callback
// stops the change; otherwise the snapped value is reported and m_options.value stays as it is
// until setOptions.
void PropertySlider::setAccessibilityNumericValue(double value) {
  if (!isEnabled() || !std::isfinite(value) || !m_options.onChange) return;
  m_options.onChange(
      VornFoundation::PropertySupport::snapToGrid(value, m_options.min, m_options.max, m_options.step));
}

VornFoundation::SliderKeys::Range PropertySlider::keyRange() const {
  return {m_options.min, m_options.max, m_options.step};
}

std::optional<double> PropertySlider::keyTarget(const QKeyEvent& event) const {
  return VornFoundation::SliderKeys::target(event, m_options.value, keyRange());
}

bool PropertySlider::event(QEvent* event) {
  // Its keys win over the window's shortcuts for them while it has the focus.
  if (VornFoundation::SliderKeys::claimShortcut(event, m_options.value, keyRange(), isEnabled())) return true;
  return QWidget::event(event);
}

void PropertySlider::keyPressEvent(QKeyEvent* event) {
  // Keys are ignored during a drag, so that the two do not report competing values. Without a
  // target the event goes to the base class, which lets a parent widget handle it.
  const std::optional<double> target = isEnabled() && !m_dragging ? keyTarget(*event) : std::nullopt;
  if (!target) {
    QWidget::keyPressEvent(event);
    return;
  }
  setAccessibilityNumericValue(*target);
  event->accept();
}

void PropertySlider::focusInEvent(QFocusEvent* event) {
  // The focus ring is part of paintEvent, so gaining or losing the focus needs a repaint.
  update();
  QWidget::focusInEvent(event);
}

void PropertySlider::focusOutEvent(QFocusEvent* event) {
  update();
  QWidget::focusOutEvent(event);
}

void PropertySlider::setOptions(PropertySliderOptions options) {
  m_options = std::move(options);
  apply();
}

// Runs at construction and after each setOptions, and brings all that depends on the options up to
// date.
void PropertySlider::apply() {
  VornFoundation::setAccessibility(this, QStringLiteral("generation-property-slider-") + m_options.slug,
                                   QStringLiteral("Value"), formatFixed(m_options.value, 6));
  // The size hints include the label, whose width changes with the value and the unit.
  updateGeometry();
  update();
  VornFoundation::announceAccessibleValue(this, m_options.value);
}

std::optional<double> PropertySlider::stepCount() const {
  // Rounding absorbs floating-point error in the division, so a range of 0 to 1 with step 0.1
  // counts 10 steps. A zero step gives an infinity or NaN, which the next test turns into no
  // count.
  const double count = std::round((m_options.max - m_options.min) / m_options.step);
  if (!std::isfinite(count)) return std::nullopt;
  return count;
}

int PropertySlider::tickCount(double width) const {
  const std::optional<double> steps = stepCount();
  // Ticks closer than 6 points are left out altogether: 10 steps over 200 points are 20 apart and
  // give 11 ticks, while 50 steps are 4 apart and give none. The test also bounds the step count
  // by the width before it is cast to int.
  if (!steps || *steps < 1 || width / *steps < kTickMinimumGap) return 0;
  return int(*steps) + 1;
}

double PropertySlider::fillWidth(double width) const {
  // Written as a negation so that a NaN bound is caught along with an empty or reversed range,
  // before the division below.
  if (!(m_options.min < m_options.max)) return 0;
  // A value of 5 in 0 to 10 fills 100 of 200 points. The result is not clamped, so a value below
  // min gives a negative width that paintEvent has to handle.
  return width * (m_options.value - m_options.min) / (m_options.max - m_options.min);
}

std::optional<double> PropertySlider::valueAt(double x, double width) const {
  if (width <= 0) return std::nullopt;
  // A pointer beyond either end counts as that end, so a drag may leave the track.
  const double t = std::clamp(x / width, 0.0, 1.0);
  // At x = 50 of 200 with a range of 0 to 10, t is 0.25 and the picked value 2.5, before snapping.
  const double picked = m_options.min + (m_options.max - m_options.min) * t;
  return VornFoundation::PropertySupport::snapToGrid(picked, m_options.min, m_options.max, m_options.step);
}

QString PropertySlider::valueText() const {
  const double value = m_options.value;
  // Only a value with a fraction takes the general form; a whole one is written without decimals.
  if (value != std::round(value)) return formatGeneral(value);
  return wholeNumberText(value);
}

double PropertySlider::labelWidth() const {
  double width = QFontMetricsF(kSliderValueRole.font()).horizontalAdvance(valueText());
  if (m_options.unit)
    width += kLabelSpacing + QFontMetricsF(sliderUnitRole().font()).horizontalAdvance(*m_options.unit);
  // The minimum keeps the track from changing width while short values change, for instance from 9
  // to 10, as long as both fit within it.
  return std::max(std::ceil(width), kLabelMinimumWidth);
}

QRectF PropertySlider::trackRect() const {
  // The track takes what the label and the gap leave, down to 0 in a narrow widget; valueAt then
  // returns nothing.
  return QRectF(0, 0, std::max(width() - kSpacing - labelWidth(), 0.0), kTrackHeight);
}

QSize PropertySlider::sizeHint() const { return QSize(int(200 + kSpacing + labelWidth()), int(kTrackHeight)); }
QSize PropertySlider::minimumSizeHint() const {
  return QSize(int(kTrackHeight + kSpacing + labelWidth()), int(kTrackHeight));
}

void PropertySlider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF track = trackRect();
  const double w = track.width();
  const double centreY = track.center().y();
  painter.setPen(Qt::NoPen);
  painter.setBrush(Palette::surfaceHighlight());
  painter.drawRoundedRect(QRectF(0, centreY - kGrooveHeight / 2, w, kGrooveHeight), kGrooveHeight / 2,
                          kGrooveHeight / 2);
  // More than one tick is required because the spacing below divides by ticks - 1.
  if (const int ticks = tickCount(w); ticks > 1) {
    painter.setBrush(Palette::withOpacity(Palette::textTertiary(), 0.55));
    for (int i = 0; i < ticks; ++i) {
      // Each tick is 1 wide, so the positions span w - 1 and the last one ends at the track's
      // edge: with w = 201 and 11 ticks they stand at 0, 20 and so on to 200.
      const double x = (w - 1) * i / (ticks - 1);
      painter.drawRect(QRectF(x, centreY - 3, 1, 6));
    }
  }
  const double fill = fillWidth(w);
  // A negative or non-finite fill is drawn as empty.
  const double drawnFill = std::isfinite(fill) ? std::max(fill, 0.0) : 0.0;
  painter.setBrush(Palette::textTertiary());
  painter.drawRoundedRect(QRectF(0, centreY - kGrooveHeight / 2, drawnFill, kGrooveHeight), kGrooveHeight / 2,
                          kGrooveHeight / 2);
  // The knob sits in a 34-point square at the leading edge, shifted right as the fill grows past its first 8 points.
  const double shift = std::isfinite(fill) ? std::max(fill - kKnobSize / 2, 0.0) : 0.0;
  painter.setBrush(Palette::textPrimary());
  painter.drawEllipse(QPointF(kTrackHeight / 2 + shift, centreY), kKnobSize / 2, kKnobSize / 2);
  if (hasFocus()) {
    // The keyboard's focus ring, around the track.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Palette::withOpacity(Palette::accent(), 0.8), 1.5));
    // Moving in by 0.75, half the pen width, keeps the ring inside the track; the radius shrinks
    // by the same amount.
    painter.drawRoundedRect(track.adjusted(0.75, 0.75, -0.75, -0.75), track.height() / 2 - 0.75,
                            track.height() / 2 - 0.75);
    painter.setPen(Qt::NoPen);
  }

  const QFont valueFont = kSliderValueRole.font();
  const QFont unitFont = sliderUnitRole().font();
  const QString text = valueText();
  const double textWidth = QFontMetricsF(valueFont).horizontalAdvance(text);
  const double unitWidth = m_options.unit ? QFontMetricsF(unitFont).horizontalAdvance(*m_options.unit) : 0.0;
  const double pairWidth = textWidth + (m_options.unit ? kLabelSpacing + unitWidth : 0.0);
  // The number and unit are measured as a pair and set against the right edge, so spare room from
  // the minimum label width falls on their left.
  double x = width() - pairWidth;
  painter.setFont(valueFont);
  painter.setPen(Palette::textPrimary());
  // The rectangle is 1 wider than the measured text, since drawText clips to it and an exact fit
  // could cut the last glyph.
  painter.drawText(QRectF(x, 0, textWidth + 1, kTrackHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
  if (m_options.unit) {
    x += textWidth + kLabelSpacing;
    painter.setFont(unitFont);
    painter.setPen(Palette::textTertiary());
    painter.drawText(QRectF(x, 0, unitWidth + 1, kTrackHeight), Qt::AlignLeft | Qt::AlignVCenter, *m_options.unit);
  }
}

void PropertySlider::dragTo(double x) {
  // The track is measured again on each move, because a value set during the drag can change the
  // label and with it the track's width.
  const std::optional<double> value = valueAt(x, trackRect().width());
  if (value && m_options.onChange) m_options.onChange(*value);
}

void PropertySlider::mousePressEvent(QMouseEvent* event) {
  // A press on the label or with another button is ignored, so it passes to the parent and starts
  // no drag.
  if (event->button() != Qt::LeftButton || !trackRect().contains(event->position())) {
    event->ignore();
    return;
  }
  m_dragging = true;
  // The press itself picks a value, so a click without any movement is enough to set one.
  dragTo(event->position().x());
}

void PropertySlider::mouseMoveEvent(QMouseEvent* event) {
  // The button state is checked as well as the flag, so a move without the left button held
  // changes nothing even if no release was received.
  if (!m_dragging || !(event->buttons() & Qt::LeftButton)) return;
  dragTo(event->position().x());
}

// The drag's end reports nothing of its own: the last move did.
void PropertySlider::mouseReleaseEvent(QMouseEvent*) { m_dragging = false; }

}  // namespace vorn
