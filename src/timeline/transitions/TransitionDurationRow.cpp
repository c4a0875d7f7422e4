/*
 * Draws and drives a slider whose value lives behind a binding. Pointer positions are mapped to a
 * clamped and snapped value, which stays a draft during a drag and is committed on release. Keys
 * and accessibility calls skip the draft and go through commitValue, starting from the bound
 * value. Painting uses the shown value, so the handle and the text follow a drag before anything
 * is written.
 */
#include "timeline/transitions/TransitionDurationRow.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/KeyboardFocus.h"
#include "design/property/PropertySupport.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "platform/MainThread.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vorn {
namespace {

constexpr double kCaptionWidth = 62;
constexpr double kSpacing = 12;
constexpr double kValueBoxWidth = 58;
constexpr double kTrackHeight = 30;
// Equals the handle's radius of 9, so the whole handle stays inside the track at both ends.
// valueAt and paintEvent must use the same inset, or the handle would drift from the pointer.
constexpr double kHandleInset = 9;

const VornTypography::Role kCaptionRole{VornTypography::Family::system,     12,    VornTypography::Weight::medium,
                                        VornTypography::TextStyle::callout, false, false};
const VornTypography::Role kMaximumRole{
    VornTypography::Family::systemMonospaced, 11,    VornTypography::Weight::semibold,
    VornTypography::TextStyle::caption,       false, true};
const VornTypography::Role kValueRole{VornTypography::Family::systemMonospaced, 12,    VornTypography::Weight::semibold,
                                      VornTypography::TextStyle::callout,       false, true};

QColor durationRowColor(const QColor& base, double alpha) {
  QColor color = base;
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

// Steps count from the lower bound, not from zero: with bounds 0.1 and 2.0 and step 0.1, 0.74 is
// 6.4 steps up, rounds to 6 and gives 0.7.
double snapped(double value, double lower, double upper, double step) {
  double v = std::min(std::max(value, lower), upper);
  if (step > 0) {
    v = lower + step * std::round((v - lower) / step);
    // Rounding can pass the upper bound when the range is no whole number of steps: from 0.1 with
    // step 0.4, a value of 2.0 rounds to 2.1 and is brought back to 2.0.
    v = std::min(std::max(v, lower), upper);
  }
  return v;
}

}  // namespace

// The draft binds to m_options.value, which is already filled because m_options is declared before
// m_draft. Keep that order in the class.
TransitionDurationRow::TransitionDurationRow(TransitionDurationRowOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_draft(m_options.value) {
  VornFoundation::installAccessibilityFactory();
  // Before anything makes its accessible element: a screen reader hears a slider.
  setProperty("accessibilityRole", int(QAccessible::Slider));
  m_hoverLook = std::make_unique<VornFoundation::PropertySupport::EasedState>(this, false);
  m_dragLook = std::make_unique<VornFoundation::PropertySupport::EasedState>(this, false);
  setObjectName(QStringLiteral("transition-editor-duration"));
  setAccessibleName(QStringLiteral("Duration"));
  setToolTip(QStringLiteral(
      "How long the two clips blend into each other at this cut. Drag the handle or use the arrow keys to adjust."));
  // The arrows move it once it has the focus, which a click gives as Tab does.
  setFocusPolicy(Qt::StrongFocus);
  setProperty(VornFoundation::kDrawsOwnFocusRingProperty, true);
  // Delivers moves with no button held, which the hover look depends on.
  setMouseTracking(true);
  setMinimumHeight(40);
}

// Defined here because the header only forward-declares EasedState, and unique_ptr needs the
// complete type to delete it.
TransitionDurationRow::~TransitionDurationRow() = default;

void TransitionDurationRow::setOptions(TransitionDurationRowOptions options) {
  m_options = std::move(options);
  if (m_draft.isDragging()) {
    // Keep the running drag; only the binding it will write to changes.
    const auto draft = m_draft.draft();
    m_draft = VornFoundation::DraftValue<double>(m_options.value);
    m_draft.beginDrag();
    if (draft) m_draft.setDraft(*draft);
  } else {
    m_draft.setBinding(m_options.value);
  }
  update();
}

void TransitionDurationRow::refresh() {
  if (m_draft.refresh()) update();
}

double TransitionDurationRow::normalizedValue() const {
  // The floor avoids a division by zero when both bounds are equal; the handle then rests at the
  // left end.
  const double span = std::max(m_options.upper - m_options.lower, 0.0001);
  return std::clamp((shownValue() - m_options.lower) / span, 0.0, 1.0);
}

// The track takes what the caption and value box leave: a row 280 wide and 40 high gives a track
// from x 74 to 210, with y at 5. A row too narrow for both gets a width of zero, not a negative
// one.
QRectF TransitionDurationRow::trackRect() const {
  const double left = kCaptionWidth + kSpacing;
  const double right = width() - kValueBoxWidth - kSpacing;
  return {left, (height() - kTrackHeight) / 2, std::max(right - left, 0.0), kTrackHeight};
}

// One decimal is shown, so an unsnapped 0.68 reads 0.7s.
QString TransitionDurationRow::valueText() const { return QString::asprintf("%.1fs", shownValue()); }

QString TransitionDurationRow::accessibilityValue() const { return QString::asprintf("%.1f seconds", shownValue()); }

double TransitionDurationRow::valueAt(double x, double width, double lower, double upper, double step) {
  // On a track 218 wide, 200 are usable: x 59 gives 0.25, which between 0.1 and 2.0 is 0.575 and
  // snaps to 0.6 with step 0.1.
  double t = (x - kHandleInset) / std::max(width - 2 * kHandleInset, 1.0);
  // Written as a negation so that NaN, which fails every comparison, also becomes 0.
  if (!(t >= 0)) t = 0;
  t = std::min(t, 1.0);
  return snapped(lower + (upper - lower) * t, lower, upper, step);
}

double TransitionDurationRow::valueAtPointer(double x) const {
  const QRectF track = trackRect();
  return valueAt(x - track.left(), track.width(), m_options.lower, m_options.upper, m_options.step);
}

void TransitionDurationRow::accessibilityIncrement() { adjust(1); }
void TransitionDurationRow::accessibilityDecrement() { adjust(-1); }

void TransitionDurationRow::adjust(double direction) {
  // Starts from the bound value, not a draft; commitValue keeps a step beyond either end at the
  // bound.
  commitValue(m_options.value.get() + direction * m_options.step);
}

void TransitionDurationRow::commitValue(double value) {
  assertMainThread();
  // NaN and infinities are dropped before they can reach the snapping or the binding.
  if (!std::isfinite(value)) return;
  m_draft.commit(snapped(value, m_options.lower, m_options.upper, m_options.step));
  update();
}

void TransitionDurationRow::setAccessibilityNumericValue(double value) {
  if (isEnabled()) commitValue(value);
}

double TransitionDurationRow::accessibilityStep() const { return VornFoundation::SliderKeys::keyStep(keyRange()); }

VornFoundation::SliderKeys::Range TransitionDurationRow::keyRange() const {
  return {m_options.lower, m_options.upper, m_options.step};
}

QSize TransitionDurationRow::sizeHint() const { return {280, 40}; }
QSize TransitionDurationRow::minimumSizeHint() const {
  // The 90 is the narrowest track: 62 + 90 + 58 + 24 makes a minimum width of 234.
  return {static_cast<int>(kCaptionWidth + 90 + kValueBoxWidth + 2 * kSpacing), 40};
}

void TransitionDurationRow::setHovered(bool hovered) {
  if (m_hovered == hovered) return;
  m_hovered = hovered;
  m_hoverLook->set(hovered);
}

// A press anywhere on the row starts a drag and moves the shown value to the pointer at once; left
// of the track that is the lower bound. The binding is not written yet.
void TransitionDurationRow::mousePressEvent(QMouseEvent* event) {
  assertMainThread();
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  m_draft.beginDrag();
  m_dragLook->set(true);
  m_draft.setDraft(valueAtPointer(event->position().x()));
  update();
}

void TransitionDurationRow::mouseMoveEvent(QMouseEvent* event) {
  assertMainThread();
  // Hover covers the track only, not the caption or value box, and is updated during a drag too.
  setHovered(trackRect().contains(event->position()));
  if (!m_draft.isDragging()) return;
  m_draft.setDraft(valueAtPointer(event->position().x()));
  update();
}

void TransitionDurationRow::mouseReleaseEvent(QMouseEvent* event) {
  assertMainThread();
  if (event->button() != Qt::LeftButton || !m_draft.isDragging()) return QWidget::mouseReleaseEvent(event);
  // A press and release without a move still commits the value under the pointer. The drag is
  // closed before the commit, so code reached by that write no longer sees one running.
  const double value = valueAtPointer(event->position().x());
  m_draft.clearDraft();
  m_draft.endDrag();
  m_dragLook->set(false);
  m_draft.commit(value);
  update();
}

void TransitionDurationRow::keyPressEvent(QKeyEvent* event) {
  // Keys are left to the base class while the row is disabled or being dragged, so they can't
  // write a second edit in the middle of a drag.
  const std::optional<double> target =
      isEnabled() && !m_draft.isDragging()
          ? VornFoundation::SliderKeys::target(*event, m_options.value.get(), keyRange())
          : std::nullopt;
  if (!target) {
    QWidget::keyPressEvent(event);
    return;
  }
  commitValue(*target);
  event->accept();
}

bool TransitionDurationRow::event(QEvent* event) {
  // Its keys win over the window's shortcuts for them (the arrows step the playhead) while it has the focus.
  // Only a shortcut check reads the value (never a tear-down's events).
  if (event->type() == QEvent::ShortcutOverride &&
      VornFoundation::SliderKeys::claimShortcut(event, m_options.value.get(), keyRange(), isEnabled())) {
    return true;
  }
  return QWidget::event(event);
}

void TransitionDurationRow::focusInEvent(QFocusEvent* event) {
  update();
  QWidget::focusInEvent(event);
}

void TransitionDurationRow::focusOutEvent(QFocusEvent* event) {
  update();
  QWidget::focusOutEvent(event);
}

void TransitionDurationRow::leaveEvent(QEvent* event) {
  setHovered(false);
  QWidget::leaveEvent(event);
}

void TransitionDurationRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double h = height();

  painter.setFont(kCaptionRole.font());
  painter.setPen(Palette::textSecondary());
  painter.drawText(QRectF(0, 0, kCaptionWidth, h), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Duration"));

  const QRectF track = trackRect();
  // The same inset and minimum as in valueAt, which makes the drawing its inverse and keeps the
  // handle centered under the pointer, apart from snapping.
  const double usable = std::max(track.width() - 2 * kHandleInset, 1.0);
  const double n = normalizedValue();
  const double cy = track.center().y();
  const bool dragging = m_draft.isDragging();
  auto capsule = [&](double x, double width, const QColor& color) {
    QPainterPath path;
    path.addRoundedRect(QRectF(x, cy - 2, width, 4), 2, 2);
    painter.fillPath(path, color);
  };
  const double hover = m_hoverLook->level();
  const double drag = m_dragLook->level();
  capsule(track.left() + kHandleInset, usable, durationRowColor(Palette::surfaceHighlight(), 0.78 + 0.18 * hover));
  // The filled part is never narrower than 4, its own height, so its rounded ends keep their shape
  // at the lower bound.
  capsule(track.left() + kHandleInset, std::max(n * usable, 4.0),
          durationRowColor(Palette::warmGrey(), 0.82 + 0.18 * std::max(hover, drag)));
  const QPointF handle(track.left() + kHandleInset + n * usable, cy);
  painter.setBrush(Palette::surfaceRaised());
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(handle, 9, 9);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(durationRowColor(Palette::textPrimary(), m_dragLook->mix(0.72, 0.94)), 1.25));
  // The pen is 1.25 wide and centered on its path, so drawing the ring half of that further in
  // puts its outer edge exactly on the radius of 9.
  painter.drawEllipse(handle, 9 - 0.625, 9 - 0.625);
  painter.setPen(Qt::NoPen);
  painter.setBrush(dragging ? Palette::accent() : Palette::warmGrey());
  painter.drawEllipse(handle, 3.5, 3.5);
  // The keyboard's focus ring, around the track.
  if (hasFocus()) VornFoundation::paintFocusRing(painter, track, track.height() / 2);

  // The maximum label sits above the value box in a column at the trailing edge.
  const QFont maximumFont = kMaximumRole.font();
  const QFontMetricsF maximumMetrics(maximumFont);
  // Label height, a gap of 4 and a box of 28 are centered as one block, so the box itself sits
  // below the row's middle.
  const double columnHeight = maximumMetrics.height() + 4 + 28;
  const double top = (h - columnHeight) / 2;
  const double right = width();
  painter.setFont(maximumFont);
  painter.setPen(Palette::textTertiary());
  // The label has 120 to the left of the trailing edge, so it may be wider than the box of 58
  // beneath it.
  painter.drawText(QRectF(right - 120, top, 120, maximumMetrics.height()), Qt::AlignRight | Qt::AlignVCenter,
                   m_options.maximumLabel);
  const QRectF box(right - kValueBoxWidth, top + maximumMetrics.height() + 4, kValueBoxWidth, 28);
  QPainterPath boxPath;
  boxPath.addRoundedRect(box, 5, 5);
  painter.fillPath(boxPath, durationRowColor(Palette::background(), 0.72));
  QPainterPath border;
  // Inset by half the 0.75 pen, with the radius reduced from 5 to 4.625 to match, so the border
  // stays inside the filled box.
  border.addRoundedRect(box.adjusted(0.375, 0.375, -0.375, -0.375), 4.625, 4.625);
  painter.strokePath(border, QPen(durationRowColor(Palette::border(), 0.62), 0.75));
  painter.setFont(kValueRole.font());
  painter.setPen(Palette::textPrimary());
  painter.drawText(box, Qt::AlignCenter, valueText());
}

}  // namespace vorn
