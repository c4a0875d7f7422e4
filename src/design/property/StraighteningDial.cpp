/*
 * Draws a degree tape that slides under a fixed centre needle, and turns horizontal drags, double
 * clicks and accessibility actions into an angle. A drag runs from press through move to release:
 * m_press holds the anchor, dragChanged() opens the edit on the first real movement, updateDraft()
 * shows the angles on the way, and dragEnded() writes the final one. New angles pass through
 * quantised() before they reach m_draft, which stands between the widget and the caller's binding.
 * changed() then moves the label, repaints and notifies accessibility. Disabling or hiding the
 * dial goes through endDrag() instead, which closes the edit without a final commit.
 */
#include "design/property/StraighteningDial.h"

#include "design/controls/FadedPaint.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/property/PropertySupport.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLineF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vorn::VornFoundation::Property {
namespace {

using PropertySupport::FloatingTag;

constexpr double kMinorTickHeight = 7.0;
constexpr double kMajorTickHeight = 13.0;
// Degrees beyond which the tick bounds are not worth computing: far more than any screen can show.
constexpr double kDegreeLimit = 1e15;
// visibleDegrees() adds this to the first tick and both ends are inclusive, so the paint loop runs
// at most 100001 times.
constexpr double kMaximumTicks = 100000;

// NaN needs its own branch because std::clamp would pass it through. The limit of 1e15 also lies
// below 2^53, where a double still holds every whole number, so the paint loop's i += 1.0 keeps
// advancing.
double boundedDegree(double x) { return std::isnan(x) ? -kDegreeLimit : std::clamp(x, -kDegreeLimit, kDegreeLimit); }

}  // namespace

StraighteningDial::StraighteningDial(StraighteningDialOptions options, QWidget* parent) : QWidget(parent) {
  installAccessibilityFactory();
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TranslucentBackground);
  setProperty("accessibilityRole", int(QAccessible::Slider));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(int(kTrackHeight));
  setOptions(std::move(options));
}

// The tag is not left to outlive the dial. m_label is a QPointer and reads null once the tag is
// gone, which makes the delete a no-op.
StraighteningDial::~StraighteningDial() { delete m_label.data(); }

void StraighteningDial::setOptions(StraighteningDialOptions options) {
  m_options = std::move(options);
  // The binding comes from m_options because the parameter has already been moved from.
  m_draft.setBinding(m_options.value);
  setAccessibility(
      this, m_options.accessibilityIdentifier.value_or(QStringLiteral("vorn-foundation-straightening-dial")),
      QCoreApplication::translate("StraighteningDial", "Straighten"),
      QCoreApplication::translate("StraighteningDial", "Drag horizontally to straighten. Double-click to level."));
  changed();
}

void StraighteningDial::refresh() {
  m_draft.refresh();
  changed();
}

// Call this after the drag state and the draft have their new values: placeLabel() reads both to
// decide whether a label is due and what it says.
void StraighteningDial::changed() {
  placeLabel();
  update();
  Q_EMIT accessibilityChanged();
}

// An empty formatValue falls back to a signed whole number, so 3 reads "+3°" and 0 reads "+0°".
QString StraighteningDial::formatted(double angle) const {
  return m_options.formatValue ? m_options.formatValue(angle) : QString::asprintf("%+.0f°", angle);
}

QStringList StraighteningDial::accessibilityActionNames() const {
  return {QCoreApplication::translate("StraighteningDial", "Level")};
}

void StraighteningDial::performAccessibilityAction(const QString& name) {
  // The comparison is against the translated name, so callers must pass the string exactly as
  // accessibilityActionNames() returned it.
  if (accessibilityActionNames().contains(name)) level();
}

// Clamps first, then tests the zero zone, then snaps to the grid. With the default zeroSnap of
// 1.2, an input of -1.1 gives exactly 0.0 and never reaches the grid, while 1.3 does. The exact
// 0.0 matters because zeroDetent() compares with ==.
double StraighteningDial::quantised(double x) const {
  const double c = PropertySupport::clampToRange(x, m_options.lower, m_options.upper);
  if (std::abs(c) <= m_options.zeroSnap) return 0.0;
  return PropertySupport::snapToGrid(c, m_options.lower, m_options.upper, step());
}

// Fires on arrival at zero, not while resting there: the angles 2, 0, 0, 3 give one haptic.
// m_wasAtZero carries the state between calls, so it has to be updated on every call, including
// those that fire nothing.
void StraighteningDial::zeroDetent(double angle) {
  if (angle == 0.0 && !m_wasAtZero) HapticFeedback::perform(HapticFeedback::Pattern::alignment);
  m_wasAtZero = angle == 0.0;
}

