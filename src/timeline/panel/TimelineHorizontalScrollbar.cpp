/*
 * Draws the timeline's horizontal scrollbar and turns clicks, drags and accessibility steps on it
 * into a scroll offset. The geometry is worked out afresh from the bar's width and the state's
 * zoom, offset and duration whenever a paint, layout or gesture asks for it. The rail and the
 * thumb hand their mouse gestures to the bar, which converts track positions into seconds and
 * writes the offset through storeOffset. The thumb is not moved there: the layout's change signal
 * leads back to relayout, which places it. A thumb drag must finish with thumbDragEnded, since its
 * grab offset lasts until then.
 */
#include "timeline/panel/TimelineHorizontalScrollbar.h"

#include "design/foundation/ControlConventions.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/tokens/Palette.h"
#include "editor/TimelineState.h"
#include "media/HardwareProfile.h"
#include "platform/MainThread.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

// Used both for the width given to the geometry and for the track's left edge, so computed
// positions match the child widgets.
constexpr double kLabelColumnWidth = 288;
constexpr double kRailHeight = 4;
constexpr double kThumbHeight = 6;

QColor panelTone() { return Palette::background(); }
QColor borderTone(double opacity) { return Palette::withOpacity(Palette::border(), opacity); }

// Half the shorter side as radius gives round ends and still fits a rectangle narrower than it is
// high. An empty rectangle draws nothing.
void fillCapsule(QPainter& painter, const QRectF& rect, const QColor& color) {
  if (rect.width() <= 0 || rect.height() <= 0) return;
  QPainterPath path;
  const double radius = std::min(rect.height(), rect.width()) / 2;
  path.addRoundedRect(rect, radius, radius);
  painter.fillPath(path, color);
}

// The rail: pages on a click left or right of the thumb, once the press ends without moving.
class ScrollbarRail final : public QWidget {
 public:
  ScrollbarRail(TimelineHorizontalScrollbar& bar, QWidget* parent) : QWidget(parent), m_bar(bar) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double opacity = m_bar.geometryNow().isScrollable() ? 0.22 : 0.12;
    fillCapsule(painter, QRectF(0, (height() - kRailHeight) / 2, width(), kRailHeight), borderTone(opacity));
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // The rail fills the track from its origin, so this position is already in the track
    // coordinates railGestureEnded expects.
    m_press = event->position();
    event->accept();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton || !m_press) return QWidget::mouseReleaseEvent(event);
    const QPointF press = *m_press;
    m_press.reset();
    m_bar.railGestureEnded(event->position(), event->position() - press);
    event->accept();
  }

 private:
  TimelineHorizontalScrollbar& m_bar;
  std::optional<QPointF> m_press;
};

}  // namespace

// ---- Geometry ------------------------------------------------------------------------------------------------

TimelineScrollbarGeometry TimelineScrollbarGeometry::make(double areaWidth, double pixelsPerSecond, double scrollOffset,
                                                          double timelineDuration) {
  // Example: an area of 612 at 100 pixels per second, offset 10, duration 60 gives a track of 600
  // showing 6 s, maxScroll 54, a thumb of 600 * 6 / 60 = 60, travel 540 and thumbX 540 * 10 / 54 =
  // 100.
  TimelineScrollbarGeometry g;
  g.trackWidth = std::max(areaWidth - kTrailingMargin, 0.0);
  // The floor of 1 keeps the division below away from zero.
  const double pps = std::max(pixelsPerSecond, 1.0);
  g.visibleDuration = g.trackWidth / pps;
  g.contentDuration = std::max(timelineDuration, kMinimumDuration);
  // When everything fits, the thumb fills the track, and maxScroll, scroll and travel stay 0
  // whatever offset was passed in.
  if (g.trackWidth <= 0 || g.visibleDuration >= g.contentDuration) {
    g.thumbWidth = g.trackWidth;
    return g;
  }
  g.maxScroll = std::max(g.contentDuration - g.visibleDuration, 0.0);
  // The offset passed in may lie past the end, for example after the timeline got shorter. It is
  // pinned in this result only, not in the layout state.
  g.scroll = std::min(std::max(scrollOffset, 0.0), g.maxScroll);
  // On a track of 600, 6 s of 600 s would give a thumb of 6, which is raised to 36. A track
  // narrower than the minimum gets a thumb of its own width, leaving no travel and so nothing to
  // scroll.
  g.thumbWidth =
      std::min(std::max(g.trackWidth * g.visibleDuration / g.contentDuration, kMinimumThumbWidth), g.trackWidth);
  g.travel = std::max(g.trackWidth - g.thumbWidth, 0.0);
  // Scaling by travel, not by track width, lets a thumb held at the minimum width still end flush
  // with the track at maxScroll.
  g.thumbX = g.maxScroll > 0 ? g.travel * g.scroll / g.maxScroll : 0;
  return g;
}

