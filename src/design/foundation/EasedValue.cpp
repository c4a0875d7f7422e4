/*
 * Eases a drawn value towards its latest target with one reusable animation. Animation steps and
 * immediate jumps both end in show(), which stores the value, runs the step callback and schedules
 * a repaint, so the callback can already read the new value.
 */
#include "design/foundation/EasedValue.h"

#include "design/foundation/ControlConventions.h"
#include "design/foundation/PresenceTransition.h"
#include "design/foundation/ReduceMotion.h"

#include <QAbstractAnimation>
#include <QVariantAnimation>
#include <QWidget>

namespace vorn::VornFoundation {

EasedValue::EasedValue(QWidget* owner, QVariant initial)
    : QObject(owner), m_owner(owner), m_animation(makeEaseOutAnimation(this)), m_value(initial), m_target(initial) {
  QObject::connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { show(value); });
  // An ease ends exactly on its target (an interpolated colour can land a rounding away from it).
  QObject::connect(m_animation, &QVariantAnimation::finished, this, [this] {
    if (m_value != m_target) show(m_target);
  });
}

bool EasedValue::isAnimating() const { return m_animation->state() == QAbstractAnimation::Running; }

int EasedValue::runningDuration() const { return isAnimating() ? m_animation->duration() : 0; }

void EasedValue::animateTo(const QVariant& target, int milliseconds) {
  // A repeated call with the same target neither restarts a running ease nor repaints a value at
  // rest.
  if (target == m_target && (isAnimating() || target == m_value)) return;
  m_target = target;
  m_animation->stop();
  if (milliseconds <= 0 || reducesMotion() || !m_owner->isVisible() || isLeavingSight(m_owner) || target == m_value) {
    show(target);
    return;
  }
  m_animation->setDuration(milliseconds);
  // Starts from what is shown, not from the old target: an ease from 0 to 1 turned back at 0.6
  // runs from 0.6 to 0 without a jump.
  m_animation->setStartValue(m_value);
  m_animation->setEndValue(target);
  m_animation->start();
}

void EasedValue::setEasing(const QEasingCurve& curve) { m_animation->setEasingCurve(curve); }

void EasedValue::jumpTo(const QVariant& target) { animateTo(target, 0); }

void EasedValue::show(const QVariant& value) {
  m_value = value;
  if (m_onStep) m_onStep();
  m_owner->update();
}

}  // namespace vorn::VornFoundation