void StraighteningDial::commit(double x) {
  const double a = quantised(x);
  zeroDetent(a);
  // The binding is written only when the angle really differs, so its setter does not run for a
  // drag that ends on the value it already has. The draft is cleared either way.
  if (PropertySupport::differs(a, m_options.value.get())) m_draft.commit(a);
  m_draft.clearDraft();
  changed();
}

// The live half of a drag. Pointer moves that leave the quantised angle where it is return early,
// with no repaint, no haptic and no write. Without commitsContinuously the angle stays a draft
// until dragEnded() commits it.
void StraighteningDial::updateDraft(double x) {
  const double a = quantised(x);
  if (!PropertySupport::differs(a, displayedAngle())) return;
  m_draft.setDraft(a);
  zeroDetent(a);
  if (m_options.commitsContinuously && PropertySupport::differs(a, m_options.value.get())) m_draft.commit(a);
  changed();
}

// The translation is the whole distance from the press, not the step since the last move. The
// first call opens the edit and records the starting angle; later calls just recompute from that
// start, so rounding does not build up over a long drag.
void StraighteningDial::dragChanged(double translation) {
  if (!isEnabled()) return;
  if (!m_draft.isDragging()) {
    PropertySupport::callEnvironment(this, Environment::valueEditingBegan);
    if (m_options.onEditingChanged) m_options.onEditingChanged(true);
    m_dragStart = displayedAngle();
    // Seeds the detent from the starting angle: a drag that begins at zero stays silent until it
    // has left zero and come back.
    m_wasAtZero = std::abs(displayedAngle()) < 1e-4;
    updateCursor(true);
    m_draft.beginDrag();
  }
  // Subtracting makes the tape follow the pointer. From 10 degrees at 6 points per degree, a drag
  // of 30 points to the right gives 10 - 30 / 6 = 5.
  updateDraft(m_dragStart.value_or(displayedAngle()) - translation / m_options.pointsPerDegree);
}

// The angle is computed before m_dragStart is reset, since the translation is relative to it.
// commit() runs while the drag is still open, so onEditingChanged(false) reaches the caller after
// the final value has been written.
void StraighteningDial::dragEnded(double translation) {
  if (!isEnabled()) {
    endDrag();
    return;
  }
  commit(m_dragStart.value_or(displayedAngle()) - translation / m_options.pointsPerDegree);
  m_draft.endDrag();
  m_dragStart.reset();
  if (m_options.onEditingChanged) m_options.onEditingChanged(false);
  updateCursor(m_hovered && isEnabled());
  // commit() already called changed(), but the drag was still open then; this second call lets
  // placeLabel() see that it is over and dismiss the tag.
  changed();
}

// Abandons a drag without committing the draft; angles that updateDraft() already wrote under
// commitsContinuously stay written. It also runs when nothing is being dragged, as on hiding, so
// the earlier state is read first and onEditingChanged(false) goes out only to close an edit that
// was open.
void StraighteningDial::endDrag() {
  const bool was = m_draft.isDragging();
  m_draft.endDrag();
  m_draft.clearDraft();
  m_dragStart.reset();
  if (was && m_options.onEditingChanged) m_options.onEditingChanged(false);
  changed();
}

// The default goes through commit() and so is clamped and snapped like a dragged angle. It also
// announces the edit to the environment, as the start of a drag does, but does not call
// onEditingChanged.
void StraighteningDial::level() {
  if (!isEnabled()) return;
  PropertySupport::callEnvironment(this, Environment::valueEditingBegan);
  commit(m_options.defaultValue);
  HapticFeedback::perform(HapticFeedback::Pattern::alignment);
}

void StraighteningDial::accessibilityIncrement() { commit(displayedAngle() + step()); }
void StraighteningDial::accessibilityDecrement() { commit(displayedAngle() - step()); }

void StraighteningDial::updateCursor(bool wanted) {
  if (wanted) {
    m_cursor.push(QCursor(Qt::SizeHorCursor));
  } else {
    m_cursor.pop();
  }
}

QWidget* StraighteningDial::valueLabel() const { return (m_label && m_label->isVisible()) ? m_label.data() : nullptr; }

