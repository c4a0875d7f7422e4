/*
 * Turns mouse travel into an angle and paints it as a ring with an arc, a knob and a readout. The
 * handlers pass the total travel since the press to dragChanged and dragEnded; proposed makes a
 * value of it, snapped puts it on the grid, and the draft or the binding takes it. The start value
 * is taken once per drag and must last until the final commit. Hiding or disabling the dial
 * abandons a drag without a further write. Painting uses the shown value and the eased hover and
 * drag levels, which event updates after the handlers have run.
 */
#include "design/property/AngleDial.h"

#include "design/controls/FadedPaint.h"
#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/VornIcon.h"
#include "design/property/PropertySupport.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorn::VornFoundation::Property {
namespace {

using PropertySupport::FloatingTag;

constexpr VornTypography::Role kDialCentreRole{
    VornTypography::Family::systemMonospaced, 12,    VornTypography::Weight::semibold,
    VornTypography::TextStyle::caption,       false, true};
constexpr double kDialLabelSpacing = 4.0;

QString dialTooltipFirst() { return QCoreApplication::translate("AngleDial", "Drag up or down to rotate"); }
QString dialTooltipSecond() {
  return QCoreApplication::translate("AngleDial", "Shift: 15° steps · Double-click: Reset");
}

// Measures both lines in the fonts paintDialTooltip draws them with. The 16 is 8 of padding left
// and right, the 12 is 6 above and below, and the 2 is the gap between the lines. The painter
// repeats these offsets, so a change here needs one there.
QSizeF dialTooltipSize() {
  const QFontMetricsF first(VornTypography::system10Medium.font());
  const QFontMetricsF second(VornTypography::system9Medium.font());
  const double width =
      std::max(first.horizontalAdvance(dialTooltipFirst()), second.horizontalAdvance(dialTooltipSecond()));
  return QSizeF(std::ceil(width) + 16, std::ceil(first.height() + 2 + second.height()) + 12);
}

void paintDialTooltip(QPainter& painter, const QRectF& box) {
  using namespace Palette;
  SoftShadow::paint(painter, box, 5, withOpacity(backgroundDeep(), 0.72), 4, QPointF(0, 2));
  QPainterPath path;
  path.addRoundedRect(box, 5, 5);
  painter.fillPath(path, elevated());
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(withOpacity(border(), 0.72), 0.75));
  // Insetting by 0.375, half the pen's 0.75, keeps the outline's outer edge on the box; the radius
  // shrinks by the same amount, from 5 to 4.625.
  painter.drawRoundedRect(box.adjusted(0.375, 0.375, -0.375, -0.375), 4.625, 4.625);
  const QFont firstFont = VornTypography::system10Medium.font();
  const QFontMetricsF first(firstFont);
  painter.setFont(firstFont);
  painter.setPen(textPrimary());
  painter.drawText(QPointF(box.left() + 8, box.top() + 6 + first.ascent()), dialTooltipFirst());
  const QFont secondFont = VornTypography::system9Medium.font();
  painter.setFont(secondFont);
  painter.setPen(textSecondary());
  painter.drawText(QPointF(box.left() + 8, box.top() + 6 + first.height() + 2 + QFontMetricsF(secondFont).ascent()),
                   dialTooltipSecond());
}

}  // namespace

AngleDial::AngleDial(AngleDialOptions options, QWidget* parent) : QWidget(parent) {
  installAccessibilityFactory();
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TranslucentBackground);
  setProperty("accessibilityRole", int(QAccessible::Dial));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setOptions(std::move(options));
}

AngleDial::~AngleDial() { delete m_tooltip.data(); }

void AngleDial::setOptions(AngleDialOptions options) {
  m_options = std::move(options);
  m_draft.setBinding(m_options.value);
  setAccessibility(this,
                   accessibilityIdentifier(m_options.accessibilityIdentifier,
                                           QStringLiteral("vorn-foundation-angle-dial-"), m_options.label),
                   m_options.label,
                   QCoreApplication::translate("AngleDial",
                                               "Drag vertically to adjust rotation. Hold Shift for 15-degree steps. "
                                               "Double-click to reset."));
  updateGeometry();
  changed();
}

