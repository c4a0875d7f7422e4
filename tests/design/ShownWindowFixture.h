#pragma once

#include "design/foundation/ControlConventions.h"
#include "media/HardwareProfile.h"

#include <QList>
#include <QPoint>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace vorn::VornFoundation {

// Controls placed in a shown window, state changes settled at once (effects off), haptic requests counted, and
// QTest input sent through that window as the platform would send it.
class ShownWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::critical);
    m_previousPerformer =
        HapticFeedback::replacePerformer([this](HapticFeedback::Pattern pattern) { m_haptics.append(pattern); });
    m_window.resize(600, 400);
    m_layout = new QVBoxLayout(&m_window);
  }
  void TearDown() override {
    HapticFeedback::replacePerformer(m_previousPerformer);
    HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal);
  }

  template <typename Widget>
  Widget* place(Widget* widget, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop) {
    m_layout->addWidget(widget, 0, alignment);
    // A widget added to a shown layout is shown later through a queued call; show it now.
    widget->show();
    m_window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    m_layout->activate();
    return widget;
  }

  QPoint inWindow(const QWidget* widget, QPoint point) const { return widget->mapTo(&m_window, point); }
  void click(const QWidget* widget, QPoint point) {
    QTest::mouseClick(m_window.windowHandle(), Qt::LeftButton, {}, inWindow(widget, point));
  }
  void press(const QWidget* widget, QPoint point) {
    QTest::mousePress(m_window.windowHandle(), Qt::LeftButton, {}, inWindow(widget, point));
  }
  void move(const QWidget* widget, QPoint point) { QTest::mouseMove(m_window.windowHandle(), inWindow(widget, point)); }
  void release(const QWidget* widget, QPoint point) {
    QTest::mouseRelease(m_window.windowHandle(), Qt::LeftButton, {}, inWindow(widget, point));
  }

  QWidget m_window;
  QVBoxLayout* m_layout = nullptr;
  QList<HapticFeedback::Pattern> m_haptics;

 private:
  HapticFeedback::Performer m_previousPerformer;
};

// A binding that counts its writes.
template <typename T>
struct CountingBinding {
  explicit CountingBinding(T initial) : value(std::make_shared<T>(initial)), writes(std::make_shared<int>(0)) {}
  Binding<T> binding() const {
    auto v = value;
    auto w = writes;
    return Binding<T>([v] { return *v; },
                      [v, w](const T& next) {
                        *v = next;
                        ++*w;
                      });
  }
  std::shared_ptr<T> value;
  std::shared_ptr<int> writes;
};

}  // namespace vorn::VornFoundation
