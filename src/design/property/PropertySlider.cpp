/*
 * Runs a value slider from input to pixels. A left press on the track, or a move while pressed,
 * becomes a track-local x, then a grid value held as a draft; the release commits it, while keys
 * and assistive technology commit directly. Bounds, step, binding and style arrive together
 * through applyShared, which must run again after any of them changes, because layout and mapping
 * read that one stored copy. Rectangles are cached per widget size, so code that uses them first
 * makes sure the layout is current. Painting turns the shown value back into an x with the same
 * inset and travel as the pointer mapping, which keeps thumb, fill, marker and ticks aligned.
 */
#include "design/property/PropertySlider.h"

#include "design/controls/FadedPaint.h"
#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/ShapeRasterCache.h"
#include "design/foundation/VornIcon.h"
#include "design/property/PropertySupport.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vorn::VornFoundation::Property {
namespace {

using namespace PropertySupport;
using VornTypography::Role;
using Family = VornTypography::Family;
using Weight = VornTypography::Weight;
using TextStyle = VornTypography::TextStyle;

constexpr Role kSliderNumberRegular{Family::systemMonospaced, 12, Weight::semibold, TextStyle::callout, false, true};
constexpr Role kSliderNumberCompact{Family::systemMonospaced, 11, Weight::semibold, TextStyle::caption, false, true};

// In both rows below travelLoss is twice inset (16 for 8, 15 for 7.5), so the thumb centre stops
// equally far from either end of the track. Changing one without the other makes the value range
// end off centre.
struct SliderMetrics {
  double minimumHeight, spacing, labelColumn, valueColumn, minimumTrack, trackHeight, inset, travelLoss, thumb,
      thumbActive, ring;
};
constexpr SliderMetrics kRegularMetrics{44, 12, 78, 56, 90, 30, 8, 16, 16, 18, 15};
constexpr SliderMetrics kCompactMetrics{40, 10, 76, 58, 54, 28, 7.5, 15, 15, 17, 14};

const Role& labelRole(bool compact) {
  return compact ? VornTypography::system11Medium : VornTypography::system12Medium;
}
const Role& numberRole(bool compact) { return compact ? kSliderNumberCompact : kSliderNumberRegular; }
const Role& unitRole(bool compact) { return compact ? VornTypography::system9Medium : VornTypography::system10Medium; }

// Draws through the shape cache shared by the slider parts. The leading key number separates the
// kinds of shape: 0 here, 1 for the groove fill, 2 for its border. Taking the shorter side for the
// radius keeps the ends round for both wide fills and tall ticks.
void fillCapsule(QPainter& painter, const QRectF& rect, const QColor& color) {
  PropertySupport::sliderShapes().paint(painter, rect, ShapeRasterCache::Key{0} << rect << color, [&](QPainter& p) {
    const double radius = std::min(rect.width(), rect.height()) / 2;
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    p.fillPath(path, color);
  });
}

double sliderTextHeight(const Role& role) { return QFontMetricsF(role.font()).height(); }

}  // namespace

PropertySliderBase::PropertySliderBase(QWidget* parent) : QWidget(parent) {
  installAccessibilityFactory();
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_Hover);
  // Without tracking, Qt sends moves only while a button is down, and the hover test against the
  // track rectangle in mouseMoveEvent would miss plain pointer movement.
  setMouseTracking(true);
  setProperty("accessibilityRole", int(QAccessible::Slider));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  m_enabledLook.set(isEnabled());
}

PropertySliderBase::~PropertySliderBase() = default;

// The settings are stored first because the binding, the layout and the notifications read them.
// layoutParts is called directly since ensureLaidOut compares sizes alone and would not notice a
// new density, header or footer at an unchanged size.
void PropertySliderBase::applyShared(Shared shared) {
  m_shared = std::move(shared);
  m_draft.setBinding(m_shared.value);
  layoutParts();
  updateGeometry();
  changed();
}

QStringList PropertySliderBase::accessibilityActionNames() const {
  return {QCoreApplication::translate("PropertySlider", "Reset to default")};
}

void PropertySliderBase::refresh() {
  m_draft.refresh();
  changed();
}

