/*
 * Maps a pointer position on a two-dimensional pad to two bound values and back to a knob
 * position. Mouse events lead to dragStep() and dragEnd(); the drafts hold the position during a
 * drag, and commitValues() writes the bindings and drops the drafts. m_seenX and m_seenY remember
 * the last bound values read, so that refresh() can tell a change from outside from the pad's own
 * writes. Disabling or hiding the pad ends a drag through cancel(). The hover and drag looks are
 * updated in event(), after the handlers have run.
 */
#include "design/property/PositionPad.h"

#include "design/controls/FadedPaint.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/ShapeRasterCache.h"
#include "design/property/PropertySupport.h"
#include "design/tokens/Palette.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vorn::VornFoundation::Property {

PositionPad::PositionPad(PositionPadOptions options, QWidget* parent) : QWidget(parent) {
  installAccessibilityFactory();
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TranslucentBackground);
  setProperty("accessibilityRole", int(QAccessible::Graphic));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);
  setOptions(std::move(options));
}

void PositionPad::setOptions(PositionPadOptions options) {
  m_options = std::move(options);
  m_draftX.reset();
  m_draftY.reset();
  // Taking the current values as seen keeps the next refresh() from treating them as a change from
  // outside.
  m_seenX = m_options.x.get();
  m_seenY = m_options.y.get();
  setAccessibility(this, m_options.accessibilityIdentifier.value_or(QStringLiteral("vorn-foundation-position-pad")),
                   QCoreApplication::translate("PositionPad", "Position"),
                   QCoreApplication::translate("PositionPad", "Drag to position. Double-click to center."));
  changed();
}

void PositionPad::refresh() {
  const double x = m_options.x.get();
  const double y = m_options.y.get();
  // Unequal on either axis counts as a change, and so does a NaN, which never equals itself.
  const bool outside = !(x == m_seenX && y == m_seenY);
  m_seenX = x;
  m_seenY = y;
  // During a drag the drafts stay, so the knob remains under the pointer even if the bound values
  // change meanwhile.
  if (outside && !m_dragging) {
    m_draftX.reset();
    m_draftY.reset();
  }
  changed();
}

void PositionPad::changed() {
  update();
  Q_EMIT accessibilityChanged();
}

QStringList PositionPad::accessibilityActionNames() const {
  return {QCoreApplication::translate("PositionPad", "Center position")};
}

void PositionPad::performAccessibilityAction(const QString& name) {
  // The name is compared in its translated form, so it has to be one that
  // accessibilityActionNames() returns in the current language.
  if (accessibilityActionNames().contains(name)) reset();
}

// The sign is always written: 0.5 and −0.25 read "X +0.50, Y -0.25".
QString PositionPad::accessibilityValue() const { return QString::asprintf("X %+.2f, Y %+.2f", shownX(), shownY()); }

double PositionPad::fraction(double value) const {
  const double span = m_options.upper - m_options.lower;
  // An empty, reversed or NaN range has no usable scale, so the knob sits in the middle and the
  // division by zero is avoided.
  if (!(span > 0)) return 0.5;
  const double f = (value - m_options.lower) / span;
  // The NaN test has to come first, since std::clamp would pass a NaN on to the knob's
  // coordinates.
  return std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0);
}

QPointF PositionPad::knobCentre() const {
  // Widget y grows downwards, hence 1 − fraction. On a pad of 200 × 100 with range 0 to 1, the
  // values 0.25 and 0.75 put the knob at (50, 25).
  return QPointF(width() * fraction(shownX()), height() * (1 - fraction(shownY())));
}

QPointF PositionPad::valuesAt(QPointF point) const {
  const double w = width();
  const double h = height();
  const double span = m_options.upper - m_options.lower;
  // The inverse of knobCentre(): on that same pad the point (50, 25) gives 0.25 and 0.75. Points
  // beyond an edge count as on it, so a drag may leave the pad; an axis without extent yields its
  // default instead of dividing by zero.
  const double x = w > 0 ? m_options.lower + std::clamp(point.x() / w, 0.0, 1.0) * span : m_options.defaultX;
  const double y = h > 0 ? m_options.lower + std::clamp((h - point.y()) / h, 0.0, 1.0) * span : m_options.defaultY;
  return QPointF(x, y);
}