void StraighteningDial::placeLabel() {
  // The downcast holds because m_label is assigned nowhere but at the end of this method, from a
  // FloatingTag.
  QPointer<FloatingTag> tag = static_cast<FloatingTag*>(m_label.data());
  if (!m_draft.isDragging()) {
    FloatingTag::dismiss(tag);
    return;
  }
  const QString text = formatted(displayedAngle());
  const QFont font = VornTypography::system9Semibold.font();
  const QFontMetricsF metrics(font);
  // Leaves 6 points on either side of the text and 1 above and below. Text 28 points wide gives a
  // box of 40, which starts at x = 100 on a dial 240 wide.
  const QSizeF size(std::ceil(metrics.horizontalAdvance(text)) + 12, std::ceil(metrics.height()) + 2);
  // Centred over the needle at the top edge, lifted 20 points.
  const QRectF box((width() - size.width()) / 2, -20, size.width(), size.height());
  // The painter callback captures the text and font by value because it can run after this method
  // has returned.
  FloatingTag::place(tag, this, box, [text, font](QPainter& painter, const QRectF& rect) {
    using namespace Palette;
    const double radius = rect.height() / 2;
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, surfaceHighlight());
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withOpacity(border(), 0.6), 0.5));
    painter.drawRoundedRect(rect.adjusted(0.25, 0.25, -0.25, -0.25), radius - 0.25, radius - 0.25);
    painter.setFont(font);
    painter.setPen(textPrimary());
    painter.drawText(rect, Qt::AlignCenter, text);
  });
  m_label = tag.data();
}

// Takes the degrees within half a width of the needle, plus one spare, and cuts them to the dial's
// range. At width 240, 6 points per degree and angle 10.4 the reach is 240 / 2 / 6 + 1 = 21, which
// gives -11 to 32. At angle 40 the upper bound stops it at 45.
std::pair<double, double> StraighteningDial::visibleDegrees(double w) const {
  const double ppd = m_options.pointsPerDegree;
  // Written as !(ppd > 0) so that NaN is refused along with zero and negative values. The pair {1,
  // 0} is the empty range and the paint loop then does not run.
  if (!(ppd > 0) || !std::isfinite(ppd) || !std::isfinite(w)) return {1.0, 0.0};
  const double v = boundedDegree(displayedAngle());
  const double reach = boundedDegree(w / 2 / m_options.pointsPerDegree + 1);
  const double first = std::max(std::floor(v - reach), std::ceil(boundedDegree(m_options.lower)));
  // A sensitivity of far less than a point per degree would otherwise ask for a tick per fraction of a pixel.
  const double last =
      std::min({std::floor(boundedDegree(m_options.upper)), std::ceil(v + reach), first + kMaximumTicks});
  return {first, last};
}

void StraighteningDial::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  m_press = event->position();
  m_gestureStarted = false;
}

// The second press of a double click arrives here rather than in mousePressEvent(), so the anchor
// is set again and a drag can follow. With no gesture started, the release that follows commits
// nothing over the levelled angle.
void StraighteningDial::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  m_press = event->position();
  m_gestureStarted = false;
  level();
}

void StraighteningDial::mouseMoveEvent(QMouseEvent* event) {
  if (!m_press) return;
  // Movement under one point still counts as a click. Once the gesture has started the test no
  // longer applies, so dragging back to the press point returns to the starting angle.
  if (!m_gestureStarted && QLineF(*m_press, event->position()).length() < 1.0) return;
  m_gestureStarted = true;
  dragChanged(event->position().x() - m_press->x());
}

void StraighteningDial::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_press || event->button() != Qt::LeftButton) return;
  const double translation = event->position().x() - m_press->x();
  m_press.reset();
  // A press and release without a gesture changes nothing. The flag is cleared before dragEnded()
  // runs the caller's callbacks.
  if (std::exchange(m_gestureStarted, false)) dragEnded(translation);
}

void StraighteningDial::enterEvent(QEnterEvent* event) {
  m_hovered = isEnabled();
  updateCursor(isEnabled());
  update();
  QWidget::enterEvent(event);
}

void StraighteningDial::leaveEvent(QEvent* event) {
  m_hovered = false;
  // The pointer may leave the dial in the middle of a drag, and the drag cursor has to survive
  // that; dragEnded() settles it afterwards.
  updateCursor(isEnabled() && m_draft.isDragging());
  update();
  QWidget::leaveEvent(event);
}

void StraighteningDial::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange && !isEnabled()) {
    updateCursor(false);
    // Forgetting the press keeps later moves of the same button from reopening the drag if the
    // dial is enabled again before the release.
    m_press.reset();
    m_gestureStarted = false;
    endDrag();
    m_hovered = false;
    update();
  }
  QWidget::changeEvent(event);
}

void StraighteningDial::hideEvent(QHideEvent* event) {
  updateCursor(false);
  m_press.reset();
  m_gestureStarted = false;
  endDrag();
  QWidget::hideEvent(event);
}

