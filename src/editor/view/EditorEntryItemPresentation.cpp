/*
 * Turns an entry transition into an opacity, scale, delay and duration for one widget, and drives
 * the widget's graphics effect to that look. attach() and setTransition() store the transition and
 * call apply(), which ends a running animation, asks look() for the target, and then removes the
 * effect, sets it directly or animates its progress.
 */
#include "editor/view/EditorEntryItemPresentation.h"

#include "design/foundation/PresenceTransition.h"
#include "design/foundation/ReduceMotion.h"

#include <QEasingCurve>
#include <QPauseAnimation>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QWidget>

#include <algorithm>

namespace vorn {

std::optional<EditorEntryItemPresentation::Look> EditorEntryItemPresentation::look(
    const EditorEntryTransition& transition, EditorEntryElement element, bool reduceMotion) {
  if (!transition.isStaged()) return std::nullopt;
  const int index = static_cast<int>(element);
  // Showing counts up from 0 and hiding counts down from 4, so index 1 waits 0.065 s when showing
  // and 0.195 s when hiding. The clamps keep the step between 0 and 4 for larger indexes.
  const int step = std::min(transition.isVisible ? index : std::max(4 - index, 0), 4);
  Look result;
  result.opacity = transition.isVisible ? 1 : 0;
  result.scale = transition.isVisible ? 1 : kHiddenScale;
  result.durationSeconds = reduceMotion ? kReducedDurationSeconds : kDurationSeconds;
  result.delaySeconds = reduceMotion ? 0 : step * kStepDelaySeconds;
  return result;
}

EditorEntryItemPresentation::EditorEntryItemPresentation(QWidget* widget, EditorEntryElement element)
    : QObject(widget), m_widget(widget), m_element(element) {
  setObjectName(QStringLiteral("editor.entryPresentation"));
}

EditorEntryItemPresentation* EditorEntryItemPresentation::attach(QWidget* widget, EditorEntryElement element,
                                                                 const EditorEntryTransition& transition) {
  auto* presentation = new EditorEntryItemPresentation(widget, element);
  presentation->m_transition = transition;
  presentation->apply(false);
  return presentation;
}

EditorEntryItemPresentation* EditorEntryItemPresentation::of(const QWidget* widget) {
  // Direct children only, so a presentation attached to a nested widget is not returned for this
  // one.
  return widget ? widget->findChild<EditorEntryItemPresentation*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void EditorEntryItemPresentation::setTransition(const EditorEntryTransition& transition) {
  // An equal transition must not reach apply(), which would cut short and restart a running
  // animation.
  if (transition == m_transition) return;
  // Only a change of visibility within a staged entry animates.
  const bool animated = transition.isStaged() && m_transition.isStaged();
  m_transition = transition;
  apply(animated);
}

double EditorEntryItemPresentation::shownOpacity() const { return m_effect ? m_effect->opacity() : 1.0; }

double EditorEntryItemPresentation::shownScale() const {
  // m11 is the horizontal scale factor of the effect's current transform.
  return m_effect ? m_effect->transform(QRectF(m_widget->rect())).m11() : 1.0;
}

void EditorEntryItemPresentation::apply(bool animated) {
  if (m_animation) {
    // Stopping early does not emit finished, so an interrupted reveal keeps its effect and
    // progress. DeleteWhenStopped only schedules the deletion; deleting here clears m_animation at
    // once.
    m_animation->stop();
    delete m_animation;
  }
  const std::optional<Look> target = look(m_transition, m_element, VornFoundation::reducesMotion());
  if (!target) {
    // `none` leaves the content exactly as it was.
    dropEffect();
    m_widget->setProperty("vornEntryScale", QVariant());
    return;
  }
  // This is the scale being moved to, not the one shown midway.
  m_widget->setProperty("vornEntryScale", target->scale);
  if (!animated && target->opacity >= 1) {
    dropEffect();
    return;
  }
  if (!m_effect) {
    // Without an effect the element is fully shown; a step starts from there. It fades and grows together, from
    // 96 % about its centre.
    m_effect = new VornFoundation::PresenceEffect(
        VornFoundation::PresenceTransition::scaled(kHiddenScale, VornFoundation::PresenceAnchor::centre),
        animated ? 1.0 : target->opacity, m_widget);
    // The widget takes ownership of the effect and deletes it when it is replaced; m_effect is a
    // QPointer and then reads null.
    m_widget->setGraphicsEffect(m_effect);
  }
  if (!animated) {
    m_effect->setProgress(target->opacity);
    return;
  }
  m_animation = new QSequentialAnimationGroup(this);
  if (target->delaySeconds > 0) m_animation->addPause(qRound(target->delaySeconds * 1000));
  auto* fade = new QPropertyAnimation(m_effect, "progress");
  // With no start value set, the fade begins at the effect's progress when it starts, so a reveal
  // reversed halfway carries on from there.
  fade->setEndValue(target->opacity);
  fade->setDuration(std::max(1, static_cast<int>(qRound(target->durationSeconds * 1000))));
  fade->setEasingCurve(QEasingCurve::OutCubic);
  m_animation->addAnimation(fade);
  // A hide keeps its effect, since that is what keeps the widget transparent afterwards.
  if (target->opacity >= 1) {
    // Once fully shown the element goes without the effect again.
    connect(m_animation, &QAbstractAnimation::finished, this, &EditorEntryItemPresentation::dropEffect);
  }
  m_animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void EditorEntryItemPresentation::dropEffect() {
  // An effect draws its widget through an offscreen pixmap, so a fully shown element carries none.
  if (m_effect && m_widget->graphicsEffect() == m_effect) m_widget->setGraphicsEffect(nullptr);
  m_effect = nullptr;
}

}  // namespace vorn
