#pragma once

#include "media/HardwareProfile.h"

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace vorn::test {

// Views placed in a shown window with effects off (state changes settle at once), and QTest input sent through
// that window.
class RecorderViewsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::critical);
    m_window.resize(480, 400);
    m_layout = new QVBoxLayout(&m_window);
  }
  void TearDown() override { HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal); }

  template <typename Widget>
  Widget* place(Widget* widget, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop) {
    m_layout->addWidget(widget, 0, alignment);
    widget->show();
    m_window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    m_layout->activate();
    return widget;
  }
  void click(const QWidget* widget, QPoint point) {
    QTest::mouseClick(m_window.windowHandle(), Qt::LeftButton, {}, widget->mapTo(&m_window, point));
  }

  QWidget m_window;
  QVBoxLayout* m_layout = nullptr;
};

}  // namespace vorn::test
