/*
 * Draws a captioned vertical rail with a thumb and a readout, and turns pointer drags,
 * double-clicks, keys and assistive-technology steps into snapped values written through a
 * binding. Keys, resets and accessibility actions go straight to commit(), while a drag runs
 * press, move and release, passing through updateDraft() for each move and through commit() once
 * at the end. The draft holder m_draft carries the value during a drag, and shownValue() is what
 * painting, stepping and announcements read. Paths that touch the value finish in changed(), which
 * repaints and tells accessibility. Hover and drag looks are eased separately, started from
 * event() after the handler has run.
 */
#include "design/property/CompactVerticalFader.h"

#include "design/controls/FadedPaint.h"
#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/property/PropertySupport.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vorn::VornFoundation::Property {
namespace {

constexpr VornTypography::Role kFaderReadoutRole{
    VornTypography::Family::systemMonospaced, 11,    VornTypography::Weight::semibold,
    VornTypography::TextStyle::caption,       false, true};
// Width of the area that accepts a press. It is much wider than the drawn track, which is 4
// across, so the rail is easy to grab.
constexpr double kFaderRailWidth = 34.0;
constexpr double kFaderSpacing = 8.0;
constexpr double kFaderPaddingY = 8.0;

// Row heights are rounded up to whole units and shared by railRect(), sizeHint() and painting, so
// the three agree on where each row starts.
double faderCaptionHeight() { return std::ceil(QFontMetricsF(VornTypography::system9Medium.font()).height()); }
double faderReadoutHeight() { return std::ceil(QFontMetricsF(kFaderReadoutRole.font()).height()); }

}  // namespace

// Ends in setOptions() so the first options take the same path as later ones: binding, identifier,
// size and announcement.
CompactVerticalFader::CompactVerticalFader(CompactVerticalFaderOptions options, QWidget* parent) : QWidget(parent) {
  installAccessibilityFactory();
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_TranslucentBackground);
  setProperty("accessibilityRole", int(QAccessible::Slider));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setOptions(std::move(options));
}

// The new binding is handed to the draft before changed() runs, so the announced value comes from
// the new source. updateGeometry() is needed because the column width and rail height feed
// sizeHint().
void CompactVerticalFader::setOptions(CompactVerticalFaderOptions options) {
  m_options = std::move(options);
  m_draft.setBinding(m_options.value);
  setAccessibility(this, QStringLiteral("vorn-compact-vertical-fader-") + accessibilitySlug(m_options.label),
                   m_options.accessibilityLabel.value_or(m_options.label));
  updateGeometry();
  changed();
}

void CompactVerticalFader::refresh() {
  m_draft.refresh();
  changed();
}

// Common tail of the value paths. It also runs when the value stayed the same, for instance when
// commit() gets a target equal to the bound value or a drag is cancelled.
void CompactVerticalFader::changed() {
  update();
  Q_EMIT accessibilityChanged();
  announceAccessibleValue(this, shownValue());
}

QString CompactVerticalFader::accessibilityValue() const {
  return m_options.formatValue ? m_options.formatValue(shownValue()) : QString::number(shownValue());
}

double CompactVerticalFader::snapped(double x) const {
  return PropertySupport::snapToGrid(x, m_options.lower, m_options.upper, m_options.step);
}

// Takes the default first, then the neutral value, then the middle of the range: bounds of -60 and
// 12 with neither set give -24. commit() snaps the result afterwards.
double CompactVerticalFader::resetValue() const {
  if (m_options.defaultValue) return *m_options.defaultValue;
  if (m_options.neutralValue) return *m_options.neutralValue;
  return m_options.lower + (m_options.upper - m_options.lower) * 0.5;
}

// Number of the grid step nearest to a value, counted from the lower bound: with a lower bound of
// -60 and a step of 0.5, -12 gives 48 / 0.5 = 96. The floor of 0.000001 keeps a zero, negative or
// NaN step out of the division.
std::int64_t CompactVerticalFader::gridIndex(double value) const {
  const double grid = m_options.step > 0.000001 ? m_options.step : 0.000001;
  return PropertySupport::roundedIndex((value - m_options.lower) / grid);
}

// Writes the snapped value only if it differs from the bound one, so repeating a value does not
// write again. The draft is dropped and the haptic played either way, so a key press at the end of
// the range still gives feedback.
void CompactVerticalFader::commit(double x, std::optional<HapticFeedback::Pattern> pattern) {
  const double s = snapped(x);
  if (PropertySupport::differs(s, m_options.value.get())) m_draft.commit(s);
  m_draft.clearDraft();
  if (pattern) HapticFeedback::perform(*pattern);
  changed();
}