// The common last step after the shown value or the settings may have changed. It also runs when a
// commit wrote nothing, so listeners must accept repeated notifications of the same value.
void PropertySliderBase::changed() {
  presentationChanged();
  update();
  Q_EMIT accessibilityChanged();
  announceAccessibleValue(this, currentValue());
}

// Maps a value to 0..1 of the range: 5 in -10..10 gives 15 / 20 = 0.75. The negated test also
// sends an empty, inverted or NaN span to 0, and a NaN value becomes 0 because clamp would let it
// through.
double PropertySliderBase::fraction(double value) const {
  if (!(span() > 0)) return 0.0;
  const double f = (value - m_shared.lower) / span();
  return std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0);
}

double PropertySliderBase::inset() const { return compact() ? kCompactMetrics.inset : kRegularMetrics.inset; }

// The distance the thumb centre can move. A regular track 200 wide gives 184, so the centre runs
// from x 8 to 192. The result is at least 1, which valueAtTrackX relies on when it divides by it.
double PropertySliderBase::travel() const {
  ensureLaidOut();
  const double w = m_trackRect.width();
  const double width = (std::isfinite(w) && w > 0) ? w : 1.0;
  return std::max(width - (compact() ? kCompactMetrics.travelLoss : kRegularMetrics.travelLoss), 1.0);
}

double PropertySliderBase::xForValue(double value) const { return inset() + travel() * fraction(value); }
double PropertySliderBase::thumbX() const { return xForValue(currentValue()); }

// Inverse of xForValue, plus snapping. With range 0..1, step 0.25 and a regular track 216 wide,
// travel is 200; x = 78 gives t = 0.35, and round(1.4) = 1 step returns 0.25. Positions beyond the
// ends count as the ends.
double PropertySliderBase::valueAtTrackX(double x) const {
  double t = (x - inset()) / travel();
  t = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
  double v = m_shared.lower + span() * t;
  // Rounding can pass the upper bound when the range is not a whole number of steps: 0..10 with
  // step 4 turns 10 into 12. The draft update and commit clamp it back to 10.
  if (m_shared.step > 0) v = m_shared.lower + m_shared.step * std::round((v - m_shared.lower) / m_shared.step);
  return v;
}

int PropertySliderBase::tickCount() const { return PropertySupport::tickCount(span(), m_shared.step); }

// Moves the draft during a drag. Comparing with the shown value makes pointer moves inside one
// grid cell return early, without a write, signal or repaint.
void PropertySliderBase::updateDraft(double candidate) {
  const double clamped = clampToRange(candidate, m_shared.lower, m_shared.upper);
  if (!differs(clamped, currentValue())) return;
  // The hook runs before the draft changes, so an override can still compare the new value with
  // the old one from currentValue.
  willSetDraft(clamped);
  m_draft.setDraft(clamped);
  if (m_shared.commitsContinuously) m_draft.commit(clamped);
  changed();
}

// Compares with the bound value, not the shown one: after a drag that did not commit continuously
// the draft already equals the candidate, yet the binding still needs its write. After a
// continuous drag the same test avoids writing the final value twice.
void PropertySliderBase::commit(double candidate) {
  const double clamped = clampToRange(candidate, m_shared.lower, m_shared.upper);
  if (differs(clamped, m_shared.value.get())) m_draft.commit(clamped);
  // Dropped after the write, so that the shown value falls back to a binding that has already been
  // given the new value.
  m_draft.clearDraft();
  changed();
}

// Serves both the press and the moves after it; the first call opens the drag. The began notice
// goes out before the first draft, so it precedes any write made by a continuous drag, and
// endDragAt or cutShort later sends the matching ended notice.
void PropertySliderBase::dragTo(double x) {
  if (!isEnabled()) return;
  if (!m_draft.isDragging()) {
    callEnvironment(this, Environment::valueEditingBegan);
    m_draft.beginDrag();
    syncLooks();
    presentationChanged();
  }
  updateDraft(valueAtTrackX(x));
}

