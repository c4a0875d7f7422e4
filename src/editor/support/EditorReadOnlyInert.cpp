#include "editor/support/EditorReadOnlyInert.h"

#include "platform/MainThread.h"

#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>
#include <QWidget>

namespace vorn {

EditorReadOnlyInert* EditorReadOnlyInert::wrap(QWidget* target, EditorInertLevel level) {
  return new EditorReadOnlyInert(target, level);
}

double EditorReadOnlyInert::opacityFor(EditorInertLevel level, bool readOnly) {
  if (!readOnly) return 1.0;
  return level == EditorInertLevel::controls ? 0.5 : 0.68;
}

EditorReadOnlyInert::EditorReadOnlyInert(QWidget* target, EditorInertLevel level)
    : QObject(target),
      m_target(target),
      m_level(level),
      m_animation(VornFoundation::makeEaseOutAnimation(this)) {
  assertMainThread();
  connect(m_animation, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { setOpacity(value.toDouble()); });
  m_environment = new VornFoundation::EnvironmentValue<bool>(target, EditorEnvironment::isEditorReadOnly,
                                                             [this] { environmentChanged(); });
  m_readOnly = m_environment->get();
  if (m_readOnly) {
    m_wasDisabledByOwner = target->testAttribute(Qt::WA_ForceDisabled);
    apply(false);
  }
}

double EditorReadOnlyInert::currentOpacity() const { return m_effect ? m_effect->opacity() : 1.0; }

void EditorReadOnlyInert::setOpacity(double opacity) {
  if (!m_target) return;
  // A fully shown view carries no effect: Qt cannot draw an effect inside another, so a lasting effect here
  // would blank every descendant that draws its own (shadows, fades).
  if (opacity >= 1.0) {
    if (m_effect) m_target->setGraphicsEffect(nullptr);
    return;
  }
  if (!m_effect) {
    m_effect = new QGraphicsOpacityEffect(m_target);
    m_target->setGraphicsEffect(m_effect);
  }
  m_effect->setOpacity(opacity);
}

void EditorReadOnlyInert::environmentChanged() {
  const bool readOnly = m_environment->get();
  if (readOnly == m_readOnly || !m_target) return;
  if (readOnly) m_wasDisabledByOwner = m_target->testAttribute(Qt::WA_ForceDisabled);
  m_readOnly = readOnly;
  apply(true);
}

void EditorReadOnlyInert::apply(bool animated) {
  if (!m_target) return;
  // setEnabled(true) does not enable a view whose container is disabled: Qt keeps it disabled until the
  // container is enabled again.
  if (m_readOnly) {
    m_target->setEnabled(false);
  } else if (!m_wasDisabledByOwner) {
    m_target->setEnabled(true);
  }
  const double target = targetOpacity();
  m_animation->stop();
  const int milliseconds = VornFoundation::effectsScaledMilliseconds(kAnimationSeconds);
  if (!animated || milliseconds <= 0) {
    setOpacity(target);
    return;
  }
  m_animation->setStartValue(currentOpacity());
  m_animation->setEndValue(target);
  m_animation->setDuration(milliseconds);
  m_animation->start();
}

}  // namespace vorn
