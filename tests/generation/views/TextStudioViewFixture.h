#pragma once

#include "design/interaction/InteractionEnvironment.h"
#include "design/interaction/WindowInteractionCoordinator.h"
#include "design/interaction/WindowInteractionHost.h"
#include "design/overlay/PopupPortal.h"
#include "design/overlay/PopupPortalContainer.h"
#include "design/surfaces/PopupRow.h"
#include "media/HardwareProfile.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace vorn::test {

// Text Studio's views in a shown window with a popup portal (the menus open through it), effects off so that state
// changes settle at once, and QTest input sent through the window.
class TextStudioViewFixture {
 public:
  void openWindow(QSize size = {900, 800}) {
    HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::critical);
    content = new QWidget;
    layout = new QVBoxLayout(content);
    layout->setContentsMargins(10, 10, 10, 10);
    portal = new VornFoundation::PopupPortal;
    window = std::make_unique<VornFoundation::PopupPortalContainer>(portal, content);
    auto* coordinator = new VornFoundation::WindowInteractionCoordinator(window.get());
    VornFoundation::ViewEnvironment::set(window.get(), VornFoundation::Environment::windowInteractionCoordinator,
                                         QPointer<VornFoundation::WindowInteractionCoordinator>(coordinator));
    new VornFoundation::WindowInteractionHost(coordinator, window.get());
    window->resize(size);
  }
  void closeWindow() {
    if (window) window->hide();
    window.reset();
    HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal);
  }

  template <typename Widget>
  Widget* placeInWindow(Widget* widget, int stretch = 0) {
    layout->addWidget(widget, stretch, stretch ? Qt::Alignment() : Qt::AlignTop);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QApplication::setActiveWindow(window.get());
    layout->activate();
    QCoreApplication::processEvents();
    return widget;
  }

  void click(const QWidget* widget, QPoint point) {
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window.get(), point));
    QCoreApplication::processEvents();
  }
  void clickCentre(const QWidget* widget) { click(widget, widget->rect().center()); }

  // The open popup's content with that name, or null.
  template <typename Widget = QWidget>
  Widget* popup(const QString& name) const {
    return window->layer()->findChild<Widget*>(name);
  }
  // The row of an open popup with that title, or null.
  VornFoundation::Surface::PopupRow* popupRow(const QString& title) const {
    for (auto* row : window->layer()->findChildren<VornFoundation::Surface::PopupRow*>()) {
      if (row->options().title == title) return row;
    }
    return nullptr;
  }

  QWidget* content = nullptr;
  QVBoxLayout* layout = nullptr;
  VornFoundation::PopupPortal* portal = nullptr;
  std::unique_ptr<VornFoundation::PopupPortalContainer> window;
};

}  // namespace vorn::test