void AngleDial::refresh() {
  m_draft.refresh();
  changed();
}

void AngleDial::changed() {
  update();
  Q_EMIT accessibilityChanged();
}

QString AngleDial::accessibilityValue() const {
  return m_options.formatValue ? m_options.formatValue(displayedValue()) : QString::number(displayedValue());
}

QStringList AngleDial::accessibilityActionNames() const {
  return {QCoreApplication::translate("AngleDial", "Reset rotation")};
}

// Names are compared in translated form, so a caller passes back a string it got from
// accessibilityActionNames; an unknown name does nothing.
void AngleDial::performAccessibilityAction(const QString& name) {
  if (accessibilityActionNames().contains(name)) reset();
}

double AngleDial::snapped(double x, bool shift) const {
  return PropertySupport::snapToGrid(x, m_options.lower, m_options.upper, shift ? 15.0 : step());
}

// Writes through the binding only when the snapped value differs from the bound one, so the end of
// a continuous drag does not write the last value again. The draft is dropped in either case.
void AngleDial::commit(double x, bool shift) {
  const double value = snapped(x, shift);
  if (PropertySupport::differs(value, m_options.value.get())) m_draft.commit(value);
  m_draft.clearDraft();
  changed();
}

// Moving up makes translationY negative and raises the value. With a range of -180 to 180 and a
// start of 0, 30 points up give 0 - 360 * (-30 / 120) = 90. The result may leave the range;
// snapped brings it back.
double AngleDial::proposed(double translationY) const {
  const double start = m_dragStart.value_or(displayedValue());
  return start - (m_options.upper - m_options.lower) * (translationY / kDragSpan);
}

// translationY is the whole travel since the press, not the step since the last move, so merged
// mouse events lose nothing.
void AngleDial::dragChanged(double translationY) {
  if (!isEnabled()) return;
  if (!m_draft.isDragging()) {
    PropertySupport::callEnvironment(this, Environment::valueEditingBegan);
    if (m_options.onEditingChanged) m_options.onEditingChanged(true);
    m_dragStart = displayedValue();
    m_draft.beginDrag();
    updateCursorAndTooltip();
  }
  const bool shift = QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
  const double value = snapped(proposed(translationY), shift);
  // Several moves often land on one grid step: over a range of 360, Shift's 15 degrees take 5
  // points of travel. Those moves neither write nor repaint.
  if (!PropertySupport::differs(value, displayedValue())) return;
  m_draft.setDraft(value);
  if (m_options.commitsContinuously && PropertySupport::differs(value, m_options.value.get())) m_draft.commit(value);
  changed();
}

void AngleDial::dragEnded(double translationY) {
  if (!isEnabled()) {
    endDrag();
    return;
  }
  // Must run before m_dragStart is reset: proposed would otherwise start from the value already
  // shown and count the travel twice. From 0, 30 points up show 90; a lost start would make it
  // 180.
  commit(proposed(translationY), QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier));
  m_draft.endDrag();
  m_dragStart.reset();
  if (m_options.onEditingChanged) m_options.onEditingChanged(false);
  updateCursorAndTooltip();
  changed();
}

// Abandons a drag without writing; values committed during it stay. onEditingChanged(false) goes
// out only if a drag was running, so hiding an idle dial reports nothing.
void AngleDial::endDrag() {
  const bool was = m_draft.isDragging();
  m_draft.endDrag();
  m_draft.clearDraft();
  m_dragStart.reset();
  if (was && m_options.onEditingChanged) m_options.onEditingChanged(false);
  changed();
}

void AngleDial::reset() {
  if (!isEnabled()) return;
  PropertySupport::callEnvironment(this, Environment::valueEditingBegan);
  commit(m_options.defaultValue, false);
  HapticFeedback::perform(HapticFeedback::Pattern::alignment);
}

void AngleDial::accessibilityIncrement() { commit(displayedValue() + step(), false); }
void AngleDial::accessibilityDecrement() { commit(displayedValue() - step(), false); }