// The last value is committed before the ended notice is sent, so whoever groups the writes
// between the two notices has the final one inside the group.
void PropertySliderBase::endDragAt(double x) {
  if (!isEnabled()) return;
  commit(valueAtTrackX(x));
  m_draft.endDrag();
  syncLooks();
  presentationChanged();
  callEnvironment(this, Environment::valueEditingEnded);
  update();
}

// Ends an interaction that gets no usable release, when the slider is hidden or disabled. The
// draft is dropped without a commit, though values a continuous drag has already written stay.
// Clearing the pressed flag makes a late release do nothing.
void PropertySliderBase::cutShort() {
  m_pressed = false;
  m_resetOnRelease = false;
  const bool wasDragging = m_draft.isDragging();
  m_draft.endDrag();
  m_draft.clearDraft();
  syncLooks();
  // Hiding an idle slider also comes through here, so the ended notice depends on a drag having
  // been open; otherwise it would have no matching start.
  if (wasDragging) {
    presentationChanged();
    callEnvironment(this, Environment::valueEditingEnded);
  }
  changed();
}

void PropertySliderBase::reset() {
  if (!isEnabled()) return;
  // Without a default the target is the middle, then the nearest grid point: 0..1 with step 0.3
  // gives 0.5, round(1.67) = 2 steps, so 0.6.
  double target = m_shared.defaultValue.value_or(m_shared.lower + span() / 2);
  if (m_shared.step > 0) {
    target = m_shared.lower + m_shared.step * std::round((target - m_shared.lower) / m_shared.step);
  }
  commit(target);
  HapticFeedback::perform(HapticFeedback::Pattern::alignment);
}

SliderKeys::Range PropertySliderBase::keyRange() const { return {m_shared.lower, m_shared.upper, m_shared.step}; }

double PropertySliderBase::keyStep() const { return SliderKeys::keyStep(keyRange()); }

double PropertySliderBase::pageStep() const { return SliderKeys::pageStep(keyRange()); }

// The grid starts at the lower bound, not at zero: with lower 1 and step 2, the value 4 becomes 5.
// A step that is zero, negative or NaN leaves the value alone. The result can exceed the upper
// bound, so callers pass it on to a clamping commit.
double PropertySliderBase::onGrid(double value) const {
  if (!(m_shared.step > 0)) return value;
  return m_shared.lower + m_shared.step * std::round((value - m_shared.lower) / m_shared.step);
}

void PropertySliderBase::accessibilityIncrement() {
  // Snapping after the addition brings an off-grid value back onto the grid: 0.33 with step 0.1
  // from 0 becomes 0.43, then 0.4.
  if (isEnabled()) commit(onGrid(currentValue() + keyStep()));
}
void PropertySliderBase::accessibilityDecrement() {
  if (isEnabled()) commit(onGrid(currentValue() - keyStep()));
}
void PropertySliderBase::setAccessibilityNumericValue(double value) {
  // NaN and infinities are dropped here, before they can reach the rounding and the binding.
  if (isEnabled() && std::isfinite(value)) commit(onGrid(value));
}

std::optional<double> PropertySliderBase::keyTarget(const QKeyEvent& event) const {
  return SliderKeys::target(event, currentValue(), keyRange(), [this](double value) { return onGrid(value); });
}

bool PropertySliderBase::event(QEvent* event) {
  // Only a shortcut check reads the value (never a tear-down's events).
  if (event->type() == QEvent::ShortcutOverride &&
      SliderKeys::claimShortcut(event, currentValue(), keyRange(), isEnabled())) {
    // Qt turns an accepted shortcut override into an ordinary key press instead of firing the
    // shortcut; that press then reaches keyPressEvent.
    return true;
  }
  return QWidget::event(event);
}

void PropertySliderBase::keyPressEvent(QKeyEvent* event) {
  // Keys are not taken while the mouse button is held, since a key commit would clear the draft of
  // the running drag.
  const std::optional<double> target = isEnabled() && !m_pressed ? keyTarget(*event) : std::nullopt;
  if (!target) {
    // The base handler leaves the event unaccepted, so keys the slider does not use can travel on
    // to the parent.
    QWidget::keyPressEvent(event);
    return;
  }
  commit(*target);
  event->accept();
}

