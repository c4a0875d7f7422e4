/*
 * Paints the timeline's tick strip and turns pointer, wheel and accessibility input into seeks and
 * zooms on the shared TimelineState. Nothing about the ticks is cached: zoom and scroll signals
 * from the layout ask for a repaint, and painting reads the current values afresh. A left press in
 * the tick area starts a drag, moves feed dragChanged, and the release calls dragEnded to close
 * the scrub. Wheel events arrive through an event filter on the application, which is installed
 * only while the ruler is both active and shown.
 */
#include "timeline/RulerView.h"

#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "editor/TimecodeText.h"
#include "editor/TimelineState.h"
#include "modifiers/NumberText.h"
#include "platform/MainThread.h"
#include "timeline/PlayheadView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vorn {
namespace {

constexpr double kLabelWidth = 288;
constexpr double kRulerHeight = 22;
const char* const kMoveToStartAction = "Move playhead to ruler start";

// One accessibility element for the whole ruler: its value is the playhead's timecode and its one
// action moves the playhead to the start.
class RulerAccessible : public QAccessibleWidget {
 public:
  explicit RulerAccessible(RulerView* ruler) : QAccessibleWidget(ruler, QAccessible::Button) {}
  QString text(QAccessible::Text kind) const override {
    auto* ruler = static_cast<RulerView*>(widget());
    if (kind == QAccessible::Name) return QStringLiteral("Timeline ruler");
    if (kind == QAccessible::Value) return ruler->accessibilityValue();
    return QAccessibleWidget::text(kind);
  }
  // Ticks and labels are painted, not widgets, so assistive tools find nothing below the ruler
  // itself.
  int childCount() const override { return 0; }
  QStringList actionNames() const override { return {QString::fromLatin1(kMoveToStartAction)}; }
  void doAction(const QString& name) override {
    // Other action names are ignored, which matches actionNames offering just this one.
    if (name == QLatin1String(kMoveToStartAction)) static_cast<RulerView*>(widget())->moveToRulerStart();
  }
};

// Qt asks with the class name from the meta-object, so the namespace is part of the string to
// match. Returning null leaves other objects to the remaining factories.
QAccessibleInterface* rulerAccessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("vorn::RulerView") && object && object->isWidgetType())
    return new RulerAccessible(static_cast<RulerView*>(object));
  return nullptr;
}

// Pads to two digits, so 5 becomes "05" and a label reads "2:05" rather than "2:5".
QString pad2(qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

}  // namespace

RulerView::RulerView(TimelineState& state, bool isActive, ZoomHandler onZoom, QWidget* parent)
    : QWidget(parent), m_state(state), m_isActive(isActive), m_onZoom(std::move(onZoom)) {
  // A function-local static runs its initializer once per process, so creating several rulers
  // still installs the factory once.
  static const bool factoryInstalled = (QAccessible::installFactory(rulerAccessibleFactory), true);
  Q_UNUSED(factoryInstalled);
  setObjectName(QStringLiteral("timeline-ruler"));
  setAccessibleName(QStringLiteral("Timeline ruler"));
  // Without tracking, moves would arrive only while a button is down, and the hover position that
  // anchors a zoom would go stale.
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  const TimelineLayoutState& layout = m_state.layout();
  connect(&layout, &TimelineLayoutState::pixelsPerSecondChanged, this, qOverload<>(&QWidget::update));
  connect(&layout, &TimelineLayoutState::scrollOffsetChanged, this, qOverload<>(&QWidget::update));
  connect(&layout, &TimelineLayoutState::showRulersChanged, this, &RulerView::updateHeight);
  // Assistive tools are told of a new value only through this event; the string is built anew from
  // the state each time.
  connect(&m_state, &TimelineState::accessibilityPlayheadTimeChanged, this, [this] {
    QAccessibleValueChangeEvent change(this, accessibilityValue());
    QAccessible::updateAccessibility(&change);
  });
  updateHeight();
}