// One step of a drag. Movement that snaps to the value already shown returns early, without a
// haptic, a write or a repaint. The haptic plays once per grid index, and the binding is written
// here only with commitsContinuously; otherwise the write waits for the release.
void CompactVerticalFader::updateDraft(double x) {
  const double s = snapped(x);
  if (!PropertySupport::differs(s, shownValue())) return;
  m_draft.setDraft(s);
  const std::int64_t index = gridIndex(s);
  if (!m_lastHapticIndex || *m_lastHapticIndex != index) {
    m_lastHapticIndex = index;
    HapticFeedback::perform(HapticFeedback::Pattern::alignment);
  }
  if (m_options.commitsContinuously && PropertySupport::differs(s, m_options.value.get())) m_draft.commit(s);
  changed();
}

void CompactVerticalFader::reset() {
  if (!isEnabled()) return;
  commit(resetValue(), HapticFeedback::Pattern::alignment);
}

SliderKeys::Range CompactVerticalFader::keyRange() const { return {m_options.lower, m_options.upper, m_options.step}; }

double CompactVerticalFader::keyStep() const { return SliderKeys::keyStep(keyRange()); }

double CompactVerticalFader::pageStep() const { return SliderKeys::pageStep(keyRange()); }

void CompactVerticalFader::accessibilityIncrement() {
  if (isEnabled()) commit(shownValue() + keyStep(), HapticFeedback::Pattern::levelChange);
}

void CompactVerticalFader::accessibilityDecrement() {
  if (isEnabled()) commit(shownValue() - keyStep(), HapticFeedback::Pattern::levelChange);
}

// Rejects NaN and infinities before they reach the snapping. The value is set without a haptic,
// unlike the increment and decrement steps.
void CompactVerticalFader::setAccessibilityNumericValue(double value) {
  if (isEnabled() && std::isfinite(value)) commit(value, std::nullopt);
}

std::optional<double> CompactVerticalFader::keyTarget(const QKeyEvent& event) const {
  return SliderKeys::target(event, shownValue(), keyRange());
}

void CompactVerticalFader::keyPressEvent(QKeyEvent* event) {
  // Keys are not taken while disabled or during a drag, so they cannot compete with the pointer
  // for the value. An unused key goes to QWidget, which lets it travel on to the parent.
  const std::optional<double> target = isEnabled() && !m_draft.isDragging() ? keyTarget(*event) : std::nullopt;
  if (!target) {
    QWidget::keyPressEvent(event);
    return;
  }
  commit(*target, HapticFeedback::Pattern::levelChange);
  event->accept();
}

void CompactVerticalFader::focusInEvent(QFocusEvent* event) {
  update();
  QWidget::focusInEvent(event);
}

void CompactVerticalFader::focusOutEvent(QFocusEvent* event) {
  update();
  QWidget::focusOutEvent(event);
}

// The rail is centred in the width and starts below the padding, caption and gap. A height under 1
// counts as 1, which keeps valueAtRailY() from dividing by zero.
QRectF CompactVerticalFader::railRect() const {
  const double top = kFaderPaddingY + faderCaptionHeight() + kFaderSpacing;
  return QRectF((width() - kFaderRailWidth) / 2, top, kFaderRailWidth, std::max(m_options.railHeight, 1.0));
}

// Maps a distance from the rail's top to a value, with the upper bound at the top. For a rail of
// 100 and bounds of -60 and 12, y = 25 gives -60 + 72 * 0.75 = -6. Positions beyond the rail are
// held at its ends, and NaN counts as the bottom, hence the lower bound.
double CompactVerticalFader::valueAtRailY(double y) const {
  const double h = std::max(m_options.railHeight, 1.0);
  const double clamped = std::isnan(y) ? h : std::clamp(y, 0.0, h);
  return m_options.lower + (m_options.upper - m_options.lower) * (1 - clamped / h);
}

// Unless the style is neutral, the colour depends on the shown value with strict limits: 0 itself
// is still warning, and -12 itself is already info.
QColor CompactVerticalFader::fillColor() const {
  if (m_options.fillStyle == CompactVerticalFaderOptions::FillStyle::neutral) return Palette::info();
  const double v = shownValue();
  if (v > 0) return Palette::danger();
  if (v > -12) return Palette::warning();
  return Palette::info();
}

void CompactVerticalFader::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  // A press only records its position; the value stays put until the pointer moves. Outside the
  // rail nothing is recorded, so later moves are ignored.
  if (railRect().contains(event->position())) m_press = event->position();
  m_gestureStarted = false;
}