void PropertySliderBase::focusInEvent(QFocusEvent* event) {
  update();
  QWidget::focusInEvent(event);
}

void PropertySliderBase::focusOutEvent(QFocusEvent* event) {
  update();
  QWidget::focusOutEvent(event);
}

void PropertySliderBase::performAccessibilityAction(const QString& name) {
  // The names are translated text, so a caller has to pass a string exactly as
  // accessibilityActionNames returns it in the current language; other names do nothing.
  if (accessibilityActionNames().contains(name)) reset();
}

void PropertySliderBase::mousePressEvent(QMouseEvent* event) {
  ensureLaidOut();
  // The whole track rectangle (30 high, or 28 when compact) takes the press, not just the thin
  // groove. Presses on the label, value or footer are ignored and can go to the parent.
  if (event->button() != Qt::LeftButton || !m_trackRect.contains(event->position())) {
    event->ignore();
    return;
  }
  m_pressed = true;
  dragTo(event->position().x() - m_trackRect.left());
}

void PropertySliderBase::mouseDoubleClickEvent(QMouseEvent* event) {
  ensureLaidOut();
  // The second press of a double click drags like any press; the reset follows its release.
  if (event->button() != Qt::LeftButton || !m_trackRect.contains(event->position())) {
    event->ignore();
    return;
  }
  m_pressed = true;
  // Qt sends press, release, double click, release. The first click has therefore already
  // committed its position, and this flag lets the second release end its drag before the reset
  // replaces that value.
  m_resetOnRelease = true;
  dragTo(event->position().x() - m_trackRect.left());
}

void PropertySliderBase::mouseMoveEvent(QMouseEvent* event) {
  ensureLaidOut();
  // During a press the track rectangle is not tested, so the drag continues outside it; the
  // mapping holds the value at the nearer end.
  if (m_pressed) {
    dragTo(event->position().x() - m_trackRect.left());
    return;
  }
  setHovered(m_trackRect.contains(event->position()));
}

void PropertySliderBase::mouseReleaseEvent(QMouseEvent* event) {
  ensureLaidOut();
  // Also stops a release whose press was refused or cut short, which would otherwise commit a
  // position without a drag.
  if (!m_pressed || event->button() != Qt::LeftButton) return;
  m_pressed = false;
  if (m_draft.isDragging()) endDragAt(event->position().x() - m_trackRect.left());
  // The flag is cleared as it is read, so the next plain click does not reset. The reset follows
  // endDragAt, which means its commit comes after the ended notice.
  if (std::exchange(m_resetOnRelease, false)) reset();
  setHovered(m_trackRect.contains(event->position()));
}

void PropertySliderBase::enterEvent(QEnterEvent* event) {
  ensureLaidOut();
  setHovered(m_trackRect.contains(event->position()));
  QWidget::enterEvent(event);
}

void PropertySliderBase::leaveEvent(QEvent* event) {
  setHovered(false);
  QWidget::leaveEvent(event);
}

void PropertySliderBase::setHovered(bool hovered) {
  // A disabled slider never counts as hovered, whatever the pointer does.
  const bool next = hovered && isEnabled();
  if (next == m_hovered) return;
  m_hovered = next;
  syncLooks();
  update();
}

// Hands the current hover, drag and enabled states to the eased looks that painting reads. It must
// follow a change to any of them, or the slider keeps the old emphasis.
void PropertySliderBase::syncLooks() {
  m_activeLook.set(m_hovered || m_draft.isDragging());
  m_dragLook.set(m_draft.isDragging());
  m_enabledLook.set(isEnabled());
}

void PropertySliderBase::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    if (!isEnabled()) {
      // Set directly because cutShort below syncs the looks anyway. After enabling again, hover
      // returns with the next enter or move event.
      m_hovered = false;
      cutShort();
    }
    syncLooks();
    update();
  }
  QWidget::changeEvent(event);
}

void PropertySliderBase::hideEvent(QHideEvent* event) {
  cutShort();
  QWidget::hideEvent(event);
}