RulerView::~RulerView() { removeScrollMonitor(); }

// Switched-off rulers collapse to zero height but the widget is not hidden, so the wheel filter
// may stay installed. handleScroll then turns events away because the tick area is empty.
void RulerView::updateHeight() { setFixedHeight(m_state.layout().showRulers() ? int(kRulerHeight) : 0); }

QRectF RulerView::tickArea() const {
  // A widget narrower than the label column gets a zero width here, never a negative one.
  return QRectF(kLabelWidth, 0, std::max(width() - kLabelWidth, 0.0), height());
}

QRectF RulerView::tickAreaInWindow() const {
  if (!window() || !isVisible()) return {};
  const QRectF local = tickArea();
  const QPoint topLeft = mapTo(window(), local.topLeft().toPoint());
  return QRectF(topLeft, local.size());
}

// The interval between major ticks picks the format, so labels in one drawing share a style. With
// an interval of 60 or more, 125 seconds reads "2:05"; from 1 up to 60, 45 reads "45s" and 75
// reads "1:15"; below 1, half a second reads "0.5s".
QString RulerView::tickLabel(double seconds, double major) {
  if (major >= 60) {
    const auto n = static_cast<qint64>(std::trunc(seconds));
    return QString::number(n / 60) + QLatin1Char(':') + pad2(n % 60);
  }
  if (major >= 1) {
    const auto n = static_cast<qint64>(std::round(seconds));
    if (n < 60) return QString::number(n) + QLatin1Char('s');
    return QString::number(n / 60) + QLatin1Char(':') + pad2(n % 60);
  }
  return formatFixed(seconds, 1) + QLatin1Char('s');
}

double RulerView::labelCentre(double tickX, double labelWidth, double areaWidth) {
  // The playhead rests at the start, its head centred on the first tick: the first label begins past it.
  const double leftEdge = PlayheadView::kHeadVisualSize.width() / 2 + 1;
  const double half = labelWidth / 2;
  // In an area too narrow for both the head and the label, the lower limit falls back to the
  // middle.
  const double lowest = std::min(leftEdge + half, areaWidth / 2);
  // The inner max keeps the upper limit from dropping below the lower one, which std::clamp
  // requires. For example, a 20 point label on a tick at 498 in a 500 point area is centred at
  // 490, so it ends at the edge.
  return std::clamp(std::round(tickX), lowest, std::max(areaWidth - half, lowest));
}

void RulerView::drawTicks(QPainter& painter, QSizeF size) const {
  const TimelineLayoutState& layout = m_state.layout();
  const auto [minor, major] = layout.rulerTickIntervals();
  const double s0 = layout.scrollOffset();
  const double p = layout.pixelsPerSecond();
  const double w = size.width();
  const double h = size.height();
  // The loops below divide by these values and step by them, so zero would never finish. The
  // negated form also rejects NaN, which a plain "<= 0" test would let through.
  if (!(minor > 0) || !(major > 0) || !(p > 0) || !std::isfinite(s0)) return;
  // The range reaches one major interval past the window on both sides, but never before time
  // zero.
  const double start = std::max(s0 - major, 0.0);
  const double end = s0 + w / p + major;
  const QColor light = Palette::textPrimary();
  painter.save();
  painter.setPen(QPen(Palette::withOpacity(light, 0.06), 0.5));
  // Starts on a multiple of the interval, so ticks stay tied to time while scrolling: with an
  // interval of 0.5 and a start of 3.2, the first tick is at 3.0. Ticks that land in the margin
  // are skipped by the x test.
  for (double t = minor * std::floor(start / minor); t <= end; t += minor) {
    const double x = (t - s0) * p;
    if (x >= 0 && x <= w) painter.drawLine(QPointF(x, h - 3), QPointF(x, h));
  }
  const QFont font = VornTypography::technical.font();
  const QColor labelColor = Palette::textTertiary();
  for (double t = major * std::floor(start / major); t <= end; t += major) {
    const double x = (t - s0) * p;
    if (!(x >= 0 && x <= w)) continue;
    painter.setPen(QPen(Palette::withOpacity(light, 0.15), 0.5));
    painter.drawLine(QPointF(x, h - 7), QPointF(x, h));
    painter.setFont(font);
    painter.setPen(labelColor);
    const QString label = tickLabel(std::max(t, 0.0), major);
    const double centreX = labelCentre(x, QFontMetricsF(font).horizontalAdvance(label), w);
    // The 80 point box is centred on centreX, so the centred text lands exactly where labelCentre
    // put it.
    painter.drawText(QRectF(centreX - 40, h * 0.5 - 8, 80, 16), Qt::AlignCenter, label);
  }
  painter.restore();
}