// With 6 s visible and maxScroll 54, a click right of the thumb goes from 10 to 16 and from 50 to
// 54; one left of it goes from 10 to 4. Both thumb edges count as the thumb and change nothing.
double TimelineScrollbarGeometry::pagedOffset(double x) const {
  if (x < thumbX) return std::min(maxScroll, std::max(scroll - visibleDuration, 0.0));
  if (x > thumbX + thumbWidth) return std::min(maxScroll, std::max(scroll + visibleDuration, 0.0));
  return scroll;
}

// The inverse of the thumbX formula: with travel 540 and maxScroll 54, an edge at 270 gives 27 s.
// Without travel the division has no meaning, hence the early 0.
double TimelineScrollbarGeometry::offsetForThumbEdge(double edge) const {
  if (!(travel > 0)) return 0;
  return maxScroll * std::clamp(edge, 0.0, travel) / travel;
}

// The fraction is cut off, not rounded: 10 of 54 reports 18.
int TimelineScrollbarGeometry::percent() const {
  if (!(maxScroll > 0)) return 0;
  const double ratio = std::min(scroll / maxScroll, 1.0);
  return ratio < 0 ? 0 : static_cast<int>(100 * ratio);
}

// ---- Thumb ---------------------------------------------------------------------------------------------------

TimelineScrollbarThumb::TimelineScrollbarThumb(TimelineHorizontalScrollbar& bar, QWidget* parent)
    : QWidget(parent), m_bar(bar) {
  VornFoundation::installAccessibilityFactory();
  VornFoundation::setAccessibility(this, QStringLiteral("timeline-horizontal-scrollbar-thumb"),
                                   QStringLiteral("Timeline horizontal scrollbar thumb"));
}

QString TimelineScrollbarThumb::accessibilityValue() const {
  return QStringLiteral("%1 percent").arg(m_bar.geometryNow().percent());
}

void TimelineScrollbarThumb::accessibilityIncrement() { m_bar.stepPage(1); }

void TimelineScrollbarThumb::accessibilityDecrement() { m_bar.stepPage(-1); }

void TimelineScrollbarThumb::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor color = m_bar.geometryNow().isScrollable() ? Palette::withOpacity(Palette::textTertiary(), 0.72)
                                                          : Palette::withOpacity(Palette::textQuaternary(), 0.24);
  fillCapsule(painter, QRectF(0, (height() - kThumbHeight) / 2, width(), kThumbHeight), color);
}

void TimelineScrollbarThumb::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // Kept in track coordinates because the thumb moves under the pointer during the drag, which
  // would shift positions measured from the thumb itself.
  m_pressInTrack = mapToParent(event->position());
  event->accept();
}

void TimelineScrollbarThumb::mouseMoveEvent(QMouseEvent* event) {
  if (!m_pressInTrack || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
  m_bar.thumbDragChanged(*m_pressInTrack, mapToParent(event->position()));
  event->accept();
}

void TimelineScrollbarThumb::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !m_pressInTrack) return QWidget::mouseReleaseEvent(event);
  m_pressInTrack.reset();
  m_bar.thumbDragEnded();
  event->accept();
}

// ---- Bar -----------------------------------------------------------------------------------------------------

TimelineHorizontalScrollbar::TimelineHorizontalScrollbar(TimelineState& state, QWidget* parent)
    : QWidget(parent), m_state(state) {
  assertMainThread();
  setObjectName(QStringLiteral("timeline-horizontal-scrollbar"));
  setFixedHeight(kHeight);
  m_track = new QWidget(this);
  m_rail = new ScrollbarRail(*this, m_track);
  VornFoundation::setAccessibility(m_rail, QStringLiteral("timeline-horizontal-scrollbar-rail"),
                                   QStringLiteral("Timeline horizontal scrollbar rail"));
  m_thumb = new TimelineScrollbarThumb(*this, m_track);
  const auto follow = [this] { relayout(); };
  connect(&state.layout(), &TimelineLayoutState::pixelsPerSecondChanged, this, follow);
  connect(&state.layout(), &TimelineLayoutState::scrollOffsetChanged, this, follow);
  connect(&state, &TimelineState::timelineChanged, this, follow);
  // No signal has fired yet, so the first layout is made by hand.
  relayout();
}

TimelineHorizontalScrollbar::~TimelineHorizontalScrollbar() = default;

