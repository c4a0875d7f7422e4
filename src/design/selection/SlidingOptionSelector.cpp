/*
 * Draws a row of options as a strip whose position is a single offset, worked out afresh from the
 * bound selection, the drag travel or a running slide. Pointer drags and trackpad swipes share one
 * travel value, and both end in settle(); clicks, wheel notches, keys and accessibility presses go
 * to select(). Both routes write the selection inside animated(), which slides the strip from
 * where it was drawn to its new rest. Delayed snaps cannot be cancelled, so each carries a
 * sequence number that must still match when it runs. Painting, hit testing and accessibility
 * rectangles read the same geometry methods and so agree during any movement.
 */
#include "design/selection/SlidingOptionSelector.h"

#include "design/controls/FadedPaint.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/VornIcon.h"
#include "design/selection/SelectorScrollMonitor.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QLineF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn::VornFoundation {
namespace {

constexpr VornTypography::Role kSlidingLabelCentredRole{
    VornTypography::Family::system,     11,    VornTypography::Weight::semibold,
    VornTypography::TextStyle::caption, false, false};
constexpr VornTypography::Role kSlidingLabelRole{
    VornTypography::Family::system,     11,    VornTypography::Weight::regular,
    VornTypography::TextStyle::caption, false, false};
constexpr VornTypography::Role kSlidingDetailRole{
    VornTypography::Family::system,      10,    VornTypography::Weight::regular,
    VornTypography::TextStyle::caption2, false, false};
constexpr double kSlidingIconSize = 10.0;
constexpr double kSlidingIconSpacing = 6.0;
constexpr double kSlidingItemPadding = 4.0;
constexpr double kSlidingFlingSpans = 3.0;

// Rounds half away from zero, as the index arithmetic of the strip expects (std::lround does, for finite values).
int slidingRoundedIndex(double value) {
  // Positive infinity becomes the largest int, while negative infinity and NaN become 0. Callers
  // clamp the result to the list, so these turn into the last and the first option.
  if (!std::isfinite(value)) return value > 0 ? std::numeric_limits<int>::max() : 0;
  // The bound lies inside the range of int, so the cast below cannot overflow.
  const double bounded = std::clamp(value, -1e9, 1e9);
  return int(std::lround(bounded));
}

class SteadySelectorTimeSource final : public SelectorTimeSource {
 public:
  std::chrono::milliseconds now() const override {
    // A steady clock ignores changes to the wall clock, so differences between pointer samples do
    // not go negative.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  }
  void runAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> callback) override {
    QTimer::singleShot(delay, context, std::move(callback));
  }
};

}  // namespace

SlidingOptionSelector::SlidingOptionSelector(SlidingOptionSelectorOptions options, QWidget* parent)
    : SlidingOptionSelector(std::move(options), std::make_shared<SteadySelectorTimeSource>(), parent) {}

