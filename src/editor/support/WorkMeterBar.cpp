/*
 * Paints the bar from its stored options and loops an animation while the bar is both
 * indeterminate and visible. Option changes, show events and hide events all go through
 * updateSweep(), which starts or stops that animation. Each tick stores a position from 0 to 1 and
 * asks for a repaint, and paintEvent() turns the position or the fixed value into a fill.
 */
#include "editor/support/WorkMeterBar.h"

#include "design/tokens/Palette.h"
#include "editor/support/WorkIndicatorModel.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {
constexpr int kSweepMilliseconds = 1200;
constexpr double kSweepSegment = 0.3;
}  // namespace

WorkMeterBar::WorkMeterBar(const Options& options, QWidget* parent)
    : QWidget(parent), m_options(options), m_sweep(new QVariantAnimation(this)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  m_sweep->setStartValue(0.0);
  m_sweep->setEndValue(1.0);
  m_sweep->setDuration(kSweepMilliseconds);
  m_sweep->setLoopCount(-1);
  connect(m_sweep, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    m_sweepPosition = value.toDouble();
    update();
  });
}

void WorkMeterBar::setOptions(const Options& options) {
  // Compared before m_options is overwritten. sizeHint() depends on the height alone, so other
  // changes need no new layout.
  const bool resize = options.height != m_options.height;
  m_options = options;
  if (resize) updateGeometry();
  updateSweep();
  update();
}

bool WorkMeterBar::isSweeping() const { return m_sweep->state() == QAbstractAnimation::Running; }

QSize WorkMeterBar::sizeHint() const {
  // Rounds up to whole pixels: 2.5 gives 3, and 0 or less gives 1.
  return QSize(120, static_cast<int>(std::ceil(std::max(m_options.height, 1.0))));
}

void WorkMeterBar::updateSweep() {
  // Qt updates isVisible() before it delivers show and hide events, so both handlers see the new
  // state here.
  const bool sweep = m_options.indeterminate && isVisible();
  if (sweep && !isSweeping()) m_sweep->start();
  if (!sweep && isSweeping()) {
    m_sweep->stop();
    m_sweepPosition = 0;
  }
}

void WorkMeterBar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  updateSweep();
}

void WorkMeterBar::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  updateSweep();
}

void WorkMeterBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double h = std::min(m_options.height, static_cast<double>(height()));
  const QRectF track(0, (height() - h) / 2, width(), h);
  const double radius = h / 2;
  painter.setPen(Qt::NoPen);
  painter.setBrush(Palette::withOpacity(Palette::textTertiary(), 0.3));
  painter.drawRoundedRect(track, radius, radius);
  QRectF fill = track;
  if (m_options.indeterminate) {
    // The segment starts just left of the track and ends just past its right edge. On a track 100
    // wide, left runs from -30 at position 0 to 100 at position 1, and clipping leaves nothing to
    // draw at either end.
    const double span = track.width() * (1 + kSweepSegment);
    const double left = track.left() - track.width() * kSweepSegment + span * m_sweepPosition;
    fill = QRectF(left, track.top(), track.width() * kSweepSegment, h).intersected(track);
  } else {
    fill.setWidth(track.width() * WorkIndicatorModel::clampedFraction(m_options.value));
  }
  if (fill.width() <= 0) return;
  painter.setBrush(Palette::textSecondary());
  painter.drawRoundedRect(fill, radius, radius);
}

}  // namespace vorn
