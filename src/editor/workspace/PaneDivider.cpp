/*
 * Turns pointer drags on the strip between two panes into writes of a bound size, and draws the
 * strip's hairline and, on a horizontal one, a capsule that brightens while in use. The mouse
 * handlers measure a translation from the press point and pass it to the drag methods, which leave
 * a clamped value pending; the display tick or the release then flushes it to the binding. Hover
 * and drag state together decide the line's opacity and the capsule's look. A separate event
 * filter swaps a resize cursor back to an arrow over the widget it is installed on.
 */
#include "editor/workspace/PaneDivider.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/tokens/Palette.h"
#include "platform/CanvasDisplayTick.h"

#include <QCursor>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorn {

namespace {

QColor gripRestColor() { return Palette::withOpacity(Palette::textQuaternary(), 0.78); }

// Linear mix per channel, alpha included: a channel going from 0.2 to 0.6 gives 0.4 at amount 0.5.
QColor gripMixColors(const QColor& from, const QColor& to, double amount) {
  const auto mix = [amount](double a, double b) { return a + (b - a) * amount; };
  return QColor::fromRgbF(
      static_cast<float>(mix(from.redF(), to.redF())), static_cast<float>(mix(from.greenF(), to.greenF())),
      static_cast<float>(mix(from.blueF(), to.blueF())), static_cast<float>(mix(from.alphaF(), to.alphaF())));
}

}  // namespace

// ---- Grip -------------------------------------------------------------------------------------------------------

TimelineResizeGrip::TimelineResizeGrip(QWidget* parent) : QWidget(parent) {
  // Presses over the capsule have to reach the divider beneath it, which holds the drag logic.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(static_cast<int>(kWidth), static_cast<int>(kFrameHeight));
  setAccessibleName(QString());
}

QColor TimelineResizeGrip::fillColor(bool active) { return active ? Palette::textSecondary() : gripRestColor(); }

QColor TimelineResizeGrip::fillColor() const {
  return gripMixColors(fillColor(false), fillColor(true), m_activeAmount);
}

void TimelineResizeGrip::setActive(bool active) {
  if (active == m_isActive) return;
  m_isActive = active;
  const double target = active ? 1.0 : 0.0;
  const double seconds = VornFoundation::effectsScaledDuration(0.15);
  // Stopped before either path below, since a running animation would go on overwriting the amount
  // set there.
  if (m_animation) m_animation->stop();
  if (seconds <= 0.001) {
    m_activeAmount = target;
    update();
    return;
  }
  if (!m_animation) {
    m_animation = new QVariantAnimation(this);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
      m_activeAmount = value.toDouble();
      update();
    });
  }
  m_animation->setDuration(std::max(1, static_cast<int>(std::lround(seconds * 1000))));
  // Starts from the amount drawn now, not from 0 or 1, so a reversal halfway through a fade
  // continues without a jump.
  m_animation->setStartValue(m_activeAmount);
  m_animation->setEndValue(target);
  m_animation->start();
}

void TimelineResizeGrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The capsule is centred in the taller frame: with heights 10 and 3 it starts at y = 3.5.
  const QRectF capsule((width() - kWidth) / 2, (height() - kHeight) / 2, kWidth, kHeight);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fillColor());
  painter.drawRoundedRect(capsule, kHeight / 2, kHeight / 2);
}

// ---- Divider ----------------------------------------------------------------------------------------------------

PaneDivider::PaneDivider(Axis axis, VornFoundation::Binding<double> size, double minSize, double maxSize,
                         bool showsLine, QWidget* parent)
    : QWidget(parent),
      m_axis(axis),
      m_size(std::move(size)),
      m_minSize(minSize),
      m_maxSize(maxSize),
      m_showsLine(showsLine),
      m_resizeTick(std::make_unique<CanvasDisplayTick>()) {
  const bool horizontal = axis == Axis::horizontal;
  setObjectName(horizontal ? QStringLiteral("editor.timeline.resizeHandle")
                           : QStringLiteral("editor.panel.resizeHandle"));
  setAccessibleName(horizontal ? QStringLiteral("Resize timeline") : QStringLiteral("Resize panel"));
  setAccessibleDescription(QStringLiteral("Drag to change the panel size"));
  setAttribute(Qt::WA_Hover);
  if (horizontal) {
    setFixedHeight(kHorizontalThickness);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Only the horizontal axis gets a grip; m_grip stays null on a vertical divider, so each use
    // checks it.
    m_grip = new TimelineResizeGrip(this);
  } else {
    setFixedWidth(kVerticalThickness);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  }
}

PaneDivider::~PaneDivider() {
  // Destroyed mid-drag: no refresh may reach a divider that is gone, and the resize cursor must not outlive it.
  tearDownDrag();
  m_cursor.pop();
}

// Only later proposals see the new bounds: neither the stored size nor one already pending is
// clamped again here.
void PaneDivider::setBounds(double minSize, double maxSize) {
  m_minSize = minSize;
  m_maxSize = maxSize;
}

double PaneDivider::hairlineOpacity() const {
  if (isDragging() || m_isHovered) return 0.5;
  return m_showsLine ? 0.25 : 0.0;
}

// The delta is subtracted, so a negative one grows the size: from 300 with bounds 100 to 320, -10
// gives 310 and -40 gives 340, cut to 320. Outside a drag the current bound size serves as the
// start.
double PaneDivider::proposedSize(double delta) const {
  const double start = m_dragStartSize.value_or(m_size.get());
  return std::max(std::min(start - delta, m_maxSize), m_minSize);
}