QWidget* AngleDial::tooltip() const { return (m_tooltip && m_tooltip->isVisible()) ? m_tooltip.data() : nullptr; }

void AngleDial::updateCursorAndTooltip() {
  const bool wanted = isEnabled() && (m_hovered || m_draft.isDragging());
  // m_tooltip holds nothing but what this method stored, a FloatingTag or null, which makes the
  // static cast valid. The tag's pointer is stored back after place or dismiss has run.
  QPointer<FloatingTag> tag = static_cast<FloatingTag*>(m_tooltip.data());
  if (wanted) {
    m_cursor.push(QCursor(Qt::SizeVerCursor));
    // Aligned to the top trailing corner of the dial's stack, moved left by the dial and 8, down by 8.
    const QSizeF size = dialTooltipSize();
    // The box is in the dial's own coordinates and may start left of 0: at a width of 92 its right
    // edge lies at 92 - 72 = 20, so a wider text reaches outside the dial.
    const QRectF box(width() - size.width() - (kDialSize + 8), 8, size.width(), size.height());
    FloatingTag::place(tag, this, box, &paintDialTooltip);
  } else {
    m_cursor.pop();
    FloatingTag::dismiss(tag);
  }
  m_tooltip = tag.data();
  update();
}

void AngleDial::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  m_press = event->position();
  m_gestureStarted = false;
}

void AngleDial::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  // The second press may still become a drag; the reset happens now, as the double click is recognised.
  m_press = event->position();
  m_gestureStarted = false;
  reset();
}

void AngleDial::mouseMoveEvent(QMouseEvent* event) {
  if (!m_press) return;
  // A press that moves less than 1 point is a click and changes nothing. Once the threshold is
  // passed the drag stays started, even if the pointer comes back to the press point.
  if (!m_gestureStarted && QLineF(*m_press, event->position()).length() < 1.0) return;
  m_gestureStarted = true;
  dragChanged(event->position().y() - m_press->y());
}

void AngleDial::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_press || event->button() != Qt::LeftButton) return;
  const double translation = event->position().y() - m_press->y();
  m_press.reset();
  // The flag is cleared before dragEnded runs the caller's callbacks. A click that never became a
  // drag commits nothing.
  if (std::exchange(m_gestureStarted, false)) dragEnded(translation);
}

void AngleDial::enterEvent(QEnterEvent* event) {
  m_hovered = isEnabled();
  updateCursorAndTooltip();
  QWidget::enterEvent(event);
}

void AngleDial::leaveEvent(QEvent* event) {
  m_hovered = false;
  updateCursorAndTooltip();
  QWidget::leaveEvent(event);
}

void AngleDial::changeEvent(QEvent* event) {
  // Qt sends a disabled widget no mouse input, so the release that would end the drag may not
  // come; it is ended here.
  if (event->type() == QEvent::EnabledChange && !isEnabled()) {
    m_hovered = false;
    m_gestureStarted = false;
    m_press.reset();
    endDrag();
    updateCursorAndTooltip();
  }
  QWidget::changeEvent(event);
}

void AngleDial::hideEvent(QHideEvent* event) {
  m_hovered = false;
  m_press.reset();
  m_gestureStarted = false;
  endDrag();
  updateCursorAndTooltip();
  QWidget::hideEvent(event);
}

// The tooltip's box is relative to the dial, so it is placed anew when the dial moves in its
// parent.
void AngleDial::moveEvent(QMoveEvent* event) {
  if (tooltip()) updateCursorAndTooltip();
  QWidget::moveEvent(event);
}

QSize AngleDial::sizeHint() const {
  const double labelHeight = QFontMetricsF(VornTypography::system10Medium.font()).height();
  // Room for the chevron hint at the right of the dial.
  return QSize(int(kDialSize + 2 * (6 + 8)), int(std::ceil(kDialSize + kDialLabelSpacing + labelHeight)));
}

bool AngleDial::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (!PropertySupport::changesInteraction(event->type())) return handled;
  // Hover and drag change only while events are handled; the looks start easing when the handling is done.
  m_hoverLook.set(m_hovered);
  m_dragLook.set(m_draft.isDragging());
  return handled;
}