// Includes the gap above the footer text; layoutParts subtracts that gap again to size the text
// rectangle.
double PropertySliderBase::footerHeight() const {
  return hasFooter() ? m_shared.footerSpacing + sliderTextHeight(VornTypography::system9Medium) : 0.0;
}

// The narrowest width that fits label, track and value side by side: 78 + 12 + 90 + 12 + 56 = 248
// for regular, 76 + 10 + 54 + 10 + 58 = 208 for compact.
double PropertySliderBase::rowWidthNeeded() const {
  const SliderMetrics& m = compact() ? kCompactMetrics : kRegularMetrics;
  return m.labelColumn + m.spacing + m.minimumTrack + m.spacing + m.valueColumn;
}

int PropertySliderBase::heightForWidth(int width) const {
  const SliderMetrics& m = compact() ? kCompactMetrics : kRegularMetrics;
  const double trackArea = m.trackHeight + footerHeight();
  // Must match the condition in layoutParts, with the proposed width in place of the current one;
  // if they differ, the reserved height no longer suits the arrangement. A compact automatic
  // slider with a header stacks at 200 but not at 208.
  const bool stacked = m_shared.headerShown && (!m_shared.automaticLayout || (compact() && width < rowWidthNeeded()));
  double height = trackArea;
  if (stacked) {
    height += 2 + std::max(sliderTextHeight(labelRole(compact())), sliderTextHeight(numberRole(compact())));
  }
  return int(std::ceil(std::max(height, m.minimumHeight)));
}

QSize PropertySliderBase::sizeHint() const {
  const SliderMetrics& m = compact() ? kCompactMetrics : kRegularMetrics;
  const double width = m_shared.headerShown ? rowWidthNeeded() + 60 : m.minimumTrack + 60;
  return QSize(int(width), heightForWidth(int(width)));
}

QSize PropertySliderBase::minimumSizeHint() const {
  const SliderMetrics& m = compact() ? kCompactMetrics : kRegularMetrics;
  // A regular automatic row does not stack when narrow, so it asks for its full 248. The other
  // arrangements can stack or have no header, and need just the minimum track.
  const double width =
      (m_shared.headerShown && m_shared.automaticLayout && !compact()) ? rowWidthNeeded() : m.minimumTrack;
  return QSize(int(width), heightForWidth(int(width)));
}

void PropertySliderBase::resizeEvent(QResizeEvent* event) {
  layoutParts();
  QWidget::resizeEvent(event);
}

void PropertySliderBase::ensureLaidOut() const {
  // The stored size starts as an invalid QSize, which differs from any real widget size, so the
  // first read performs a layout. The cast lets const getters refresh the cached rectangles.
  if (m_laidOutSize != size()) const_cast<PropertySliderBase*>(this)->layoutParts();
}

// Places label, value, track and footer in widget coordinates. A regular row 300 by 44 without a
// footer has the label at 0..78, the track at 90..232 with its top at 7, and the value at
// 244..300.
void PropertySliderBase::layoutParts() {
  m_laidOutSize = size();
  const SliderMetrics& m = compact() ? kCompactMetrics : kRegularMetrics;
  const double w = width();
  const double h = height();
  const double trackArea = m.trackHeight + footerHeight();
  m_stacked = m_shared.headerShown && (!m_shared.automaticLayout || (compact() && w < rowWidthNeeded()));
  double trackLeft = 0;
  double trackWidth = w;
  double trackTop = (h - trackArea) / 2;
  m_labelRect = {};
  m_valueRect = {};
  if (m_shared.headerShown && !m_stacked) {
    m_labelRect = QRectF(0, 0, m.labelColumn, h);
    m_valueRect = QRectF(w - m.valueColumn, 0, m.valueColumn, h);
    trackLeft = m.labelColumn + m.spacing;
    // At the 248 that minimumSizeHint requests, the subtraction gives exactly the regular minimum
    // of 90; below that the track stops shrinking.
    trackWidth = std::max(w - m.labelColumn - m.valueColumn - 2 * m.spacing, m.minimumTrack);
  } else if (m_stacked) {
    const double header = std::max(sliderTextHeight(labelRole(compact())), sliderTextHeight(numberRole(compact())));
    const double top = (h - (header + 2 + trackArea)) / 2;
    m_labelRect = QRectF(0, top, w, header);
    // Both texts can share one rectangle because the label is drawn from its left edge and the
    // number is measured back from its right edge.
    m_valueRect = m_labelRect;
    trackTop = top + header + 2;
  }
  m_trackRect = QRectF(trackLeft, trackTop, trackWidth, m.trackHeight);
  m_footerRect = hasFooter() ? QRectF(trackLeft, trackTop + m.trackHeight + m_shared.footerSpacing, trackWidth,
                                      footerHeight() - m_shared.footerSpacing)
                             : QRectF();
}