void CompactVerticalFader::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  // Qt delivers this event in place of the second press, so the press is recorded here too and a
  // drag can follow the reset. The reset itself works anywhere in the column, not just on the
  // rail.
  if (railRect().contains(event->position())) m_press = event->position();
  m_gestureStarted = false;
  reset();
}

void CompactVerticalFader::mouseMoveEvent(QMouseEvent* event) {
  if (!m_press) return;
  // Movement under 1 unit from the press does not count as a drag, so a plain click leaves the
  // value alone. Once passed, the threshold is not tested again for this gesture.
  if (!m_gestureStarted && QLineF(*m_press, event->position()).length() < 1.0) return;
  m_gestureStarted = true;
  if (!isEnabled()) return;
  if (!m_draft.isDragging()) {
    PropertySupport::callEnvironment(this, Environment::valueEditingBegan);
    // Starting from the current index avoids a haptic for merely settling onto the grid: with a
    // lower bound of 0 and a step of 1, a drag that first snaps 0.3 to 0 stays at index 0 and is
    // silent.
    m_lastHapticIndex = m_options.step > 0 ? gridIndex(shownValue()) : 0;
    m_draft.beginDrag();
  }
  // The value follows the pointer's absolute height on the rail, not its distance from the press,
  // so the thumb comes to the pointer when the drag starts.
  updateDraft(valueAtRailY(event->position().y() - railRect().top()));
}

void CompactVerticalFader::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_press || event->button() != Qt::LeftButton) return;
  m_press.reset();
  // Reads and clears the flag in one go. A press that never became a drag ends here without a
  // write.
  if (!std::exchange(m_gestureStarted, false)) return;
  if (isEnabled() && m_draft.isDragging()) {
    // The final position is committed even when continuous commits are off, which makes this the
    // only write of such a drag.
    commit(valueAtRailY(event->position().y() - railRect().top()), std::nullopt);
  } else {
    m_draft.clearDraft();
  }
  m_draft.endDrag();
  m_lastHapticIndex.reset();
  changed();
}

// Ends a drag without calling commit(), so the last draft is not written. The recorded press is
// left to the caller.
void CompactVerticalFader::cancel() {
  m_draft.clearDraft();
  m_draft.endDrag();
  m_lastHapticIndex.reset();
  changed();
}

void CompactVerticalFader::enterEvent(QEnterEvent* event) {
  m_hovered = isEnabled();
  update();
  QWidget::enterEvent(event);
}

void CompactVerticalFader::leaveEvent(QEvent* event) {
  m_hovered = false;
  update();
  QWidget::leaveEvent(event);
}

void CompactVerticalFader::changeEvent(QEvent* event) {
  // Disabling the control in mid-drag abandons the draft instead of committing it.
  if (event->type() == QEvent::EnabledChange && !isEnabled()) {
    m_hovered = false;
    cancel();
  }
  QWidget::changeEvent(event);
}

void CompactVerticalFader::hideEvent(QHideEvent* event) {
  // The press is forgotten along with the drag, so a move arriving after the widget is shown again
  // cannot start a drag without a new press.
  m_press.reset();
  m_gestureStarted = false;
  cancel();
  QWidget::hideEvent(event);
}

QSize CompactVerticalFader::sizeHint() const {
  // Must add up the same rows that railRect() and the painting lay out. With a rail of 100, a
  // caption of 11 and a readout of 14 the height is 16 + 11 + 8 + 100 + 8 + 14 = 157.
  const double height = 2 * kFaderPaddingY + faderCaptionHeight() + kFaderSpacing +
                        std::max(m_options.railHeight, 1.0) + kFaderSpacing + faderReadoutHeight();
  return QSize(int(std::ceil(m_options.columnWidth)), int(std::ceil(height)));
}

bool CompactVerticalFader::event(QEvent* event) {
  // The keys it moves with win over the window's shortcuts for them while it has the focus.
  // Only a shortcut check reads the value (never a tear-down's events).
  if (event->type() == QEvent::ShortcutOverride &&
      SliderKeys::claimShortcut(event, shownValue(), keyRange(), isEnabled())) {
    return true;
  }
  const bool handled = QWidget::event(event);
  if (!PropertySupport::changesInteraction(event->type())) return handled;
  // Hover and drag change only while events are handled; the looks start easing when the handling is done.
  m_hoverLook.set(m_hovered);
  m_dragLook.set(m_draft.isDragging());
  return handled;
}

