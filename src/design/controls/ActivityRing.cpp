/*
 * Animates and paints a circular progress ring. RingSpin stores the position of an endless
 * animation and asks its target widget to repaint; paintEvent then hands that position to
 * paintRing. paintRing is static and takes everything it draws as arguments, so another widget can
 * paint the same ring with a RingSpin of its own. Spinning follows visibility: showEvent,
 * hideEvent and setOptions keep the animation running only for an indeterminate ring on show.
 */
#include "design/controls/ActivityRing.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/tokens/Palette.h"

#include <QAccessible>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vorn::VornFoundation {

// The target is also the QObject parent, so it deletes this object and the raw pointer does not
// outlive it. It must not be null, since each tick calls update on it.
RingSpin::RingSpin(QWidget* target) : QObject(target), m_target(target), m_animation(new QVariantAnimation(this)) {
  m_animation->setStartValue(0.0);
  m_animation->setEndValue(1.0);
  m_animation->setDuration(kTurnMilliseconds);
  m_animation->setLoopCount(-1);
  connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    m_turns = value.toDouble();
    m_target->update();
  });
}

void RingSpin::setSpinning(bool spinning) {
  if (spinning == isSpinning()) return;
  if (spinning) {
    m_animation->start();
  } else {
    m_animation->stop();
    // Stopping leaves the last position in place, so it is reset by hand and the next spin's first
    // frame starts from 0.
    m_turns = 0.0;
    m_target->update();
  }
}

bool RingSpin::isSpinning() const { return m_animation->state() == QAbstractAnimation::Running; }

namespace Surface {

ActivityRing::ActivityRing(const ActivityRingOptions& options, QWidget* parent)
    : QWidget(parent), m_options(options), m_spin(new RingSpin(this)) {
  installAccessibilityFactory();
  setAttribute(Qt::WA_TranslucentBackground);
  setProperty("accessibilityRole", int(QAccessible::ProgressBar));
  setAccessibleName(tr("Progress"));
  setFixedSize(sizeHint());
}

void ActivityRing::setOptions(const ActivityRingOptions& options) {
  // The text is taken before the options change so that the signal is sent only when it differs:
  // going from 0.501 to 0.509 stays at "50 percent" and sends nothing.
  const QString before = accessibilityValue();
  m_options = options;
  setFixedSize(sizeHint());
  m_spin->setSpinning(m_options.indeterminate && isVisible());
  update();
  if (accessibilityValue() != before) Q_EMIT accessibilityChanged();
}

QSize ActivityRing::sizeHint() const {
  // Rounds up so a fractional diameter is not cut off, and keeps at least one point: 13.2 gives
  // 14.
  const int side = std::max(1, int(std::ceil(m_options.diameter)));
  return QSize(side, side);
}

double ActivityRing::clampedValue(double value) {
  // std::clamp would pass NaN through, and the percentage could not then be converted to int.
  if (std::isnan(value)) return 0.0;
  return std::clamp(value, 0.0, 1.0);
}

QString ActivityRing::accessibilityValueText(double value, bool indeterminate) {
  if (indeterminate) return tr("In progress");
  return tr("%1 percent").arg(static_cast<int>(clampedValue(value) * 100.0));
}

QString ActivityRing::accessibilityValue() const {
  return accessibilityValueText(m_options.value, m_options.indeterminate);
}

void ActivityRing::showEvent(QShowEvent* event) {
  m_spin->setSpinning(m_options.indeterminate);
  QWidget::showEvent(event);
}

void ActivityRing::hideEvent(QHideEvent* event) {
  m_spin->setSpinning(false);
  QWidget::hideEvent(event);
}

void ActivityRing::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double d = m_options.diameter;
  // Centres the exact diameter in the rounded-up widget: 13.2 in 14 leaves 0.4 on each side.
  const QRectF frame((width() - d) / 2, (height() - d) / 2, d, d);
  paintRing(painter, frame, m_options, m_spin->turns(), Palette::withOpacity(Palette::textTertiary(), 0.35),
            Palette::textSecondary(), Palette::panel());
}

void ActivityRing::paintRing(QPainter& painter, const QRectF& frame, const ActivityRingOptions& options, double turns,
                             const QColor& track, const QColor& arc, const QColor& rim) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const double line = options.lineWidth;
  // The stroke is centred on the circle, like a stroked shape that fills its frame.
  const QRectF circle = frame.adjusted(line / 2, line / 2, -line / 2, -line / 2);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(track, line, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  painter.drawEllipse(circle);

  // Qt's angles run counter-clockwise from three o'clock in sixteenths of a degree.
  const double fraction = options.indeterminate ? 0.28 : clampedValue(options.value);
  if (fraction > 0) {
    // Clockwise is negative here. A quarter turn gives -90 degrees, six o'clock; a determinate
    // value of 0.25 starts at 90 and spans -90, from twelve to three o'clock.
    const double startDegrees = options.indeterminate ? -360.0 * turns : 90.0;
    painter.setPen(QPen(arc, line, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
    painter.drawArc(circle, int(std::lround(startDegrees * 16)), -int(std::lround(fraction * 360.0 * 16)));
  }

  if (options.showsPip) {
    const double d = frame.width();
    const QPointF centre = frame.center() + QPointF(-0.32 * d, -0.32 * d);
    const double pip = 0.26 * d;
    painter.setPen(Qt::NoPen);
    painter.setBrush(rim);
    // The rim goes first, half a point larger all round, so the dot drawn over it leaves a thin
    // border. With a frame of 14 the dot is 3.64 across, 4.48 left of and above the centre.
    painter.drawEllipse(centre, pip / 2 + 0.5, pip / 2 + 0.5);
    painter.setBrush(arc);
    painter.drawEllipse(centre, pip / 2, pip / 2);
  }
  painter.restore();
}

}  // namespace Surface
}  // namespace vorn::VornFoundation