SlidingOptionSelector::SlidingOptionSelector(SlidingOptionSelectorOptions options,
                                             std::shared_ptr<SelectorTimeSource> time, QWidget* parent)
    : QWidget(parent),
      m_options(std::move(options)),
      m_time(std::move(time)),
      m_interactionContext(this, Environment::interactionContext),
      m_offsetAnimation(makeEaseOutAnimation(this)),
      m_scrollMonitor(std::make_unique<SelectorScrollMonitor>(this)) {
  installAccessibilityFactory();
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_MacShowFocusRect, false);
  // Without tracking, move events arrive only while a button is held, and the hovered option would
  // not follow a free pointer.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(int(kContainerHeight));
  setProperty("accessibilityRole", static_cast<int>(QAccessible::ComboBox));
  setAccessibility(this, QStringLiteral("vorn-foundation-sliding-option-selector"), tr("Selection"));
  // A frame of the slide only asks for a repaint; currentOffset() reads the animated value when
  // the painting happens.
  connect(m_offsetAnimation, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

SlidingOptionSelector::~SlidingOptionSelector() {
  // Goes straight to the monitor, because setScrollMonitorActive(false) could settle a running pan
  // and so write the selection and call the action during destruction.
  m_scrollMonitor->remove();
  m_offsetAnimation->stop();
}

void SlidingOptionSelector::setOptions(SlidingOptionSelectorOptions options) {
  m_options = std::move(options);
  refresh();
  // The size hint depends on the number of options, so the layout has to ask for it again.
  updateGeometry();
}

void SlidingOptionSelector::refresh() {
  // An outside change jumps: only the control's own commits slide.
  if (!isInteracting()) m_offsetAnimation->stop();
  update();
  Q_EMIT accessibilityChanged();
}

int SlidingOptionSelector::selectedIndex() const {
  // No index is cached: the binding is read on each call, so an outside change counts at once. Of
  // two options with equal values, the earlier one is found.
  const QVariant selection = m_options.selection.get();
  for (int i = 0; i < m_options.options.size(); ++i)
    if (m_options.options[i].value == selection) return i;
  return 0;
}

int SlidingOptionSelector::clampedIndex(int index) const {
  // std::clamp needs its lower bound not to exceed its upper one, which an empty list would break.
  // The 0 returned here is no valid index, so callers test for an empty list before they use it.
  if (m_options.options.isEmpty()) return 0;
  return std::clamp(index, 0, int(m_options.options.size()) - 1);
}

std::optional<SlidingOption> SlidingOptionSelector::option(int index) const {
  if (index < 0 || index >= m_options.options.size()) return std::nullopt;
  return m_options.options[index];
}

double SlidingOptionSelector::trackWidth() const {
  const double w = width();
  return std::isfinite(w) && w > 0 ? w : 1.0;
}

double SlidingOptionSelector::itemSpan() const {
  // Normally 96, but a narrower track shrinks the span to its own width: a track of 300 gives 96,
  // one of 60 gives 60. The result is at least 1, so it can be divided by.
  return std::min(std::max(kItemWidth, 1.0), std::max(trackWidth(), 1.0));
}

double SlidingOptionSelector::restingOffset() const {
  const double span = itemSpan();
  // Puts the middle of the selected option on the middle of the track. With a track of 300, a span
  // of 96 and index 2 this is 150 - 192 - 48 = -90, so that option runs from 102 to 198.
  return trackWidth() / 2 - span * selectedIndex() - span / 2;
}

double SlidingOptionSelector::currentOffset() const {
  // Interaction comes before the animation, so the strip follows the hand even if a slide is
  // running. The travel is counted from the resting place of the current selection.
  if (isInteracting()) return restingOffset() + rubberBandedTranslation(m_dragTranslation, itemSpan());
  if (m_offsetAnimation->state() == QAbstractAnimation::Running) return m_offsetAnimation->currentValue().toDouble();
  // Half points keep the resting texts crisp on both 1× and 2× screens.
  return std::round(restingOffset() * 2) / 2;
}

bool SlidingOptionSelector::isOffsetAnimating() const {
  return m_offsetAnimation->state() == QAbstractAnimation::Running;
}

int SlidingOptionSelector::centredIndex() const {
  if (m_options.options.isEmpty()) return 0;
  const double span = itemSpan();
  // Inverts restingOffset() for the offset drawn now. With a track of 300 and a span of 96, an
  // offset of -90 gives 192 / 96 = 2, and one of -40 gives 142 / 96 = 1.48, so index 1.
  return clampedIndex(slidingRoundedIndex((trackWidth() / 2 - currentOffset() - span / 2) / span));
}

double SlidingOptionSelector::itemOpacity(int index) const {
  const double span = itemSpan();
  const double distance = std::abs(currentOffset() + span * index + span / 2 - trackWidth() / 2) / span;
  // Full at the middle, 0.58 one span away, and held at 0.32 from about 1.6 spans on. Hovering
  // lifts 0.58 to 0.76, but is ignored while the strip moves under the pointer.
  double opacity = std::max(1 - 0.42 * distance, 0.32);
  if (m_hoveredIndex == index && !isInteracting()) opacity = std::min(opacity + 0.18, 1.0);
  return opacity;
}

double SlidingOptionSelector::rubberBandedTranslation(double translation, double span) const {
  if (m_options.options.isEmpty()) return translation;
  const int selected = selectedIndex();
  const int count = int(m_options.options.size());
  // The limits are the travels that bring the first and the last option to the middle. With five
  // options, index 1 selected and a span of 96 they are 96 and -288. A travel of 196 is shown as
  // 96 + 134.4 × tanh(100 / 134.4), about 181, and the excess stays below 134.4 however far the
  // pull goes.
  const double upper = span * selected;
  const double lower = -span * (count - 1 - selected);
  const double give = 1.4 * span;
  if (translation > upper) return upper + give * std::tanh((translation - upper) / give);
  if (translation < lower) return lower - give * std::tanh((lower - translation) / give);
  return translation;
}

int SlidingOptionSelector::targetIndex(double translation, double span) const {
  // From index 2 with a span of 96, a travel of 60 gives 1.375 and picks 1, while 40 gives 1.58
  // and stays at 2. An exact half rounds up: 48 to the right stays at 2, but 48 to the left
  // reaches 3.
  return clampedIndex(slidingRoundedIndex(selectedIndex() - translation / span));
}

void SlidingOptionSelector::animated(const std::function<void()>& change) {
  // Read before the stop, since a stopped animation no longer supplies the offset. A change in the
  // middle of a slide thus starts from the place now on screen, not from the old resting place.
  const double from = currentOffset();
  m_offsetAnimation->stop();
  change();
  // The animation has been stopped by now, so this reads the place the change leads to. If the old
  // animation were still running, it would return that value instead and no new slide would start.
  const double to = currentOffset();
  const int duration = effectsScaledMilliseconds(kSlideAnimationSeconds);
  // With a zero duration, an unchanged offset or a hidden widget no slide starts, and the repaint
  // shows the new place directly.
  if (duration > 0 && from != to && isVisible()) {
    m_offsetAnimation->setDuration(duration);
    m_offsetAnimation->setStartValue(from);
    m_offsetAnimation->setEndValue(to);
    m_offsetAnimation->start();
  }
  update();
}

void SlidingOptionSelector::writeSelection(const QVariant& value) {
  // The binding is written first, because the signal and the announcement below lead to
  // accessibilityValue(), which reads the selection back from it.
  m_options.selection.set(value);
  Q_EMIT accessibilityChanged();
  announceAccessibleValue(this, accessibilityValue());
}

void SlidingOptionSelector::select(int index, HapticFeedback::Pattern pattern) {
  if (m_options.options.isEmpty()) return;
  // Clamping lets callers step past an end: -1 becomes 0, and if that is already selected the
  // value comparison returns with no action and no haptic.
  const QVariant value = m_options.options[clampedIndex(index)].value;
  if (value == m_options.selection.get()) return;
  animated([&] { writeSelection(value); });
  // The guard is taken before the callback, which may delete this control; the haptic plays only
  // if the control still exists.
  const QPointer<SlidingOptionSelector> alive(this);
  if (m_options.action) m_options.action(value);
  if (alive) HapticFeedback::perform(pattern);
}

void SlidingOptionSelector::settle(std::optional<int> index) {
  if (index && !m_options.options.isEmpty()) {
    const QVariant value = m_options.options[clampedIndex(*index)].value;
    if (value != m_options.selection.get()) {
      // Writing the selection and clearing the travel must share one animated() call, so the strip
      // moves once. With a track of 300 and a span of 96, going from index 2 to 1 after a travel
      // of 60 slides from -30 to 6; apart, the two steps would each start a slide of their own.
      animated([&] {
        writeSelection(value);
        m_dragTranslation = 0;
        setInteracting(false, false);
      });
      const QPointer<SlidingOptionSelector> alive(this);
      if (m_options.action) m_options.action(value);
      if (alive) HapticFeedback::perform(HapticFeedback::Pattern::alignment);
      return;
    }
  }
  // Reached without an index, with an empty list or when the target is already selected. The strip
  // slides back to rest, and neither the action nor a haptic follows.
  animated([&] {
    m_dragTranslation = 0;
    setInteracting(false, false);
  });
}

void SlidingOptionSelector::tickHaptic(int index) {
  // Gives one tick for each change of target. Gestures preset the last index to the selection when
  // they start, so starting one is not felt as a crossing.
  if (m_lastHapticIndex == index) return;
  m_lastHapticIndex = index;
  HapticFeedback::perform(HapticFeedback::Pattern::alignment);
}

// Takes both flags at once; a caller that means to change only one passes the current value of the
// other. A drag and a pan can therefore overlap without either ending the other here.
void SlidingOptionSelector::setInteracting(bool dragging, bool panning) {
  const bool changed = dragging != m_isDragging || panning != m_isPanning;
  m_isDragging = dragging;
  m_isPanning = panning;
  if (isInteracting()) m_offsetAnimation->stop();
  if (changed) refreshCursor();
  update();
}

void SlidingOptionSelector::refreshCursor() {
  // At most one cursor of this control is pushed; ControlCursor changes it in place or pops it.
  if (isEnabled() && m_isHoveringContainer) {
    m_closedHand = isInteracting();
    m_cursor.push(QCursor(m_closedHand ? Qt::ClosedHandCursor : Qt::OpenHandCursor));
  } else {
    m_cursor.pop();
  }
}

void SlidingOptionSelector::handleContainerHover(bool hovering) {
  // Stored before the monitor is switched off, because that can settle a pan, which refreshes the
  // cursor and must already find the pointer gone.
  m_isHoveringContainer = hovering;
  if (!hovering) {
    setScrollMonitorActive(false);
    refreshCursor();
    m_hoveredIndex.reset();
  } else {
    setScrollMonitorActive(isEnabled());
    refreshCursor();
  }
  update();
}

void SlidingOptionSelector::handleItemHover(int index, bool hovering) {
  if (hovering) {
    m_hoveredIndex = index;
  } else if (m_hoveredIndex == index) {
    m_hoveredIndex.reset();
  }
  update();
}

std::optional<int> SlidingOptionSelector::itemAt(double x) const {
  // With an offset of -90 and a span of 96, x = 200 gives 290 / 96 = 3.02, so index 3. Positions
  // before the strip are turned away as negative, and those after its last option by the size
  // check.
  const double position = (x - currentOffset()) / itemSpan();
  if (!std::isfinite(position) || position < 0) return std::nullopt;
  const int index = int(std::floor(position));
  if (index >= m_options.options.size()) return std::nullopt;
  return index;
}

void SlidingOptionSelector::updateItemHover(const QPointF& location) {
  // A drag keeps delivering moves after the pointer has left the widget, so the rectangle is
  // tested first; outside it no option counts as hovered.
  const std::optional<int> index = rect().contains(location.toPoint()) ? itemAt(location.x()) : std::nullopt;
  if (index == m_hoveredIndex) return;
  // The new item reports its entry before the old one its exit, as the pointer crosses the border.
  const std::optional<int> previous = m_hoveredIndex;
  if (index) handleItemHover(*index, true);
  if (previous) handleItemHover(*previous, false);
}

void SlidingOptionSelector::setScrollMonitorActive(bool active) {
  if (active) {
    m_scrollMonitor->install();
    return;
  }
  // The early return makes a second removal harmless, as the settling below belongs only to the
  // moment the monitor really goes.
  if (!m_scrollMonitor->isInstalled()) return;
  m_scrollMonitor->remove();
  cancelIdleSnap();
  // Leaving the track in the middle of a swipe snaps the strip at once.
  if (m_isPanning) settle(targetIndex(m_dragTranslation, m_currentItemSpan));
}

bool SlidingOptionSelector::isScrollMonitorActive() const { return m_scrollMonitor->isInstalled(); }

void SlidingOptionSelector::handleScroll(double delta, bool isZeroDelta, bool isPrecise, int phase, int momentumPhase) {
  if (!isEnabled()) return;
  if (!isPrecise) {
    // A wheel notch moves one option, whatever its size.
    if (isZeroDelta || delta == 0) return;
    // A positive delta moves towards the start. At either end select() clamps, so the notch has no
    // effect.
    select(selectedIndex() + (delta > 0 ? -1 : 1), HapticFeedback::Pattern::alignment);
    return;
  }
  if (phase == phaseNone && momentumPhase == phaseNone) {
    // A precise device without gesture phases steps once per kPreciseStep of travel; the remainder waits.
    if (isZeroDelta || delta == 0) return;
    // The sign is turned so that a positive total means forward. A delta of -50 makes 50, which
    // gives two steps and leaves 14; a further -4 reaches 18 and gives the third.
    m_scrollAccumulator -= delta;
    while (m_scrollAccumulator >= kPreciseStep) {
      m_scrollAccumulator -= kPreciseStep;
      select(selectedIndex() + 1, HapticFeedback::Pattern::alignment);
    }
    while (m_scrollAccumulator <= -kPreciseStep) {
      m_scrollAccumulator += kPreciseStep;
      select(selectedIndex() - 1, HapticFeedback::Pattern::alignment);
    }
    return;
  }

  const auto panBy = [this](double step) {
    // A delta of 10 moves the strip by 5.5. The raw sum is kept, and the resistance past the ends
    // is applied only when reading, so it is never applied twice.
    m_dragTranslation = kPanScale * step + m_dragTranslation;
    tickHaptic(targetIndex(rubberBandedTranslation(m_dragTranslation, m_currentItemSpan), m_currentItemSpan));
    // Each step renews the delayed snap, so a swipe that pauses without an end event still comes
    // to rest on an option.
    scheduleIdleSnap();
    update();
  };
  // Phases are tested as bits, and this block does not return, so an event that both begins and
  // changes starts the pan and also applies its delta.
  if (phase & phaseBegan) {
    m_dragTranslation = 0;
    m_lastHapticIndex = selectedIndex();
    m_panAwaitingMomentum = false;
    // A new number voids the momentum wait of the previous swipe, which might otherwise settle
    // this one halfway.
    ++m_panSequence;
    cancelIdleSnap();
    setInteracting(m_isDragging, true);
  }
  if (phase & phaseChanged) {
    if (isZeroDelta) return;
    // The idle snap may have ended the pan while the fingers were still resting. The next change
    // then opens a fresh one, measured from the option that is now selected.
    if (!m_isPanning) {
      m_dragTranslation = 0;
      m_lastHapticIndex = selectedIndex();
      setInteracting(m_isDragging, true);
    }
    panBy(delta);
  } else if (phase & (phaseEnded | phaseCancelled)) {
    // The end of the touch does not settle yet, as momentum events may follow. The strip holds its
    // place for kMomentumWait, and the first momentum step with a delta clears this flag and takes
    // over.
    m_panAwaitingMomentum = true;
    ++m_panSequence;
    cancelIdleSnap();
    awaitMomentum(m_panSequence);
  } else if (momentumPhase & (phaseBegan | phaseChanged)) {
    if (isZeroDelta) return;
    m_panAwaitingMomentum = false;
    if (!m_isPanning) {
      // Momentum carries on from where the gesture left the strip.
      m_lastHapticIndex = selectedIndex();
      setInteracting(m_isDragging, true);
    }
    panBy(delta);
  } else if (momentumPhase & (phaseEnded | phaseCancelled)) {
    m_panAwaitingMomentum = false;
    cancelIdleSnap();
    // The raw travel is used, and targetIndex() clamps it, so a swipe far past an end lands on the
    // end option.
    settle(targetIndex(m_dragTranslation, m_currentItemSpan));
  }
}

void SlidingOptionSelector::cancelIdleSnap() { ++m_idleSnapSequence; }

void SlidingOptionSelector::scheduleIdleSnap() {
  // Three steps in a row leave three pending calls, but only the last finds its own number in the
  // counter, so the delay runs from the latest step.
  const int sequence = ++m_idleSnapSequence;
  m_time->runAfter(kIdleSnapDelay, this, [this, sequence] {
    // A pan that is already settled needs no snap, and one waiting for momentum is left to
    // awaitMomentum().
    if (m_idleSnapSequence != sequence || !m_isPanning || m_panAwaitingMomentum) return;
    settle(targetIndex(m_dragTranslation, m_currentItemSpan));
  });
}

void SlidingOptionSelector::awaitMomentum(int sequence) {
  m_time->runAfter(kMomentumWait, this, [this, sequence] {
    // Two things can void this call: a newer gesture phase changes the number, or momentum has
    // arrived and cleared the flag.
    if (m_panSequence != sequence || !m_panAwaitingMomentum) return;
    m_panAwaitingMomentum = false;
    settle(targetIndex(m_dragTranslation, m_currentItemSpan));
  });
}

void SlidingOptionSelector::dragChanged(double translation) {
  if (!isEnabled()) return;
  if (!m_isDragging) {
    m_lastHapticIndex = selectedIndex();
    setInteracting(true, m_isPanning);
  }
  // The travel is the whole distance from the press, so it replaces the old value, whereas a pan
  // adds up small deltas.
  m_dragTranslation = translation;
  // The tick follows the raw translation, so no tick is felt in the rubber band past an end.
  tickHaptic(targetIndex(translation, m_pressSpan));
  update();
}

double SlidingOptionSelector::estimatedFling(double translation) const {
  if (m_samples.empty()) return 0;
  const PointerSample& last = m_samples.back();
  const PointerSample* first = &last;
  // Finds the oldest sample within the window before the last one. With samples at 0, 60 and 120
  // ms and x of 0, 30 and 90, the first is too old; the velocity is 60 / 0.06 s = 1000 points per
  // second, and the projection 499 points.
  for (const PointerSample& sample : m_samples) {
    if (last.time - sample.time <= kFlingSampleWindow) {
      first = &sample;
      break;
    }
  }
  const double seconds = std::chrono::duration<double>(last.time - first->time).count();
  // Avoids dividing by zero. The release adds its own sample, so after a pause longer than the
  // window that sample stands alone and there is no fling.
  if (seconds <= 0) return 0;
  const double velocity = (last.x - first->x) / seconds;
  const double predictedEnd = translation + velocity * kFlingProjectionSeconds;
  if (!std::isfinite(predictedEnd)) return 0;
  return predictedEnd - translation;
}

void SlidingOptionSelector::dragEnded(double translation) {
  if (!isEnabled()) {
    settle(std::nullopt);
    return;
  }
  const double span = m_pressSpan;
  // A projection of 499 adds 249.5, within the limit of 288 for a span of 96. After a travel of 90
  // from index 5 the total is 339.5, or 3.54 spans, which leads to index 1.
  const double fling =
      std::clamp(estimatedFling(translation) * 0.5, -kSlidingFlingSpans * span, kSlidingFlingSpans * span);
  settle(targetIndex(translation + fling, span));
}

void SlidingOptionSelector::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  m_pressPoint = event->position();
  // The span is fixed for the whole press, so ticks and the release measure alike even if the
  // widget is resized during the drag.
  m_pressSpan = itemSpan();
  m_samples.clear();
  m_samples.push_back({m_time->now(), event->position().x()});
  event->accept();
}