void CompactVerticalFader::paintEvent(QPaintEvent*) {
  using namespace Palette;
  const bool enabled = isEnabled();
  const double dragging = m_dragLook.level();
  QPainter painter(this);
  paintFaded(painter, *this, enabled ? 1.0 : 0.55, [&](QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF column(rect());
    QPainterPath background;
    background.addRoundedRect(column, 5, 5);
    const QColor hoverTint = withOpacity(controlFill(), m_hoverLook.mix(0.0, 0.58));
    const QColor tint = PropertySupport::mixColors(hoverTint, withOpacity(info(), 0.1), dragging);
    if (tint.alphaF() > 0) p.fillPath(background, tint);
    const QFont captionFont = VornTypography::system9Medium.font();
    p.setFont(captionFont);
    p.setPen(textSecondary());
    p.drawText(QRectF(4, kFaderPaddingY, column.width() - 8, faderCaptionHeight()), Qt::AlignCenter,
               QFontMetricsF(captionFont).elidedText(m_options.label, Qt::ElideRight, column.width() - 8));

    const QRectF rail = railRect();
    const double h = rail.height();
    const double span = m_options.upper - m_options.lower;
    // Inverse of valueAtRailY(): with bounds of -60 and 12, -6 gives 0.75, so the thumb sits 25
    // below the top of a rail of 100. An empty or reversed range gives 0, and values outside the
    // bounds are held at the rail's ends.
    auto fractionOf = [&](double y) {
      if (!(span > 0)) return 0.0;
      const double f = (y - m_options.lower) / span;
      return std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0);
    };
    const double top = h * (1 - fractionOf(shownValue()));
    const double cx = rail.center().x();
    QPainterPath track;
    track.addRoundedRect(QRectF(cx - 2, rail.top(), 4, h), 2, 2);
    p.fillPath(track, withOpacity(controlFill(), 0.82));
    if (m_options.neutralValue) {
      // Held one unit short of the bottom, so the mark stays on the rail when the neutral value is
      // the lower bound: 100 becomes 99.
      const double y = std::clamp(h * (1 - fractionOf(*m_options.neutralValue)), 0.0, std::max(h - 1, 0.0));
      p.fillRect(QRectF(cx - 7.5, rail.top() + y, 15, 1), withOpacity(border(), 0.65));
    }
    const double fillHeight = std::max(h - top, 0.0);
    if (fillHeight > 0) {
      QPainterPath fill;
      // The corner radius is capped at half the height, so a fill shorter than 4 keeps a valid
      // rounded shape.
      fill.addRoundedRect(QRectF(cx - 2, rail.top() + top, 4, fillHeight), std::min(2.0, fillHeight / 2),
                          std::min(2.0, fillHeight / 2));
      p.fillPath(fill, withOpacity(fillColor(), m_dragLook.mix(0.68, 0.92)));
    }
    const QSizeF thumbSize(m_dragLook.mix(20, 24), m_dragLook.mix(6, 7));
    // The offset of 3 is half the resting height of 6, which centres the resting thumb on the
    // value.
    const QRectF thumb(cx - thumbSize.width() / 2, rail.top() + top - 3, thumbSize.width(), thumbSize.height());
    const double shadowOpacity = !enabled ? 0.0 : m_dragLook.mix(0.18, 0.45);
    if (shadowOpacity > 0) SoftShadow::paint(p, thumb, 2, withOpacity(Palette::thumb(), shadowOpacity), 3, QPointF());
    QPainterPath thumbPath;
    thumbPath.addRoundedRect(thumb, 2, 2);
    p.fillPath(thumbPath, withOpacity(Palette::thumb(), m_dragLook.mix(enabled ? 1.0 : 0.72, 0.48)));
    if (hasFocus()) {
      // The keyboard's focus ring, around the column.
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(withOpacity(accent(), 0.8), 1.5));
      p.drawRoundedRect(column.adjusted(0.75, 0.75, -0.75, -0.75), 4.5, 4.5);
    }

    QFont readoutFont = kFaderReadoutRole.font();
    const QString text = accessibilityValue();
    const double readoutWidth = std::max(m_options.columnWidth - 8, 24.0);
    const double textWidth = QFontMetricsF(readoutFont).horizontalAdvance(text);
    // Text too wide for the column is scaled down, but not below 0.82: in a column of 56 the
    // readout has 48, so text 50 wide is scaled by 0.96, while text 60 wide would need 0.8 and
    // gets 0.82.
    if (textWidth > readoutWidth) {
      readoutFont.setPointSizeF(readoutFont.pointSizeF() * std::max(0.82, readoutWidth / textWidth));
    }
    p.setFont(readoutFont);
    p.setPen(textPrimary());
    p.drawText(
        QRectF((column.width() - readoutWidth) / 2, rail.bottom() + kFaderSpacing, readoutWidth, faderReadoutHeight()),
        Qt::AlignCenter, text);
  });
}

}  // namespace vorn::VornFoundation::Property