void PositionPad::dragStep(QPointF point) {
  if (!isEnabled()) return;
  // Only the first step of a drag announces it, and does so before any value is written.
  // isDragging() is still false inside these two calls.
  if (!m_dragging) {
    PropertySupport::callEnvironment(this, Environment::valueEditingBegan);
    if (m_options.onEditingChanged) m_options.onEditingChanged(true);
  }
  m_dragging = true;
  const QPointF values = valuesAt(point);
  m_draftX = values.x();
  m_draftY = values.y();
  // Without continuous commits only the drafts move, and the bindings keep their old values until
  // dragEnd().
  if (m_options.commitsContinuously) {
    if (PropertySupport::differs(values.x(), m_options.x.get())) m_options.x.set(values.x());
    if (PropertySupport::differs(values.y(), m_options.y.get())) m_options.y.set(values.y());
    // Read back from the bindings, not taken from the drafts, because an axis that barely moved
    // was not written and still holds its former value.
    m_seenX = m_options.x.get();
    m_seenY = m_options.y.get();
  }
  changed();
}

void PositionPad::commitValues(double x, double y) {
  if (PropertySupport::differs(x, m_options.x.get())) m_options.x.set(x);
  if (PropertySupport::differs(y, m_options.y.get())) m_options.y.set(y);
  m_seenX = m_options.x.get();
  m_seenY = m_options.y.get();
  // Dropped only after the writes, so shownX() and shownY() pass from the draft to the new bound
  // value without falling back to the old one.
  m_draftX.reset();
  m_draftY.reset();
  changed();
}

void PositionPad::dragEnd(QPointF point) {
  if (!isEnabled()) {
    cancel();
    return;
  }
  const QPointF values = valuesAt(point);
  commitValues(values.x(), values.y());
  // Cleared after the commit but before the callback, which therefore finds the final values bound
  // and isDragging() false.
  m_dragging = false;
  if (m_options.onEditingChanged) m_options.onEditingChanged(false);
  update();
}

void PositionPad::cancel() {
  // Remembered because hideEvent() also comes here without a drag, and the end of editing may be
  // reported only if its beginning was. Values already written by continuous commits are not taken
  // back.
  const bool was = m_dragging;
  m_dragging = false;
  m_draftX.reset();
  m_draftY.reset();
  if (was && m_options.onEditingChanged) m_options.onEditingChanged(false);
  changed();
}

void PositionPad::reset() {
  if (!isEnabled()) return;
  // Announced before the write, as in dragStep(); onEditingChanged is not called, since no drag
  // takes place.
  PropertySupport::callEnvironment(this, Environment::valueEditingBegan);
  commitValues(m_options.defaultX, m_options.defaultY);
  HapticFeedback::perform(HapticFeedback::Pattern::alignment);
}

void PositionPad::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    // Left to the parent widget, like other buttons in the double-click handler.
    event->ignore();
    return;
  }
  m_pressed = true;
  dragStep(event->position());
}

void PositionPad::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double click drags like any press; the reset follows its release.
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  m_pressed = true;
  m_resetOnRelease = true;
  dragStep(event->position());
}

void PositionPad::mouseMoveEvent(QMouseEvent* event) {
  if (m_pressed) dragStep(event->position());
}

void PositionPad::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_pressed || event->button() != Qt::LeftButton) return;
  m_pressed = false;
  // A drag cancelled by disabling is over; its release changes nothing more.
  if (m_dragging || !isEnabled()) dragEnd(event->position());
  // The flag is cleared as it is read, so one double click resets once. dragEnd() has already
  // committed the pointer's position; the defaults then replace it.
  if (std::exchange(m_resetOnRelease, false)) reset();
}

void PositionPad::enterEvent(QEnterEvent* event) {
  m_hovered = isEnabled();
  update();
  QWidget::enterEvent(event);
}

void PositionPad::leaveEvent(QEvent* event) {
  m_hovered = false;
  update();
  QWidget::leaveEvent(event);
}

void PositionPad::changeEvent(QEvent* event) {
  // Qt sends this event after the state has changed, so isEnabled() already gives the new state.
  if (event->type() == QEvent::EnabledChange && !isEnabled()) {
    m_hovered = false;
    m_resetOnRelease = false;
    cancel();
  }
  QWidget::changeEvent(event);
}

