#pragma once

#include "editor/view/EditorViewTypes.h"

#include <QObject>
#include <QPointer>
#include <QSequentialAnimationGroup>

#include <optional>

class QWidget;

namespace vorn {

namespace VornFoundation {
class PresenceEffect;
}

// The staged reveal of one of the editor's elements: while a staged entry is in force the element is fully
// shown or fully transparent at 96 % size, and each change of visibility animates over 0.26 s after a
// delay that staggers the elements (header first when showing, canvas first when hiding). Reduce motion
// (VornFoundation::reducesMotion) makes every element change together within 0.01 s. Without a staged
// entry the element is left exactly as it is. The element is drawn through the design system's presence effect,
// faded and scaled together; the scale is also kept as the `vornEntryScale` property.
class EditorEntryItemPresentation : public QObject {
  Q_OBJECT
 public:
  static constexpr double kDurationSeconds = 0.26;
  static constexpr double kReducedDurationSeconds = 0.01;
  static constexpr double kStepDelaySeconds = 0.065;
  static constexpr double kHiddenScale = 0.96;

  // What a element looks like and how it animates to that look.
  struct Look {
    double opacity = 1;
    double scale = 1;
    double delaySeconds = 0;
    double durationSeconds = 0;
    friend bool operator==(const Look&, const Look&) = default;
  };
  // None for `none`: the content is untouched.
  static std::optional<Look> look(const EditorEntryTransition& transition, EditorEntryElement element,
                                  bool reduceMotion);

  // Follows `widget` (as `element`) with the transition; the presentation is a child of the widget.
  static EditorEntryItemPresentation* attach(QWidget* widget, EditorEntryElement element,
                                             const EditorEntryTransition& transition);
  // The presentation attached to a widget, if any.
  static EditorEntryItemPresentation* of(const QWidget* widget);

  EditorEntryElement element() const { return m_element; }
  const EditorEntryTransition& transition() const { return m_transition; }
  // Animates a change of visibility; the first transition and a change of kind apply at once.
  void setTransition(const EditorEntryTransition& transition);
  // The opacity and scale shown now (1 without an effect).
  double shownOpacity() const;
  double shownScale() const;
  // The running animation, if any (tests end it).
  QSequentialAnimationGroup* animation() const { return m_animation; }

 private:
  EditorEntryItemPresentation(QWidget* widget, EditorEntryElement element);
  void apply(bool animated);
  void dropEffect();

  QWidget* m_widget;
  EditorEntryElement m_element;
  EditorEntryTransition m_transition;
  QPointer<VornFoundation::PresenceEffect> m_effect;
  QPointer<QSequentialAnimationGroup> m_animation;
};

}  // namespace vorn