// The filled part of the groove. Unipolar and stepped styles fill from the track's left edge to
// the thumb; centered and baseline fill between the anchor and the thumb, on whichever side the
// thumb lies.
QRectF PropertySliderBase::fillRect(const QRectF& track) const {
  const double grooveTop = track.center().y() - m_shared.grooveHeight / 2;
  const double thumb = thumbX();
  if (m_shared.trackStyle == PropertySliderTrackStyle::centered ||
      m_shared.trackStyle == PropertySliderTrackStyle::baseline) {
    const double minimum = m_shared.grooveHeight;  // the minimum fill width equals the groove height
    const double anchor = m_shared.defaultValue.value_or(m_shared.lower + span() / 2);
    const double anchorX = span() > 0 ? xForValue(anchor) : 0.0;
    const double width = std::max(std::abs(thumb - anchorX), minimum);
    // Half a groove height to the left centres the smallest fill on the anchor. With a groove of 4
    // and the anchor at 100, a thumb also at 100 fills 98..102, and a thumb at 150 fills 98..148.
    const double offset = std::min(anchorX, thumb) - minimum / 2;
    return QRectF(track.left() + offset, grooveTop, width, m_shared.grooveHeight);
  }
  return QRectF(track.left(), grooveTop, std::max(thumb, 0.0), m_shared.grooveHeight);
}

void PropertySliderBase::paintGroove(QPainter& painter, const QRectF& track, const QBrush& brush, double opacity,
                                     const QColor& border, double borderOpacity) const {
  const QRectF groove(track.left(), track.center().y() - m_shared.grooveHeight / 2, track.width(),
                      m_shared.grooveHeight);
  const double radius = m_shared.grooveHeight / 2;
  ShapeRasterCache& shapes = PropertySupport::sliderShapes();
  // The groove's opacity is drawn into the stored shape, so the stored pixels are the faded ones.
  shapes.paint(painter, groove, ShapeRasterCache::Key{1, opacity, painter.opacity()} << groove << brush,
               [&, outerOpacity = painter.opacity()](QPainter& p) {
                 QPainterPath path;
                 path.addRoundedRect(groove, radius, radius);
                 p.setOpacity(outerOpacity * opacity);
                 p.fillPath(path, brush);
               });
  // Here the opacity is part of the colour, and the colour is part of the key, so a different
  // border opacity gets its own stored shape.
  const QColor line = Palette::withOpacity(border, borderOpacity);
  shapes.paint(painter, groove, ShapeRasterCache::Key{2} << groove << line, [&](QPainter& p) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(line, 0.5));
    // A quarter unit on each side keeps the 0.5 wide pen stroke wholly inside the groove.
    const QRectF inner = groove.adjusted(0.25, 0.25, -0.25, -0.25);
    p.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
  });
}

void PropertySliderBase::paintTicks(QPainter& painter, const QRectF& track, const QColor& color, double endOpacity,
                                    double opacity, double endHeight, double height) const {
  if (m_shared.trackStyle != PropertySliderTrackStyle::stepped) return;
  const int n = tickCount();
  for (int k = 0; k < n; ++k) {
    const bool end = k == 0 || k == n - 1;
    // Five ticks sit at 0, 0.25, 0.5, 0.75 and 1 of the travel. A single tick goes to the start,
    // which avoids dividing by zero.
    const double f = n < 2 ? 0.0 : double(k) / (n - 1);
    const double x = track.left() + inset() + travel() * f;
    const double tickHeight = end ? endHeight : height;
    fillCapsule(painter, QRectF(x - 0.5, track.center().y() - tickHeight / 2, 1, tickHeight),
                Palette::withOpacity(color, end ? endOpacity : opacity));
  }
}