void PositionPad::hideEvent(QHideEvent* event) {
  // A hidden pad may not get the release, so the press is forgotten here; otherwise later moves
  // would go on dragging.
  m_pressed = false;
  m_resetOnRelease = false;
  cancel();
  QWidget::hideEvent(event);
}

bool PositionPad::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (!PropertySupport::changesInteraction(event->type())) return handled;
  // Hover and drag change only while events are handled; the looks start easing when the handling is done.
  m_hoverLook.set(m_hovered);
  m_dragLook.set(m_dragging);
  return handled;
}

void PositionPad::paintEvent(QPaintEvent*) {
  using namespace Palette;
  QPainter painter(this);
  paintFaded(painter, *this, isEnabled() ? 1.0 : 0.52, [&](QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pad(rect());
    const double w = pad.width();
    const double h = pad.height();
    // The pad's face, grid, cross and outline stay put while the knob moves: each is a stored shape.
    static ShapeRasterCache shapes(24);
    const double hover = m_hoverLook.level();
    const double drag = m_dragLook.level();
    // The larger of the two levels keeps the face lit when the pointer leaves the pad during a
    // drag.
    const QColor face = PropertySupport::mixColors(panel(), controlFill(), std::max(hover, drag));
    shapes.paint(p, pad, ShapeRasterCache::Key{0} << pad << face, [&](QPainter& q) {
      QPainterPath shape;
      shape.addRoundedRect(pad, 5, 5);
      q.fillPath(shape, face);
    });
    const QPen grid(withOpacity(border(), 0.22), 0.5);
    for (double e : {0.25, 0.5, 0.75}) {
      shapes.paintLine(p, QLineF(w * e, 0, w * e, h), grid);
      shapes.paintLine(p, QLineF(0, h * e, w, h * e), grid);
    }
    const QColor cross = withOpacity(accent(), 0.34);
    for (const QRectF& bar : {QRectF(w / 2 - 0.5, 0, 1, h), QRectF(0, h / 2 - 0.5, w, 1)}) {
      shapes.paint(p, bar, ShapeRasterCache::Key{2} << bar << cross, [&](QPainter& q) { q.fillRect(bar, cross); });
    }
    const double line = m_hoverLook.mix(0.75, 1.0);
    const QColor outline = PropertySupport::mixColors(withOpacity(border(), 0.52), withOpacity(info(), 0.68), drag);
    // The leading number in each key tells shapes apart that share a rectangle, such as face and
    // outline. The line width is part of this key because it eases between 0.75 and 1.
    shapes.paint(p, pad, ShapeRasterCache::Key{3, line} << pad << outline, [&](QPainter& q) {
      q.setBrush(Qt::NoBrush);
      q.setPen(QPen(outline, line));
      // Moving in by half the line width keeps the stroke within the pad: at width 1 the inset is
      // 0.5 and the radius 4.5.
      const QRectF inner = pad.adjusted(line / 2, line / 2, -line / 2, -line / 2);
      q.drawRoundedRect(inner, 5 - line / 2, 5 - line / 2);
    });
    const QPointF centre = knobCentre();
    const double diameter = m_dragLook.mix(9, 11);
    const double glow = m_dragLook.mix(5, 7);
    const QRectF knob(centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter);
    SoftShadow::paint(p, knob, diameter / 2, withOpacity(accent(), m_dragLook.mix(0.3, 0.48)), glow, QPointF());
    // The knob's fill and ring as two shapes, in the order one ellipse with a pen and a brush draws them.
    const QColor knobFill = accent();
    const QColor ring = backgroundDeep();
    shapes.paint(p, knob, ShapeRasterCache::Key{4} << knob << knobFill, [&](QPainter& q) {
      q.setBrush(knobFill);
      q.drawEllipse(knob);
    });
    // The ring's pen reaches 0.5 beyond the knob, so the stored area is 1 larger on every side;
    // the ellipse itself keeps the knob's size.
    shapes.paint(p, knob.adjusted(-1, -1, 1, 1), ShapeRasterCache::Key{5} << knob << ring, [&](QPainter& q) {
      q.setPen(QPen(ring, 1));
      q.drawEllipse(knob);
    });
  });
}

}  // namespace vorn::VornFoundation::Property