void PaneDivider::dragChanged(const QPointF& translation) {
  // Latched once per drag because flushes change the bound size while translations still count
  // from the press. From 300, moves of -10 and then -20 give 310 and 320; measured from the live
  // size the second would give 330. Holding a value here is also what makes isDragging() true.
  if (!m_dragStartSize) m_dragStartSize = m_size.get();
  m_pendingSize = proposedSize(m_axis == Axis::vertical ? translation.x() : translation.y());
  m_resizeTick->onTick = [this] { flush(); };
  m_resizeTick->start();
  updateGrip();
  update();
}

void PaneDivider::dragEnded(const QPointF& translation) {
  // Computed before the start size is cleared below, and flushed at once so the release position
  // does not wait for a refresh.
  m_pendingSize = proposedSize(m_axis == Axis::vertical ? translation.x() : translation.y());
  flush();
  m_resizeTick->stop();
  m_resizeTick->onTick = nullptr;
  m_dragStartSize.reset();
  updateGrip();
  update();
}

void PaneDivider::flush() {
  if (!m_pendingSize) return;
  const double value = *m_pendingSize;
  // Cleared before the write, so anything the setter triggers finds no pending size and cannot
  // write it twice.
  m_pendingSize.reset();
  if (m_size.get() != value) m_size.set(value);
}

// Abandons the drag without flushing, so an unwritten size is dropped. Clearing the press point
// makes further moves of the same press do nothing until a new press.
void PaneDivider::tearDownDrag() {
  m_resizeTick->stop();
  m_resizeTick->onTick = nullptr;
  m_pendingSize.reset();
  m_dragStartSize.reset();
  m_pressGlobal.reset();
  m_gestureStarted = false;
}

void PaneDivider::setHovered(bool hovered) {
  // Keeps cursor pushes and pops paired: a repeated enter pushes nothing more, and hiding a
  // divider that isn't hovered pops nothing.
  if (hovered == m_isHovered) return;
  m_isHovered = hovered;
  if (hovered) {
    m_cursor.push(QCursor(m_axis == Axis::vertical ? Qt::SizeHorCursor : Qt::SizeVerCursor));
  } else {
    m_cursor.pop();
  }
  updateGrip();
  update();
}

void PaneDivider::updateGrip() {
  if (m_grip) m_grip->setActive(isDragging() || m_isHovered);
}

void PaneDivider::paintEvent(QPaintEvent*) {
  const double opacity = hairlineOpacity();
  if (opacity <= 0) return;
  QPainter painter(this);
  const QColor line = Palette::withOpacity(Palette::border(), opacity);
  if (m_axis == Axis::horizontal) {
    // Half a point thick around the middle: at height 14 it covers 6.75 to 7.25.
    painter.fillRect(QRectF(0, height() / 2.0 - 0.25, width(), 0.5), line);
  } else {
    painter.fillRect(QRectF(width() / 2.0 - 0.25, 0, 0.5, height()), line);
  }
}

void PaneDivider::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (m_grip) m_grip->move((width() - m_grip->width()) / 2, (height() - m_grip->height()) / 2);
}

void PaneDivider::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // Global coordinates, because the divider can move under the pointer as the panes resize, which
  // would distort a local translation.
  m_pressGlobal = event->globalPosition();
  m_gestureStarted = false;
}

void PaneDivider::mouseMoveEvent(QMouseEvent* event) {
  if (!m_pressGlobal) return QWidget::mouseMoveEvent(event);
  const QPointF translation = event->globalPosition() - *m_pressGlobal;
  // The gesture begins once the pointer has moved a point.
  if (!m_gestureStarted && std::hypot(translation.x(), translation.y()) < 1) return;
  m_gestureStarted = true;
  dragChanged(translation);
}

void PaneDivider::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_pressGlobal || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  const QPointF translation = event->globalPosition() - *m_pressGlobal;
  // The distance is tested again for a release that arrives with no move before it. A drag that
  // came back to its start still counts through the flag, so it is ended properly, while a plain
  // click writes nothing.
  const bool started = m_gestureStarted || std::hypot(translation.x(), translation.y()) >= 1;
  m_pressGlobal.reset();
  m_gestureStarted = false;
  if (started) dragEnded(translation);
}

void PaneDivider::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  setHovered(true);
}

void PaneDivider::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  setHovered(false);
}

void PaneDivider::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  tearDownDrag();
  // A hidden divider gets no leave event.
  setHovered(false);
}

// ---- Cursor reset -----------------------------------------------------------------------------------------------

HoverCursorReset* HoverCursorReset::install(QWidget* widget) {
  auto* reset = new HoverCursorReset(widget);
  // Without tracking, move events would arrive only while a button is held.
  widget->setMouseTracking(true);
  widget->installEventFilter(reset);
  return reset;
}

// Observes only: the event is passed on to the base class whatever happens to the cursor.
bool HoverCursorReset::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseMove || event->type() == QEvent::HoverMove) {
    const QCursor* current = QGuiApplication::overrideCursor();
    if (current) {
      const Qt::CursorShape shape = current->shape();
      if (shape == Qt::SizeHorCursor || shape == Qt::SizeVerCursor || shape == Qt::SplitHCursor ||
          shape == Qt::SplitVCursor) {
        // Replaces the top override cursor instead of removing it, so the stack keeps its depth
        // and whoever pushed the entry can still pop it. Other shapes, such as a wait cursor, stay
        // as they are.
        QGuiApplication::changeOverrideCursor(QCursor(Qt::ArrowCursor));
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace vorn