void SlidingOptionSelector::mouseMoveEvent(QMouseEvent* event) {
  updateItemHover(event->position());
  if (!m_pressPoint) return;
  const double translation = event->position().x() - m_pressPoint->x();
  // The distance counts in both directions, so a vertical move can start the drag as well. Once
  // dragging, the threshold no longer applies, and the strip can be brought back to where it was
  // pressed.
  if (!m_isDragging && QLineF(*m_pressPoint, event->position()).length() < kDragThreshold) return;
  const std::chrono::milliseconds now = m_time->now();
  m_samples.push_back({now, event->position().x()});
  while (m_samples.size() > 2 && now - m_samples.front().time > kFlingSampleWindow) m_samples.pop_front();
  dragChanged(translation);
}

void SlidingOptionSelector::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_pressPoint || event->button() != Qt::LeftButton) return;
  // Clears the press before anything is committed, so an action that hides or disables the control
  // finds no press still pending.
  const QPointF press = *std::exchange(m_pressPoint, std::nullopt);
  const double translation = event->position().x() - press.x();
  if (m_isDragging) {
    m_samples.push_back({m_time->now(), event->position().x()});
    dragEnded(translation);
  } else if (QLineF(press, event->position()).length() < kDragThreshold) {
    if (const std::optional<int> index = itemAt(event->position().x()))
      select(*index, HapticFeedback::Pattern::levelChange);
  }
  m_samples.clear();
}

