#pragma once

#include <QCoreApplication>
#include <QPoint>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

namespace vorn::test {

// Input sent through a shown window as the platform sends it, so the window picks the widget under the point.
inline void clickAt(QWidget* window, QPoint at) { QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at); }

// QTest has no wheel, so the event is sent to the window. Qt passes an ignored wheel up the parents only when it
// came from the platform; an application filter, which sees it before the window's own, marks it so.
inline void scrollAt(QWidget* window, QPoint at) {
  struct FromPlatform final : QObject {
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Wheel && watched->isWindowType()) QSpontaneKeyEvent::setSpontaneous(event);
      return false;
    }
  } fromPlatform;
  QCoreApplication::instance()->installEventFilter(&fromPlatform);
  QWheelEvent wheel(QPointF(at), QPointF(window->mapToGlobal(at)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(window->windowHandle(), &wheel);
  QCoreApplication::instance()->removeEventFilter(&fromPlatform);
}

}  // namespace vorn::test
