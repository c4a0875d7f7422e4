/*
 * Remembers the last captions setting and eases between its two opacities. `sync` starts or skips
 * a fade, and `opacity` reads progress straight from the running animation while the host
 * repaints.
 */
#include "canvas/cards/CardLayoutFade.h"

#include "design/foundation/ControlConventions.h"

#include <QVariantAnimation>
#include <QWidget>

namespace vorn {

CardLayoutFade::CardLayoutFade(QWidget* host)
    : QObject(host), m_host(host), m_animation(VornFoundation::makeEaseOutAnimation(this)) {
  if (m_host) {
    connect(m_animation, &QVariantAnimation::valueChanged, m_host, qOverload<>(&QWidget::update));
  }
}

void CardLayoutFade::sync(bool showCaptions) {
  if (m_showCaptions == showCaptions) return;
  const bool first = !m_showCaptions.has_value();
  // Read before the stop below, since `opacity` gives the eased value only while the animation
  // runs. Turning captions back on at 0.95 then climbs from 0.95 to 1 without a jump.
  const double from = first ? targetOpacity(showCaptions) : opacity(*m_showCaptions);
  m_showCaptions = showCaptions;
  m_animation->stop();
  const int milliseconds = VornFoundation::effectsScaledMilliseconds(kCaptionsSeconds);
  if (first || milliseconds <= 0) {
    if (m_host) m_host->update();
    return;
  }
  m_animation->setStartValue(from);
  m_animation->setEndValue(targetOpacity(showCaptions));
  m_animation->setDuration(milliseconds);
  m_animation->start();
}

double CardLayoutFade::opacity(bool showCaptions) const {
  if (m_animation->state() == QAbstractAnimation::Running) return m_animation->currentValue().toDouble();
  return targetOpacity(showCaptions);
}

}  // namespace vorn