std::optional<int> SlidingOptionSelector::keyStep(const QKeyEvent& event) {
  // The keypad flag is let through because Qt sets it for arrow keys on macOS. With Shift,
  // Control, Alt or Meta held, the key is left to others.
  if (event.modifiers() & ~Qt::KeypadModifier) return std::nullopt;
  switch (event.key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      return -1;
    case Qt::Key_Right:
    case Qt::Key_Down:
      return 1;
    case Qt::Key_Home:
      return std::numeric_limits<int>::min();
    case Qt::Key_End:
      return std::numeric_limits<int>::max();
    default:
      return std::nullopt;
  }
}

bool SlidingOptionSelector::event(QEvent* event) {
  // Accepting the override makes Qt deliver the key as an ordinary press instead of triggering a
  // shortcut. A disabled control does not claim it.
  if (event->type() == QEvent::ShortcutOverride && isEnabled() && keyStep(*static_cast<QKeyEvent*>(event))) {
    event->accept();
    return true;
  }
  return QWidget::event(event);
}

void SlidingOptionSelector::keyPressEvent(QKeyEvent* event) {
  const std::optional<int> step = keyStep(*event);
  if (!isEnabled() || !step) {
    QWidget::keyPressEvent(event);
    return;
  }
  // Auto-repeated presses step on, as held arrows do elsewhere.
  int index = selectedIndex() + *step;
  if (*step == std::numeric_limits<int>::min()) index = 0;
  if (*step == std::numeric_limits<int>::max()) index = int(m_options.options.size()) - 1;
  select(index, HapticFeedback::Pattern::levelChange);
  // Accepted even when the selection is already at an end, so the key does not travel on to a
  // parent and scroll something there.
  event->accept();
}