void PropertySliderBase::paintEvent(QPaintEvent*) {
  ensureLaidOut();
  using namespace Palette;
  QPainter painter(this);
  const double enabled = m_enabledLook.level();
  paintFaded(painter, *this, m_enabledLook.mix(0.5, 1.0), [&](QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    if (m_shared.headerShown) {
      const QFont labelFont = labelRole(compact()).font();
      p.setFont(labelFont);
      p.setPen(textSecondary());
      const QFontMetricsF labelMetrics(labelFont);
      p.drawText(m_labelRect, Qt::AlignLeft | Qt::AlignVCenter,
                 labelMetrics.elidedText(m_shared.label, Qt::ElideRight, m_labelRect.width()));
      const QFont numberFont = numberRole(compact()).font();
      const QFontMetricsF numberMetrics(numberFont);
      const QString number = valueText();
      // The base class does not know the subclass options, so the unit travels as a dynamic
      // property; when it is empty, the value text stands alone.
      const QString unit = property("unitText").toString();
      const QFont unitFont = unitRole(compact()).font();
      const QFontMetricsF unitMetrics(unitFont);
      const double unitWidth = unit.isEmpty() ? 0.0 : 2 + unitMetrics.horizontalAdvance(unit);
      // Centres the number's ascent and descent on the row: ascent 12, descent 3 and centre 22
      // give a baseline of 26.5, with text from 14.5 to 29.5. The smaller unit text shares this
      // baseline.
      const double baseline = m_valueRect.center().y() + (numberMetrics.ascent() - numberMetrics.descent()) / 2;
      // Number, gap of 2 and unit are right-aligned as one block, so the number starts further
      // left when a unit follows.
      double x = m_valueRect.right() - unitWidth - numberMetrics.horizontalAdvance(number);
      p.setFont(numberFont);
      p.setPen(PropertySupport::mixColors(textTertiary(), textPrimary(), enabled));
      p.drawText(QPointF(x, baseline), number);
      if (!unit.isEmpty()) {
        x += numberMetrics.horizontalAdvance(number) + 2;
        p.setFont(unitFont);
        p.setPen(textTertiary());
        p.drawText(QPointF(x, baseline), unit);
      }
    }
    paintTrack(p, m_trackRect);
    if (!m_footerRect.isNull()) paintFooter(p, m_footerRect);
    if (hasFocus()) {
      // The keyboard's focus ring, around the track.
      const QRectF ring = m_trackRect.adjusted(1, 1, -1, -1);
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(withOpacity(accent(), 0.8), 1.5));
      p.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
  });
}

// ---- PropertySlider ----

PropertySlider::PropertySlider(PropertySliderOptions options, QWidget* parent) : PropertySliderBase(parent) {
  // Called here rather than in the base constructor because applying the settings runs the layout,
  // which calls hasFooter, a pure virtual in the base class.
  setOptions(std::move(options));
}

void PropertySlider::setOptions(PropertySliderOptions options) {
  // Stored before anything else, since hasFooter and the value texts read m_options while
  // applyShared lays out and notifies.
  m_options = std::move(options);
  const bool compactDensity = m_options.density == PropertySliderDensity::modifierCompact;
  Shared shared;
  shared.label = m_options.label;
  shared.value = m_options.value;
  shared.lower = m_options.lower;
  shared.upper = m_options.upper;
  shared.step = m_options.step;
  shared.defaultValue = m_options.defaultValue;
  shared.trackStyle = m_options.trackStyle;
  shared.decimals = m_options.decimals;
  shared.commitsContinuously = m_options.commitsContinuously;
  shared.density = m_options.density;
  shared.automaticLayout = m_options.layout == PropertySliderLayout::automatic;
  shared.grooveHeight = compactDensity ? 3.5 : 4.0;
  shared.markerHeight = compactDensity ? 8.0 : 10.0;
  shared.footerSpacing = 2.0;
  // A custom format supplies the complete text, so the separate unit is blanked to keep it from
  // being drawn as well.
  setProperty("unitText", (!m_options.format && m_options.unit) ? *m_options.unit : QString());
  const QString hint = (m_options.lowerBoundLabel && m_options.upperBoundLabel)
                           ? QCoreApplication::translate("PropertySlider", "Range from ") + *m_options.lowerBoundLabel +
                                 QCoreApplication::translate("PropertySlider", " to ") + *m_options.upperBoundLabel
                           : QString();
  setAccessibility(this,
                   accessibilityIdentifier(m_options.accessibilityIdentifier,
                                           QStringLiteral("vorn-foundation-property-slider-"), m_options.label),
                   m_options.label, hint);
  applyShared(std::move(shared));
}