void RulerView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Palette::background());
  painter.fillRect(QRectF(0, height() - 0.5, width(), 0.5), Palette::withOpacity(Palette::timelineBorder(), 0.3));
  const QRectF ticks = tickArea();
  // The origin moves first, so the clip and drawTicks both work in tick-area coordinates, where x
  // = 0 is the scroll offset.
  painter.translate(ticks.topLeft());
  painter.setClipRect(QRectF(QPointF(0, 0), ticks.size()));
  painter.setRenderHint(QPainter::Antialiasing);
  drawTicks(painter, ticks.size());
}

// Works for the first press as well as for later moves: the scrubbing flag is raised once, the
// bypass follows the key on each call, and both are set before the seek.
void RulerView::dragChanged(QPointF location, QPointF predictedEnd, bool commandHeld) {
  assertMainThread();
  if (!m_state.isScrubbingPlayhead()) m_state.setScrubbingPlayhead(true);
  m_state.setSnapBypassed(commandHeld);
  // Snapping depends on how far the drag is predicted to run on. Four times that distance must be
  // at most 400, so a predicted end up to 100 points away still snaps and a faster flick does not.
  const bool snapping = std::hypot(4 * (predictedEnd.x() - location.x()), 4 * (predictedEnd.y() - location.y())) <= 400;
  const TimelineLayoutState& layout = m_state.layout();
  // At 100 pixels per second and a scroll offset of 3, x = 200 gives 5 seconds. A drag can leave
  // the area on the left, hence the floor at zero.
  const double time = std::max(location.x() / layout.pixelsPerSecond() + layout.scrollOffset(), 0.0);
  m_state.seek(time, snapping);
}

void RulerView::dragEnded() {
  assertMainThread();
  // Clears the bypass so a key held during this drag does not carry over to later work.
  if (m_state.snapBypassed()) m_state.setSnapBypassed(false);
  m_state.endPlayheadScrub();
}

void RulerView::mousePressEvent(QMouseEvent* event) {
  const QRectF ticks = tickArea();
  if (event->button() != Qt::LeftButton || !ticks.contains(event->position())) {
    // The base class ignores the press, so Qt offers it to the parent.
    QWidget::mousePressEvent(event);
    return;
  }
  m_dragging = true;
  const QPointF local = event->position() - ticks.topLeft();
  m_drag.begin(local, event->timestamp());
  // The press itself seeks, so a click without any movement already moves the playhead. By default
  // Qt reports the Command key as ControlModifier on macOS.
  dragChanged(local, m_drag.predictedEndLocation(), event->modifiers().testFlag(Qt::ControlModifier));
}

void RulerView::mouseMoveEvent(QMouseEvent* event) {
  const QRectF ticks = tickArea();
  const QPointF local = event->position() - ticks.topLeft();
  // Remembered even without a drag, as the anchor for handleScroll. It keeps its last value when
  // the pointer leaves the ticks.
  if (ticks.contains(event->position())) m_hoverContentX = local.x();
  if (!m_dragging) return;
  m_drag.move(local, event->timestamp());
  dragChanged(local, m_drag.predictedEndLocation(), event->modifiers().testFlag(Qt::ControlModifier));
}

