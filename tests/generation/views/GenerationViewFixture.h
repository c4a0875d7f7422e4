#pragma once

#include "media/HardwareProfile.h"

#include <QApplication>
#include <QPoint>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace vorn {

// Views placed in a shown window with state changes settled at once (effects off), and QTest input sent through
// that window as the platform would send it.
class GenerationViewFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::critical);
    m_window.resize(480, 600);
    m_layout = new QVBoxLayout(&m_window);
    m_layout->setContentsMargins(10, 10, 10, 10);
  }
  void TearDown() override {
    // Views go while the test's own members live: hiding takes the focus, and a field commits what it holds.
    m_window.hide();
    qDeleteAll(m_window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal);
  }

  template <typename Widget>
  Widget* place(Widget* widget) {
    m_layout->addWidget(widget, 0, Qt::AlignTop);
    widget->show();
    m_window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    QApplication::setActiveWindow(&m_window);
    m_layout->activate();
    return widget;
  }

  void click(const QWidget* widget, QPoint point) {
    QTest::mouseClick(m_window.windowHandle(), Qt::LeftButton, {}, widget->mapTo(&m_window, point));
  }
  void clickCentre(const QWidget* widget) { click(widget, widget->rect().center()); }
  void press(const QWidget* widget, QPoint point) {
    QTest::mousePress(m_window.windowHandle(), Qt::LeftButton, {}, widget->mapTo(&m_window, point));
  }
  void move(const QWidget* widget, QPoint point) {
    QTest::mouseMove(m_window.windowHandle(), widget->mapTo(&m_window, point));
  }
  void release(const QWidget* widget, QPoint point) {
    QTest::mouseRelease(m_window.windowHandle(), Qt::LeftButton, {}, widget->mapTo(&m_window, point));
  }

  template <typename Widget = QWidget>
  Widget* find(const QString& identifier) const {
    return m_window.findChild<Widget*>(identifier);
  }

  QWidget m_window;
  QVBoxLayout* m_layout = nullptr;
};

}  // namespace vorn