QString PropertySlider::valueText() const {
  const double value = currentValue();
  return m_options.format ? m_options.format(value) : numberText(value, m_options.decimals);
}

// The visible row draws the unit as a separate text, so valueText leaves it out and it is joined
// here. With a custom format the unit is not added.
QString PropertySlider::accessibilityValue() const {
  if (m_options.format) return valueText();
  return m_options.unit ? valueText() + u' ' + *m_options.unit : valueText();
}

// One bound label is enough for a footer row, whereas the accessibility hint in setOptions needs
// both.
bool PropertySlider::hasFooter() const { return m_options.lowerBoundLabel || m_options.upperBoundLabel; }

void PropertySlider::paintFooter(QPainter& painter, const QRectF& rect) const {
  painter.setFont(VornTypography::system9Medium.font());
  painter.setPen(Palette::textQuaternary());
  if (m_options.lowerBoundLabel) painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, *m_options.lowerBoundLabel);
  if (m_options.upperBoundLabel) painter.drawText(rect, Qt::AlignRight | Qt::AlignVCenter, *m_options.upperBoundLabel);
}

// Paints from back to front: groove, ticks, glow, fill, default marker, thumb shadow, thumb. The
// marker thus stays visible over the fill, and the thumb covers it when the value is at the
// default.
void PropertySlider::paintTrack(QPainter& painter, const QRectF& track) const {
  using namespace Palette;
  const PropertySupport::EasedState& enabled = enabledLook();
  const double active = activeLook().level();
  const bool compactDensity = compact();
  paintGroove(painter, track, elevated(), enabled.mix(0.5, 0.9), border(), 0.3);
  paintTicks(painter, track, textQuaternary(), 0.62, 0.36, 8, 5);
  const QRectF fill = fillRect(track);
  const QColor fillColor = withOpacity(info(), enabled.mix(0.4, 0.9));
  if (active > 0) SoftShadow::paint(painter, fill, fill.height() / 2, withOpacity(info(), 0.28 * active), 4, QPointF());
  fillCapsule(painter, fill, fillColor);
  if (m_options.defaultValue) {
    const double markerHeight = shared().markerHeight;
    fillCapsule(painter,
                QRectF(track.left() + xForValue(*m_options.defaultValue) - 0.75, track.center().y() - markerHeight / 2,
                       1.5, markerHeight),
                withOpacity(textQuaternary(), 0.85));
  }
  const QPointF centre(track.left() + thumbX(), track.center().y());
  const SliderMetrics& m = compactDensity ? kCompactMetrics : kRegularMetrics;
  // Grows the thumb with the eased emphasis: a regular disc goes from 16 to 18 and is 17 halfway.
  // Its rectangle is built around the centre, so the growth does not shift the indicated value.
  const double disc = m.thumb + (m.thumbActive - m.thumb) * active;
  const QRectF discRect(centre.x() - disc / 2, centre.y() - disc / 2, disc, disc);
  SoftShadow::paint(painter, discRect, disc / 2, withOpacity(QColor(Qt::black), 0.34), 5, QPointF(0, 2));
  PropertySupport::paintSliderThumb(painter, discRect, controlFill(), centre, m.ring / 2 - 0.5,
                                    withOpacity(textPrimary(), 0.6), dragLook().mix(6, 8) / 2, info());
  painter.setPen(Qt::NoPen);
  painter.setBrush(info());
}

}  // namespace vorn::VornFoundation::Property
