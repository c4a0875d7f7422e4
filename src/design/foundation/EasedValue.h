#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QVariant>

#include <functional>

class QVariantAnimation;
class QWidget;

namespace vorn::VornFoundation {

// A value a control draws with (an opacity, a border colour, a height, a number a label counts through) that eases
// from what is shown to each new target with the library's ease-out, repainting its owner on every step. Numbers and
// colours interpolate. It runs on the animation clock every presence step runs on, and jumps when the user asked
// for less motion.
class EasedValue final : public QObject {
 public:
  EasedValue(QWidget* owner, QVariant initial);

  QVariant value() const { return m_value; }
  double number() const { return m_value.toDouble(); }
  QVariant target() const { return m_target; }
  bool isAnimating() const;
  // The length of the running ease, in milliseconds; 0 when none runs.
  int runningDuration() const;

  // Eases to `target` over `milliseconds`. A length of 0, less motion asked for, an owner hidden or on its way out of
  // sight (nothing to watch) or the value already shown jumps there at once. `onStep` runs after each new value,
  // before the repaint.
  void animateTo(const QVariant& target, int milliseconds);
  void jumpTo(const QVariant& target);
  // The curve of the eases from now on (the library's ease-out unless a control says otherwise).
  void setEasing(const QEasingCurve& curve);
  void setOnStep(std::function<void()> onStep) { m_onStep = std::move(onStep); }

 private:
  void show(const QVariant& value);

  QWidget* m_owner;
  QVariantAnimation* m_animation;
  QVariant m_value;
  QVariant m_target;
  std::function<void()> m_onStep;
};

}  // namespace vorn::VornFoundation
