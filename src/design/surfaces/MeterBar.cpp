/*
 * Draws a progress bar whose one animated value, m_phase, places the moving segment while the
 * amount is unknown. Two animations write that value, the endless sweep and the short settling
 * back to 0, and restartAnimation stops both before it starts either. A change of mode and each
 * show go through restartAnimation; hiding stops the sweep. Painting reads the current options and
 * phase through barRect.
 */
#include "design/surfaces/MeterBar.h"

#include "design/controls/ActivityRing.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/tokens/Palette.h"

#include <QAccessible>
#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace vorn::VornFoundation::Surface {

MeterBar::MeterBar(const MeterBarOptions& options, QWidget* parent)
    : QWidget(parent), m_options(options), m_sweep(new QVariantAnimation(this)), m_settle(makeEaseOutAnimation(this)) {
  installAccessibilityFactory();
  setAttribute(Qt::WA_TranslucentBackground);
  setProperty("accessibilityRole", int(QAccessible::ProgressBar));
  setAccessibleName(tr("Progress"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // A fractional height is rounded up so that the track fits: 4.5 gives a widget 5 high, with the
  // track still drawn 4.5 high.
  setFixedHeight(int(std::ceil(m_options.height)));
  m_sweep->setStartValue(0.0);
  m_sweep->setEndValue(1.0);
  m_sweep->setDuration(kSweepMilliseconds);
  m_sweep->setEasingCurve(QEasingCurve::InOutQuad);
  m_sweep->setLoopCount(-1);
  const auto follow = [this](const QVariant& value) {
    m_phase = value.toDouble();
    update();
  };
  connect(m_sweep, &QVariantAnimation::valueChanged, this, follow);
  connect(m_settle, &QVariantAnimation::valueChanged, this, follow);
}

// The spoken value is taken before and after the change, so a step too small to alter the text
// emits no signal.
void MeterBar::setOptions(const MeterBarOptions& options) {
  const QString before = accessibilityValue();
  const bool modeChanged = options.indeterminate != m_options.indeterminate;
  m_options = options;
  setFixedHeight(int(std::ceil(m_options.height)));
  // A new value in the same mode leaves a running sweep where it is instead of sending it back to
  // the start.
  if (modeChanged) restartAnimation();
  update();
  if (accessibilityValue() != before) Q_EMIT accessibilityChanged();
}

QString MeterBar::accessibilityValue() const {
  // The ring's text: the fraction is clamped before it becomes a whole percentage.
  return ActivityRing::accessibilityValueText(m_options.value, m_options.indeterminate);
}

bool MeterBar::isSweeping() const { return m_sweep->state() == QAbstractAnimation::Running; }

void MeterBar::restartAnimation() {
  if (m_options.indeterminate) {
    m_settle->stop();
    m_sweep->stop();
    m_phase = 0.0;
    // A hidden bar only resets its phase; showEvent comes back here and starts the sweep.
    if (isVisible()) m_sweep->start();
    update();
    return;
  }
  // Settling back replaces the sweep; the fill shows the value at once.
  m_sweep->stop();
  m_settle->stop();
  const int ms = effectsScaledMilliseconds(kStateAnimationSeconds);
  if (ms <= 0 || !isVisible()) {
    m_phase = 0.0;
    update();
    return;
  }
  m_settle->setStartValue(m_phase);
  m_settle->setEndValue(0.0);
  m_settle->setDuration(ms);
  m_settle->start();
}

void MeterBar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  restartAnimation();
}

void MeterBar::hideEvent(QHideEvent* event) {
  m_sweep->stop();
  QWidget::hideEvent(event);
}

double MeterBar::trackWidth() const {
  const double w = width();
  return w > 0 && std::isfinite(w) ? w : 1.0;
}

QRectF MeterBar::barRect() const {
  const double w = trackWidth();
  const double h = m_options.height;
  if (m_options.indeterminate) {
    const double segment = kSegmentFraction * w;
    // At 200 wide the segment is 70: phase 0 puts its left edge at -70, 0.5 at 65 and 1 at 200, so
    // it lies fully outside the track at both ends.
    return QRectF((w + segment) * m_phase - segment, 0, segment, h);
  }
  return QRectF(0, 0, w * ActivityRing::clampedValue(m_options.value), h);
}

QSize MeterBar::sizeHint() const { return QSize(120, int(std::ceil(m_options.height))); }

QSize MeterBar::minimumSizeHint() const { return QSize(0, int(std::ceil(m_options.height))); }

void MeterBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF track(0, 0, width(), m_options.height);
  const double radius = track.height() / 2;
  QPainterPath capsule;
  capsule.addRoundedRect(track, radius, radius);
  painter.setClipPath(capsule);
  painter.fillPath(capsule, Palette::withOpacity(Palette::elevated(), 0.55));
  const QRectF bar = barRect();
  if (bar.width() <= 0) return;
  QPainterPath fill;
  // A bar narrower than the track is high gets a smaller horizontal radius: 1 for a bar 2 wide in
  // a track 4 high.
  fill.addRoundedRect(bar, std::min(radius, bar.width() / 2), radius);
  painter.fillPath(fill, Palette::withOpacity(Palette::info(), 0.9));
}

}  // namespace vorn::VornFoundation::Surface
