#pragma once

#include "LibraryServiceFixture.h"
#include "media/HardwareProfile.h"

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace vorn::test {

// A loaded library service with fake players, and a shown window whose state changes settle at once (effects
// off), with QTest input sent through the window as the platform would send it.
class LibraryViewsFixture : public LibraryServiceFixture {
 protected:
  void SetUp() override {
    LibraryServiceFixture::SetUp();
    HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::critical);
    loaded();
    window = std::make_unique<QWidget>();
    window->resize(900, 600);
    layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
  }
  void TearDown() override {
    window.reset();
    HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal);
    LibraryServiceFixture::TearDown();
  }

  template <typename Widget>
  Widget* place(Widget* widget) {
    layout->addWidget(widget);
    widget->show();
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    layout->activate();
    return widget;
  }

  QPoint inWindow(const QWidget* widget, QPoint point) const { return widget->mapTo(window.get(), point); }
  void click(const QWidget* widget, QPoint point, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, modifiers, inWindow(widget, point));
  }
  void clickCentre(const QWidget* widget, Qt::KeyboardModifiers modifiers = {}) {
    click(widget, widget->rect().center(), modifiers);
  }
  void hover(const QWidget* widget, QPoint point) { QTest::mouseMove(window->windowHandle(), inWindow(widget, point)); }

  // An item whose file exists in the library folder.
  LibraryItem stored(const QString& name, LibraryItem::Kind kind = LibraryItem::Kind::image,
                     LibraryItem::Origin origin = LibraryItem::Origin::userImport) {
    LibraryItem made = item(name, kind, origin);
    made.url = libraryFileAt(QStringLiteral("media/") + name);
    return made;
  }
  // Lets the service's favourite toggle finish.
  void settle() {
    scheduler->settle();
    QCoreApplication::processEvents();
  }

  std::unique_ptr<QWidget> window;
  QVBoxLayout* layout = nullptr;
};

}  // namespace vorn::test