void RulerView::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_dragging || event->button() != Qt::LeftButton) return;
  m_dragging = false;
  dragEnded();
}

void RulerView::setActive(bool active) {
  if (m_isActive == active) return;
  m_isActive = active;
  // Activating a hidden ruler installs nothing yet; showEvent does it when the ruler appears.
  if (m_isActive && isVisible()) {
    installScrollMonitor();
  } else if (!m_isActive) {
    removeScrollMonitor();
  }
}

void RulerView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (m_isActive) installScrollMonitor();
}

void RulerView::hideEvent(QHideEvent* event) {
  removeScrollMonitor();
  QWidget::hideEvent(event);
}

void RulerView::installScrollMonitor() {
  // The flag pairs each install with one removal, since both setActive and showEvent can ask for
  // it.
  if (m_scrollMonitorInstalled || !qApp) return;
  qApp->installEventFilter(this);
  m_scrollMonitorInstalled = true;
}

void RulerView::removeScrollMonitor() {
  if (!m_scrollMonitorInstalled) return;
  if (qApp) qApp->removeEventFilter(this);
  m_scrollMonitorInstalled = false;
}

bool RulerView::eventFilter(QObject* watched, QEvent* event) {
  // The application-wide filter sees every wheel event once per receiver up the parent chain; only
  // look at it where it is first delivered.
  if (event->type() == QEvent::Wheel && watched->isWidgetType()) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    // Returning true stops the event here, so a wheel turn that zoomed does not also scroll the
    // widget below.
    if (handleScroll(wheel)) return true;
  }
  return QWidget::eventFilter(watched, event);
}

bool RulerView::handleScroll(QWheelEvent* event) {
  const QRectF frame = tickAreaInWindow();
  if (frame.isNull() || frame.isEmpty() || !window()) return false;
  // Only when nothing above the ruler (a popup, a panel) covers the pointer.
  const QPointF global = event->globalPosition();
  QWidget* under = QApplication::widgetAt(global.toPoint());
  if (under && under != this && !isAncestorOf(under)) return false;
  const QPointF inWindow = window()->mapFromGlobal(global);
  if (!frame.contains(inWindow)) return false;
  QPointF delta = event->pixelDelta();
  // Devices without pixel deltas report 120 units per wheel notch, which becomes 10 points.
  if (delta.isNull()) delta = QPointF(event->angleDelta()) / 120.0 * 10.0;
  const double dx = delta.x();
  const double dy = delta.y();
  // Only a mostly vertical movement zooms; sideways or exactly diagonal scrolling passes on to
  // other receivers.
  if (!(std::abs(dx) < std::abs(dy)) || dy == 0) return false;
  const double anchor = m_hoverContentX > 0 ? m_hoverContentX : inWindow.x() - frame.left();
  // One upward notch (dy = 10) gives a factor of 1.2 and one downward notch gives 0.8.
  const double factor = 1 + 0.02 * dy;
  if (m_onZoom) {
    m_onZoom(factor, anchor);
  } else {
    TimelineLayoutState& layout = m_state.layout();
    layout.zoom(factor, anchor);
    // Zooming changes how much time fits in the view, so the offset is clamped again afterwards.
    // Timelines under 10 seconds are treated as 10 seconds long.
    layout.clampScrollOffset(layout.cachedViewportContentWidth(), std::max(m_state.timeline().duration(), 10.0));
  }
  event->accept();
  return true;
}

QString RulerView::accessibilityValue() const {
  return QStringLiteral("Playhead ") + timecodeString(std::max(m_state.accessibilityPlayheadTime(), 0.0),
                                                      m_state.timeline().settings.frameRate);
}

// Seeks with snapping off, so the request is for time zero itself.
void RulerView::moveToRulerStart() { m_state.seek(0, false); }

}  // namespace vorn
