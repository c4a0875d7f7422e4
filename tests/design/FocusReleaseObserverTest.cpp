/*
 * Checks when a FocusReleaseObserver calls its callback: on Escape and on presses outside the
 * watched widget, within that widget's own window. The fixture supplies two windows of counting
 * widgets and a coordinator registered for the first. Input is sent to the window handles, so it
 * enters at the window and not at a chosen child, and the counters then tell which events still
 * reached a widget. Releasing on clicks needs the registered coordinator; releasing on Escape does
 * not.
 */
#include "design/interaction/FocusReleaseObserver.h"
#include "design/interaction/WindowInteractionCoordinator.h"

#include <QKeyEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace vorn::VornFoundation {
namespace {

// Takes and counts key presses, so a key that was let through shows up.
class KeyCounter : public QWidget {
 public:
  using QWidget::QWidget;
  int keys = 0;
  int presses = 0;

 protected:
  // An ignored key event would go on to the parent. Accepting it here keeps a key counted by the
  // field from being counted again by m_window, which is of the same class.
  void keyPressEvent(QKeyEvent* event) override {
    ++keys;
    event->accept();
  }
  void mousePressEvent(QMouseEvent* event) override {
    ++presses;
    event->accept();
  }
};

// A field (50,50)-(150,80) in a shown window with a registered coordinator, and a second window.
class FocusRelease : public ::testing::Test {
 protected:
  void SetUp() override {
    m_window.resize(300, 200);
    m_field = new KeyCounter(&m_window);
    m_field->setGeometry(50, 50, 100, 30);
    m_field->setFocusPolicy(Qt::StrongFocus);
    m_other.resize(100, 100);
    WindowInteractionRegistry::registerCoordinator(&m_coordinator, &m_window);
  }
  void TearDown() override { WindowInteractionRegistry::unregisterCoordinator(&m_coordinator, &m_window); }

  // Call this before sending input: windowHandle() is null until a top-level widget has its native
  // window, which show() creates.
  void showAll() {
    m_window.show();
    m_other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_other));
    m_field->setFocus();
  }

  WindowInteractionCoordinator m_coordinator;
  KeyCounter m_window;
  KeyCounter m_other;
  KeyCounter* m_field = nullptr;
};

TEST_F(FocusRelease, EscapeAndOutsidePressesReleaseInTheirOwnWindowOnly) {
  int releases = 0;
  auto* observer = new FocusReleaseObserver(
      m_field, [&] { ++releases; }, true);
  showAll();
  ASSERT_TRUE(observer->isWatching());

  // The field starts at y 50 and is 30 high, so its last row is y 79. The press at y 80 is
  // therefore already outside and brings the total to 1.
  const struct {
    const char* what;
    QWidget* window;
    Qt::MouseButton button;  // NoButton: press Escape instead
    QPoint at;
    // Running total after the step, not the releases of that step: it stays at 4 for the press in
    // m_other and reaches 5 with the last Escape.
    int releases;
  } steps[] = {
      {"Escape in another window passes on", &m_other, Qt::NoButton, {}, 0},
      {"a press on the field keeps the focus", &m_window, Qt::LeftButton, {60, 60}, 0},
      {"a press on the field's bottom edge is outside", &m_window, Qt::LeftButton, {60, 80}, 1},
      {"a left press elsewhere releases", &m_window, Qt::LeftButton, {10, 10}, 2},
      {"a right press releases", &m_window, Qt::RightButton, {200, 150}, 3},
      {"a middle press releases", &m_window, Qt::MiddleButton, {250, 150}, 4},
      {"a press in another window does not", &m_other, Qt::LeftButton, {10, 10}, 4},
      {"Escape in the window releases", &m_window, Qt::NoButton, {}, 5},
  };
  for (const auto& step : steps) {
    if (step.button == Qt::NoButton) {
      QTest::keyClick(step.window->windowHandle(), Qt::Key_Escape);
    } else {
      QTest::mouseClick(step.window->windowHandle(), step.button, {}, step.at);
    }
    EXPECT_EQ(releases, step.releases) << step.what;
  }
  // Escape in the own window was consumed; in the other window it arrived.
  EXPECT_EQ(m_field->keys, 0);
  EXPECT_EQ(m_other.keys, 1);
  // Presses always arrive.
  EXPECT_EQ(m_field->presses, 1);
  // The presses at (60,80), (10,10), (200,150) and (250,150) land on the window itself; the one at
  // (60,60) goes to the field.
  EXPECT_EQ(m_window.presses, 4);
}

TEST_F(FocusRelease, EscapeIsSwallowedWithoutACallbackAndClicksNeedACoordinator) {
  auto* observer = new FocusReleaseObserver(m_field, {}, true);
  showAll();
  QTest::keyClick(m_window.windowHandle(), Qt::Key_Escape);
  EXPECT_EQ(m_field->keys, 0);

  int releases = 0;
  observer->setOnRelease([&] { ++releases; });
  // TearDown unregisters the same pair again, so the registry has to accept a pair it no longer
  // holds.
  WindowInteractionRegistry::unregisterCoordinator(&m_coordinator, &m_window);
  QTest::mouseClick(m_window.windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(releases, 0) << "no coordinator: clicks never release";
  QTest::keyClick(m_window.windowHandle(), Qt::Key_Escape);
  EXPECT_EQ(releases, 1) << "Escape still does";

  // Inactive: nothing is watched, Escape reaches the field.
  observer->setActive(false);
  EXPECT_FALSE(observer->isWatching());
  QTest::keyClick(m_window.windowHandle(), Qt::Key_Escape);
  EXPECT_EQ(releases, 1);
  EXPECT_EQ(m_field->keys, 1);
}

TEST_F(FocusRelease, WatchesOnlyWhileActiveAndOnScreen) {
  auto* field = new KeyCounter();
  int releases = 0;
  auto* observer = new FocusReleaseObserver(field, [&] { ++releases; });
  observer->setActive(true);
  EXPECT_FALSE(observer->isWatching()) << "active before it is in a window";
  showAll();
  field->setParent(&m_window);
  field->setGeometry(0, 0, 20, 20);
  // setParent() hides a widget, so it needs its own show() even though the window is already
  // visible.
  field->show();
  EXPECT_TRUE(observer->isWatching()) << "entering the window starts the watch";
  field->setParent(nullptr);
  EXPECT_FALSE(observer->isWatching()) << "leaving it stops the watch at once";
  QTest::keyClick(m_window.windowHandle(), Qt::Key_Escape);
  EXPECT_EQ(releases, 0);
  // After setParent(nullptr) no widget owns the field, so the test deletes it.
  delete field;
}

}  // namespace
}  // namespace vorn::VornFoundation