void SlidingOptionSelector::enterEvent(QEnterEvent* event) {
  handleContainerHover(true);
  // Hovers the option under the pointer at once, without waiting for the first move.
  updateItemHover(event->position());
  QWidget::enterEvent(event);
}

void SlidingOptionSelector::leaveEvent(QEvent* event) {
  handleContainerHover(false);
  QWidget::leaveEvent(event);
}

void SlidingOptionSelector::focusInEvent(QFocusEvent* event) {
  update();
  QWidget::focusInEvent(event);
}

void SlidingOptionSelector::focusOutEvent(QFocusEvent* event) {
  update();
  QWidget::focusOutEvent(event);
}

void SlidingOptionSelector::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    setFocusPolicy(isEnabled() ? Qt::StrongFocus : Qt::NoFocus);
    if (!isEnabled() && (m_isDragging || m_pressPoint)) {
      // A disabled widget never sees the release: the drag ends here, in the reset branch.
      m_pressPoint.reset();
      m_samples.clear();
      if (m_isDragging) settle(std::nullopt);
    }
    refreshCursor();
    update();
  }
  QWidget::changeEvent(event);
}

void SlidingOptionSelector::hideEvent(QHideEvent* event) {
  // Ends the hover first, which also finishes a pan through the monitor; an unfinished drag
  // returns to its option below. The animation is stopped after both, so a slide they may start
  // does not run on while hidden.
  handleContainerHover(false);
  m_pressPoint.reset();
  m_samples.clear();
  if (m_isDragging) settle(std::nullopt);
  m_offsetAnimation->stop();
  m_cursor.pop();
  QWidget::hideEvent(event);
}

