#pragma once

#include "design/foundation/ControlConventions.h"
#include "design/interaction/InteractionEnvironment.h"
#include "design/interaction/WindowInteractionCoordinator.h"
#include "design/interaction/WindowInteractionHost.h"
#include "media/HardwareProfile.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

namespace vorn::VornFoundation {

// A widget that takes and counts the presses and wheel events that reach it.
class OverlayPressCounter : public QWidget {
 public:
  explicit OverlayPressCounter(QWidget* parent = nullptr, QSize hint = QSize(100, 60))
      : QWidget(parent), m_hint(hint) {}
  QSize sizeHint() const override { return m_hint; }
  void setHint(QSize hint) {
    m_hint = hint;
    updateGeometry();
  }
  int presses = 0;
  int wheels = 0;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    ++presses;
    event->accept();
  }
  void wheelEvent(QWheelEvent* event) override {
    ++wheels;
    event->accept();
  }

 private:
  QSize m_hint;
};

// A shown 400 × 300 window whose whole area is a base widget, with a coordinator and its router, effects off.
// Input goes through the window's QWindow as the platform would send it.
class OverlayWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::critical);
    window.resize(400, 300);
    base = new OverlayPressCounter(&window);
    base->setGeometry(window.rect());
    coordinator = new WindowInteractionCoordinator(&window);
    ViewEnvironment::set(&window, Environment::windowInteractionCoordinator,
                         QPointer<WindowInteractionCoordinator>(coordinator));
    router = new WindowInteractionHost(coordinator, &window);
  }
  void TearDown() override { HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal); }

  void showWindow() {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  QWindow* handle() { return window.windowHandle(); }
  void click(QPoint at) { QTest::mouseClick(handle(), Qt::LeftButton, {}, at); }
  // QTest has no wheel: the event is sent to the QWindow and marked as the platform's, as a real one would be.
  void scroll(QPoint at) {
    struct FromPlatform final : QObject {
      bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Wheel && watched->isWindowType()) QSpontaneKeyEvent::setSpontaneous(event);
        return false;
      }
    } fromPlatform;
    QCoreApplication::instance()->installEventFilter(&fromPlatform);
    QWheelEvent wheel(QPointF(at), QPointF(window.mapToGlobal(at)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(handle(), &wheel);
    QCoreApplication::instance()->removeEventFilter(&fromPlatform);
  }

  QWidget window;
  OverlayPressCounter* base = nullptr;
  WindowInteractionCoordinator* coordinator = nullptr;
  WindowInteractionHost* router = nullptr;
};

}  // namespace vorn::VornFoundation