// The tag is placed relative to the dial, so it has to be placed again when the dial moves.
void StraighteningDial::moveEvent(QMoveEvent* event) {
  placeLabel();
  QWidget::moveEvent(event);
}

bool StraighteningDial::event(QEvent* event) {
  // The base class dispatches to the handlers above, which update m_hovered and the drag state, so
  // it must run before the look is derived from them.
  const bool handled = QWidget::event(event);
  if (!PropertySupport::changesInteraction(event->type())) return handled;
  // Hover and drag change only while events are handled; the looks start easing when the handling is done.
  m_activeLook.set(isEnabled() && (m_hovered || m_draft.isDragging()));
  return handled;
}

void StraighteningDial::paintEvent(QPaintEvent*) {
  using namespace Palette;
  const bool enabled = isEnabled();
  QPainter painter(this);
  paintFaded(painter, *this, enabled ? 1.0 : 0.52, [&](QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    const QRectF box(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, 5, 5);
    p.save();
    p.setClipPath(shape);
    p.fillRect(box, withOpacity(surface(), m_activeLook.mix(0.7, 0.9)));
    // Reset ahead of the size test so that a dial too small to draw reports zero ticks instead of
    // the last count.
    m_paintedTicks = 0;
    if (std::isfinite(w) && std::isfinite(h) && w > 1 && h > 1) {
      const double v = displayedAngle();
      const double ppd = m_options.pointsPerDegree;
      const double cx = w / 2;
      const auto [first, last] = visibleDegrees(w);
      for (double i = first; i <= last; i += 1.0) {
        // With the dial at 5 degrees, 240 wide and 6 points per degree, the tick for 10 lands at
        // 120 + 6 * 5 = 150.
        const double x = cx + ppd * (i - v);
        // The negated test also skips a NaN position. One point of slack keeps ticks whose stroke
        // is partly inside the edge.
        if (!(x >= -1 && x <= w + 1)) continue;
        double length = kMinorTickHeight;
        QPen pen;
        pen.setCapStyle(Qt::RoundCap);
        if (i == 0) {
          length = kMajorTickHeight + 3;
          pen.setWidthF(1.5);
          pen.setColor(withOpacity(tintBlue(), enabled ? 0.95 : 0.5));
        } else {
          // fmod keeps the sign of i, but -0.0 == 0 holds, so -10 is a major tick just as 10 is.
          const bool major = std::fmod(i, 5.0) == 0;
          length = major ? kMajorTickHeight : kMinorTickHeight;
          pen.setWidthF(1);
          pen.setColor(withOpacity(textSecondary(), major ? m_activeLook.mix(0.5, 0.62) : m_activeLook.mix(0.3, 0.4)));
        }
        p.setPen(pen);
        p.drawLine(QPointF(x, h / 2 - length / 2), QPointF(x, h / 2 + length / 2));
        ++m_paintedTicks;
      }
      const QColor needle = withOpacity(accent(), enabled ? 1.0 : 0.5);
      p.setPen(QPen(needle, 1.5, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(cx, 5), QPointF(cx, h - 5));
      QPainterPath triangle;
      triangle.moveTo(cx - 3.5, 1);
      triangle.lineTo(cx + 3.5, 1);
      triangle.lineTo(cx, 5.5);
      triangle.closeSubpath();
      p.fillPath(triangle, needle);
    }
    // Multiplies the opacity already on the painter rather than replacing it, so the edge fades
    // keep any dimming applied to the whole dial.
    p.setOpacity(p.opacity() * 0.9);
    QLinearGradient left(0, 0, 14, 0);
    left.setColorAt(0, surface());
    left.setColorAt(1, withOpacity(surface(), 0));
    p.fillRect(QRectF(0, 0, 14, h), left);
    QLinearGradient right(w - 14, 0, w, 0);
    right.setColorAt(0, withOpacity(surface(), 0));
    right.setColorAt(1, surface());
    p.fillRect(QRectF(w - 14, 0, 14, h), right);
    // Drops the clip and the reduced opacity before the border is drawn.
    p.restore();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withOpacity(border(), m_activeLook.mix(0.4, 0.6)), 0.75));
    // The inset is half of the 0.75 pen, which keeps the whole stroke inside the widget; the
    // radius shrinks by the same amount, 5 - 0.375.
    p.drawRoundedRect(box.adjusted(0.375, 0.375, -0.375, -0.375), 4.625, 4.625);
  });
}

}  // namespace vorn::VornFoundation::Property