void SlidingOptionSelector::resizeEvent(QResizeEvent* event) {
  // Pans divide by this stored span, so it has to follow the width.
  m_currentItemSpan = itemSpan();
  QWidget::resizeEvent(event);
}

QString SlidingOptionSelector::accessibilityValue() const {
  const std::optional<SlidingOption> selected = option(selectedIndex());
  return selected ? selected->label : QString();
}

QStringList SlidingOptionSelector::accessibilityItems() const {
  QStringList items;
  for (const SlidingOption& choice : m_options.options) {
    items.append(choice.detail ? choice.label + QStringLiteral(", ") + *choice.detail : choice.label);
  }
  return items;
}

QRect SlidingOptionSelector::accessibilityItemRect(int index) const {
  const double span = itemSpan();
  // The rectangle is in widget coordinates, rounded outwards to whole points, and may lie partly
  // or wholly outside the track.
  return QRectF(currentOffset() + span * index, 0, span, kContainerHeight).toAlignedRect();
}

void SlidingOptionSelector::selectAccessibilityItem(int index) {
  // An index outside the list is refused here, because select() would clamp it and commit an end
  // option nobody chose.
  if (index < 0 || index >= m_options.options.size()) return;
  select(index, HapticFeedback::Pattern::levelChange);
}

QSize SlidingOptionSelector::sizeHint() const {
  // Three options ask for 288 points, and an empty list still asks for the width of one. The
  // minimum is one option, since the strip can slide the rest into view.
  return QSize(int(kItemWidth * std::max<qsizetype>(m_options.options.size(), 1)), int(kContainerHeight));
}

