/*
 * Supplies what the visual editor tests share: an editor shown in a window, a haptic recorder, a
 * mouse drag for sliders and short ways to build parameter bags. The shown editor joins a counting
 * modifier to a view through a binding, so simulated input ends up as recorded writes and events.
 * Objects here hand out pointers to themselves, so they have to stay in place while in use.
 */
#pragma once

#include "ModifierEditorTestSupport.h"

#include "design/foundation/ControlConventions.h"
#include "design/property/PropertySlider.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace vorn::inspector::testing {

// An editor of type View on a counting modifier, shown in a window that carries the value-editing callbacks.
template <typename View>
struct ShownEditor {
  // Declared before the window so that it is destroyed after it; the view's binding and the
  // window's callbacks point to it.
  CountingModifier stored;
  std::unique_ptr<QWidget> window;
  // Owned by the window as its child, so it is not deleted here.
  View* view = nullptr;

  // Extra arguments are forwarded to the view's constructor after the binding and the parent.
  template <typename... Extra>
  ShownEditor(const QString& kindID, ModifierParameterBag bag, Extra&&... extra) : stored(kindID, std::move(bag)) {
    window = stored.host();
    auto* layout = new QVBoxLayout(window.get());
    view = new View(stored.binding(), window.get(), std::forward<Extra>(extra)...);
    layout->addWidget(view);
    window->resize(320, 900);
    window->show();
  }

  // A missing child records a failure but does not stop the test, so callers must handle null, as
  // click does.
  template <typename T>
  T* find(const QString& name) const {
    T* child = window->findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name.toStdString();
    return child;
  }
  void click(const QString& name) const {
    if (auto* widget = find<QWidget>(name)) QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
  }
  const ModifierParameterBag& bag() const { return stored.modifier.parameters; }
};

// Records the haptic patterns played while it lives.
struct HapticRecorder {
  QList<VornFoundation::HapticFeedback::Pattern> patterns;
  // Put back by the destructor. Recorders that overlap must therefore end in reverse order of
  // creation, or a performer pointing to a dead recorder would be installed again.
  VornFoundation::HapticFeedback::Performer previous;
  HapticRecorder() {
    previous = VornFoundation::HapticFeedback::replacePerformer(
        [this](VornFoundation::HapticFeedback::Pattern pattern) { patterns << pattern; });
  }
  ~HapticRecorder() { VornFoundation::HapticFeedback::replacePerformer(previous); }
};

// Drags a slider from its current value to `value` with the mouse, as a user would.
inline void dragSlider(VornFoundation::Property::PropertySliderBase* slider, double value) {
  // Positions are rounded to whole pixels, so the slider ends near `value` and not always on it;
  // callers compare with a tolerance.
  const QRectF track = slider->trackRect();
  const auto at = [&](double v) { return QPointF(track.left() + slider->xForValue(v), track.center().y()).toPoint(); };
  const QPoint start = at(slider->currentValue());
  QTest::mousePress(slider, Qt::LeftButton, {}, start);
  QTest::mouseMove(slider, at(value));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, at(value));
}

inline ModifierParameterBag bagOf(std::initializer_list<std::pair<const char*, ModifierValue>> entries) {
  ModifierParameterBag bag;
  for (const auto& [key, value] : entries) bag.setValue(QString::fromLatin1(key), value);
  return bag;
}

inline ModifierValue num(double value) { return ModifierValue::makeDouble(value); }

}  // namespace vorn::inspector::testing