TimelineScrollbarGeometry TimelineHorizontalScrollbar::geometryNow() const {
  return TimelineScrollbarGeometry::make(std::max(width() - kLabelColumnWidth, 0.0), m_state.layout().pixelsPerSecond(),
                                         m_state.layout().scrollOffset(), m_state.timeline().duration());
}

void TimelineHorizontalScrollbar::relayout() {
  const TimelineScrollbarGeometry g = geometryNow();
  const int trackWidth = static_cast<int>(std::round(g.trackWidth));
  m_track->setGeometry(static_cast<int>(kLabelColumnWidth), 0, trackWidth, height());
  m_track->setVisible(trackWidth > 0);
  m_rail->setGeometry(0, 0, trackWidth, height());
  m_thumb->setGeometry(static_cast<int>(std::round(g.thumbX)), 0, static_cast<int>(std::round(g.thumbWidth)), height());
  // A bar with nothing to scroll lets clicks on the thumb fall through to the rail, which ignores them.
  m_thumb->setAttribute(Qt::WA_TransparentForMouseEvents, !g.isScrollable());
  m_thumb->raise();
  // The colours depend on isScrollable, which can change while the rectangles stay the same, so
  // both are repainted explicitly.
  m_rail->update();
  m_thumb->update();
}

void TimelineHorizontalScrollbar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void TimelineHorizontalScrollbar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), panelTone());
  painter.fillRect(QRectF(0, 0, width(), 0.5), borderTone(0.22));
  painter.fillRect(QRectF(0, height() - 0.5, width(), 0.5), borderTone(0.18));
}

void TimelineHorizontalScrollbar::storeOffset(double offset, bool animated) {
  // A paging animation still running would overwrite the new offset on its next tick, so it stops
  // before anything is written.
  if (m_paging) m_paging->stop();
  TimelineLayoutState& layout = m_state.layout();
  if (!animated) {
    layout.setScrollOffset(offset);
    return;
  }
  const HardwareProfile& hardware = HardwareProfile::orShared(m_hardware);
  const int ms = static_cast<int>(
      std::lround(1000 * VornFoundation::effectsScaledDuration(kPagingSeconds, hardware.effectsIntensity())));
  // A duration scaled down to 0 ms skips the animation and jumps; unscaled, 0.15 s gives 150 ms.
  if (ms <= 0) {
    layout.setScrollOffset(offset);
    return;
  }
  auto* animation = new QVariantAnimation(this);
  animation->setStartValue(layout.scrollOffset());
  animation->setEndValue(offset);
  animation->setDuration(ms);
  animation->setEasingCurve(QEasingCurve::OutCubic);
  connect(animation, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { m_state.layout().setScrollOffset(value.toDouble()); });
  // The animation deletes itself when it stops, and the guarded pointer then becomes null by
  // itself.
  m_paging = animation;
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void TimelineHorizontalScrollbar::railGestureEnded(QPointF location, QPointF translation) {
  const TimelineScrollbarGeometry g = geometryNow();
  // Movement is measured as a straight distance: (2, 2) is about 2.8 and still a click, (3, 1) is
  // about 3.2 and is not.
  if (!g.isScrollable() || std::hypot(translation.x(), translation.y()) > kClickSlop) return;
  storeOffset(g.pagedOffset(location.x()), true);
}

void TimelineHorizontalScrollbar::thumbDragChanged(QPointF startLocation, QPointF location) {
  const TimelineScrollbarGeometry g = geometryNow();
  if (!g.isScrollable()) return;
  // Fixed by the first move and reused, because thumbX changes as the drag scrolls. With the thumb
  // at 100 and a press at 120 the grab is 20; moving to 290 then puts the edge at 270.
  const double grab = m_dragGrabOffsetX.value_or(startLocation.x() - g.thumbX);
  m_dragGrabOffsetX = grab;
  storeOffset(g.offsetForThumbEdge(location.x() - grab), false);
}

// A grab offset left behind would make the next drag jump to where the earlier one held the thumb.
void TimelineHorizontalScrollbar::thumbDragEnded() { m_dragGrabOffsetX.reset(); }

// Only the sign counts: above 0 goes a page on, anything else a page back. The offset is written
// at once, without animation.
void TimelineHorizontalScrollbar::stepPage(int direction) {
  const TimelineScrollbarGeometry g = geometryNow();
  if (!g.isScrollable()) return;
  storeOffset(
      direction > 0 ? std::min(g.maxScroll, g.scroll + g.visibleDuration) : std::max(g.scroll - g.visibleDuration, 0.0),
      false);
}

}  // namespace vorn