QSize SlidingOptionSelector::minimumSizeHint() const { return QSize(int(kItemWidth), int(kContainerHeight)); }

void SlidingOptionSelector::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // A disabled selector fades as one picture, so the strip does not show the track through its texts.
  paintFaded(painter, *this, isEnabled() ? 1.0 : 0.55, [this](QPainter& p) { paintSelector(p); });
}

void SlidingOptionSelector::paintSelector(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  const double w = trackWidth();
  const QRectF track(0, 0, w, kContainerHeight);
  QPainterPath shape;
  shape.addRoundedRect(track, kCornerRadius, kCornerRadius);
  p.fillPath(shape, Palette::withOpacity(Palette::background(), isEnabled() ? 1.0 : 0.65));
  const bool focused = hasFocus();
  const double line = focused ? 1.0 : 0.5;
  QPainterPath edge;
  // A stroke lies half on each side of its path, so the path is moved in by half the line to keep
  // the edge inside the track. The radius shrinks by the same amount, from 12 to 11.5 when
  // focused, to keep the corners parallel.
  edge.addRoundedRect(track.adjusted(line / 2, line / 2, -line / 2, -line / 2), kCornerRadius - line / 2,
                      kCornerRadius - line / 2);
  QPen pen(focused ? Palette::withOpacity(Palette::tintBlue(), 0.7) : Palette::withOpacity(Palette::border(), 0.55),
           line, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
  p.strokePath(edge, pen);

  if (m_options.options.isEmpty()) return;

  // The strip is drawn into a layer so the edge fade can mask it without touching the track under it. The layer
  // takes the density of the device actually painted on (a render() into a denser image redirects the painter).
  const QPaintDevice* target = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
  const qreal dpr = target ? target->devicePixelRatioF() : devicePixelRatioF();
  // Kept between paints: a strip repaints every frame of a drag, and a fresh image that size costs page faults.
  const QSize pixels(int(std::ceil(w * dpr)), int(std::ceil(kContainerHeight * dpr)));
  if (m_rowLayer.size() != pixels) m_rowLayer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
  // With the ratio set before the painter opens, the layer is drawn in the same logical points as
  // the widget. A width of 300 at ratio 2 gives 600 by 88 pixels.
  m_rowLayer.setDevicePixelRatio(dpr);
  // The reused layer still holds the previous frame, which would show through the new one.
  m_rowLayer.fill(Qt::transparent);
  {
    // The enclosing block ends this painter before the layer is drawn onto the widget.
    QPainter row(&m_rowLayer);
    row.setRenderHint(QPainter::Antialiasing);
    row.setRenderHint(QPainter::TextAntialiasing);
    const double span = itemSpan();
    const double offset = currentOffset();
    const int centred = centredIndex();
    const bool interacting = isInteracting();
    const QFontMetricsF labelMetrics(kSlidingLabelRole.font());
    const QFontMetricsF centredMetrics(kSlidingLabelCentredRole.font());
    const QFontMetricsF detailMetrics(kSlidingDetailRole.font());
    for (int i = 0; i < m_options.options.size(); ++i) {
      const QRectF item(offset + span * i, 0, span, kContainerHeight);
      if (item.right() < 0 || item.left() > w) continue;
      const SlidingOption& entry = m_options.options[i];
      const bool isCentred = i == centred;
      const bool hovered = m_hoveredIndex == i && !interacting;
      // Semibold and regular text differ in width, so the text is elided and measured with the
      // metrics of the role it is drawn in.
      const QFontMetricsF& labelFont = isCentred ? centredMetrics : labelMetrics;
      const double available = std::max(span - 2 * kSlidingItemPadding, 0.0);
      const double iconWidth = entry.systemImage ? VornIcon::boxSize(kSlidingIconSize).width() : 0.0;
      const double textRoom = std::max(available - (entry.systemImage ? iconWidth + kSlidingIconSpacing : 0.0), 0.0);
      const QString label = labelFont.elidedText(entry.label, Qt::ElideRight, textRoom);
      const QString detail =
          entry.detail ? detailMetrics.elidedText(*entry.detail, Qt::ElideRight, textRoom) : QString();
      const double textWidth =
          std::max(labelFont.horizontalAdvance(label), entry.detail ? detailMetrics.horizontalAdvance(detail) : 0.0);
      const double contentWidth = (entry.systemImage ? iconWidth + kSlidingIconSpacing : 0.0) + textWidth;
      const double textHeight = labelFont.height() + (entry.detail ? 1 + detailMetrics.height() : 0.0);
      // The symbol and the text are centred together as one block; the label and the detail share
      // the wider of their two widths and are centred within it.
      double x = item.center().x() - contentWidth / 2;
      const double top = item.center().y() - textHeight / 2;

      row.setOpacity(itemOpacity(i));
      if (entry.systemImage) {
        VornIcon(*entry.systemImage, kSlidingIconSize, isCentred ? Palette::textPrimary() : Palette::textTertiary())
            .paint(row, QPointF(x + iconWidth / 2, item.center().y()));
        x += iconWidth + kSlidingIconSpacing;
      }
      row.setFont(isCentred ? kSlidingLabelCentredRole.font() : kSlidingLabelRole.font());
      row.setPen(isCentred || hovered ? Palette::textPrimary() : Palette::textSecondary());
      row.drawText(QRectF(x, top, textWidth, labelFont.height()), Qt::AlignHCenter | Qt::AlignVCenter, label);
      if (entry.detail) {
        row.setFont(kSlidingDetailRole.font());
        row.setPen(isCentred ? Palette::textSecondary() : Palette::textQuaternary());
        row.drawText(QRectF(x, top + labelFont.height() + 1, textWidth, detailMetrics.height()),
                     Qt::AlignHCenter | Qt::AlignVCenter, detail);
      }
    }
    // The painter's opacity also scales the mask, so the value left by the last option would dim
    // both edges.
    row.setOpacity(1);
    // On a track narrower than two fades each takes half, 20 points for a width of 40, so they
    // meet without overlapping.
    const double fade = std::min(kEdgeFadeWidth, w / 2);
    // This mode keeps what is already in the layer and multiplies it by the alpha of the gradient,
    // whose colour does not matter. Only the filled edge bands are changed.
    row.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    QLinearGradient left(0, 0, fade, 0);
    left.setColorAt(0, Qt::transparent);
    left.setColorAt(1, Qt::black);
    row.fillRect(QRectF(0, 0, fade, kContainerHeight), left);
    QLinearGradient right(w - fade, 0, w, 0);
    right.setColorAt(0, Qt::black);
    right.setColorAt(1, Qt::transparent);
    row.fillRect(QRectF(w - fade, 0, fade, kContainerHeight), right);
  }
  p.drawImage(QPointF(0, 0), m_rowLayer);
}

}  // namespace vorn::VornFoundation