void AngleDial::paintEvent(QPaintEvent*) {
  using namespace Palette;
  const bool enabled = isEnabled();
  // The stronger of the two levels, so the look does not drop when a hover passes into a drag.
  const double emphasis = std::max(m_hoverLook.level(), m_dragLook.level());
  QPainter painter(this);
  paintFaded(painter, *this, enabled ? 1.0 : 0.52, [&](QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF face((width() - kDialSize) / 2, 0, kDialSize, kDialSize);
    if (emphasis > 0) {
      p.setPen(Qt::NoPen);
      p.setBrush(withOpacity(info(), 0.04 * emphasis));
      p.drawEllipse(face);
    }
    const double r = kDialSize * 0.5 - 9;
    const QPointF c = face.center();
    const double v = displayedValue();
    // Value 0 must point up, and screen y grows downwards: 0 gives -90 degrees, the top; 90 gives
    // 0 degrees, the right side.
    const double theta = (v - 90) * std::numbers::pi / 180;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withOpacity(border(), 0.42 + 0.22 * emphasis), 4));
    p.drawEllipse(c, r, r);
    p.setPen(QPen(withOpacity(info(), enabled ? 0.96 : 0.46), 2, Qt::SolidLine, Qt::SquareCap));
    p.drawLine(QPointF(c.x(), c.y() - r + 3), QPointF(c.x(), c.y() - r - 5));
    if (std::abs(v) > 0.01) {
      p.setPen(QPen(withOpacity(info(), m_dragLook.mix(0.84, 0.98)), 4, Qt::SolidLine, Qt::RoundCap));
      // Qt's arcs run counter-clockwise for positive spans; a positive value turns clockwise on screen.
      p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 90 * 16, int(std::round(-v * 16)));
    }
    const double knob = m_dragLook.mix(m_hoverLook.mix(3.3, 3.7), 4);
    p.setPen(Qt::NoPen);
    p.setBrush(enabled ? textPrimary() : textTertiary());
    p.drawEllipse(QPointF(c.x() + r * std::cos(theta), c.y() + r * std::sin(theta)), knob, knob);

    const QFont zeroFont = VornTypography::system7Semibold.font();
    p.setFont(zeroFont);
    p.setPen(textTertiary());
    p.drawText(QRectF(c.x() - 12, c.y() - 29 - 6, 24, 12), Qt::AlignCenter, QStringLiteral("0°"));
    QFont centreFont = kDialCentreRole.font();
    const QString text = accessibilityValue();
    const double textWidth = QFontMetricsF(centreFont).horizontalAdvance(text);
    // Long texts shrink to fit 48 points, to 0.78 of the size at the least: a width of 60 gives
    // 0.8, while a width of 80 would give 0.6 and is held at 0.78.
    if (textWidth > 48) centreFont.setPointSizeF(centreFont.pointSizeF() * std::max(0.78, 48 / textWidth));
    p.setFont(centreFont);
    p.setPen(enabled ? textPrimary() : textTertiary());
    p.drawText(QRectF(c.x() - 24, c.y() - 10, 48, 20), Qt::AlignCenter, text);
    // The chevron hint fades with the hover and drag eases.
    if (enabled && emphasis > 0) {
      p.save();
      p.setOpacity(p.opacity() * emphasis);
      const double hintX = c.x() + kDialSize / 2 + 6;
      VornIcon(QStringLiteral("chevron.up"), 7, textTertiary()).paint(p, QPointF(hintX, c.y() - 11));
      p.fillRect(QRectF(hintX - 0.5, c.y() - 4.5, 1, 9), textTertiary());
      VornIcon(QStringLiteral("chevron.down"), 7, textTertiary()).paint(p, QPointF(hintX, c.y() + 11));
      p.restore();
    }
    p.setFont(VornTypography::system10Medium.font());
    p.setPen(textTertiary());
    p.drawText(QRectF(0, kDialSize + kDialLabelSpacing, width(), height() - kDialSize - kDialLabelSpacing),
               Qt::AlignHCenter | Qt::AlignTop, m_options.label);
  });
}

}  // namespace vorn::VornFoundation::Property
