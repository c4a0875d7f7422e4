/*
 * Tests how the main window is placed and filled: the double click near its top edge, the observer
 * that follows full screen, and the frame that is stored, restored, fitted to a screen and purged.
 * Mouse tests send events to a real widget and compare the window's geometry with a counter of the
 * clicks that got through. Frame tests write geometry to a temporary settings file first and then
 * configure a fresh window from it. The pure decisions, decide and fitFrameToScreen, are also
 * checked directly from tables.
 */
#include "app/MainWindowPresenter.h"
#include "app/shell/MainWindowFrame.h"
#include "app/shell/WindowFullscreenDoubleClickMonitor.h"
#include "app/shell/WindowFullscreenObserver.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// Counts the double clicks that reach it.
class ClickTarget : public QWidget {
 public:
  using QWidget::QWidget;
  int doubleClicks = 0;

 protected:
  // Counts only what arrives, so a double click that the monitor consumes leaves the counter at 0.
  void mouseDoubleClickEvent(QMouseEvent*) override { ++doubleClicks; }
};

// A window whose content records double clicks, watched by the monitor; its top-left 100 × 100
// points hold an in-app surface.
struct DoubleClickFixture {
  // The content starts at the window's corner and covers all of it, so a point in the content is
  // the same point in the window. The window owns it as its child.
  DoubleClickFixture() : content(new ClickTarget(&window)) {
    window.setGeometry(10, 10, 400, 300);
    content->setGeometry(0, 0, 400, 300);
    // The rectangle holds 0 to 99 in both directions: (50, 40) lies on the surface, (200, 40) on
    // bare window.
    monitor.setDispositionProvider([](QPoint at) {
      return QRect(0, 0, 100, 100).contains(at) ? WindowClickDisposition::surface : WindowClickDisposition::base;
    });
    window.show();
  }

  // Comes first because the content and the monitor are both built from it; the monitor is also
  // destroyed before the window it watches.
  QWidget window;
  ClickTarget* content;
  WindowFullscreenDoubleClickMonitor monitor{&window};
};

// The band reaches 48 points down, that point included, and a surface inside it keeps its clicks.
TEST(WindowFullscreenDoubleClickMonitor, ADoubleClickInTheTopBandFillsTheScreen) {
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  const struct {
    const char* name;
    QPoint at;
    bool fills;
  } cases[] = {
      {"40 points down, bare window", {200, 40}, true},
      {"48 points down", {200, 48}, true},
      {"60 points down", {200, 60}, false},
      {"in the band over a surface", {50, 40}, false},
  };
  for (const auto& c : cases) {
    // Each case gets its own window, since a filled one would spoil the starting geometry of the
    // next.
    DoubleClickFixture fx;
    const QRect before = fx.window.geometry();
    QTest::mouseDClick(fx.content, Qt::LeftButton, {}, c.at);
    EXPECT_EQ(fx.window.geometry(), c.fills ? available : before) << c.name;
    // A click that fills the screen must not reach the content too; one that doesn't has to arrive
    // there exactly once.
    EXPECT_EQ(fx.content->doubleClicks, c.fills ? 0 : 1) << c.name;
  }
}

TEST(WindowFullscreenDoubleClickMonitor, OnlyASecondClickOnBareWindowInTheBandCounts) {
  using A = WindowFullscreenClickAction;
  using D = WindowClickDisposition;
  // The rows at 48 and 48.5 pin the band's edge, and a third click does nothing, so fast clicking
  // doesn't trigger it again. The surface row lies well inside the band at 10, so only the surface
  // can refuse it.
  const struct {
    D disposition;
    int clicks;
    double fromTop;
    A action;
  } cases[] = {
      {D::base, 2, 40, A::fillVisibleScreen}, {D::base, 1, 40, A::none},   {D::base, 3, 40, A::none},
      {D::base, 2, 48, A::fillVisibleScreen}, {D::base, 2, 48.5, A::none}, {D::surface, 2, 10, A::none},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WindowFullscreenDoubleClickMonitor::decide(c.disposition, c.clicks, c.fromTop), c.action)
        << c.clicks << " " << c.fromTop;
  }

  // A single click, and a double click in another window, pass on untouched.
  DoubleClickFixture fx;
  const QRect before = fx.window.geometry();
  // This point is bare window inside the band, so the single click alone is what rules it out.
  QTest::mouseClick(fx.content, Qt::LeftButton, {}, QPoint(200, 20));
  ClickTarget other;
  other.setGeometry(500, 10, 200, 200);
  other.show();
  // In the other window's own coordinates this point would qualify too, so the monitor has to tell
  // the windows apart and not just look at the height.
  QTest::mouseDClick(&other, Qt::LeftButton, {}, QPoint(100, 20));
  EXPECT_EQ(fx.window.geometry(), before);
  EXPECT_EQ(other.doubleClicks, 1);
}

TEST(WindowFullscreenObserver, FollowsTheWindowOneTurnAfterItsStateChanges) {
  QWidget window;
  window.show();
  WindowFullscreenObserver observer;
  observer.observe(&window);
  QSignalSpy changes(&observer, &WindowFullscreenObserver::isWindowFullScreenChanged);
  EXPECT_FALSE(observer.isWindowFullScreen());

  window.showFullScreen();
  EXPECT_FALSE(observer.isWindowFullScreen());  // not during the change itself
  QCoreApplication::processEvents();
  EXPECT_TRUE(observer.isWindowFullScreen());
  window.showNormal();
  QCoreApplication::processEvents();
  EXPECT_FALSE(observer.isWindowFullScreen());
  // Exactly two signals, one for each real change. The assert also guards the indexing below.
  ASSERT_EQ(changes.size(), 2);
  EXPECT_EQ(changes[0].first().toBool(), true);
  EXPECT_EQ(changes[1].first().toBool(), false);
}

TEST(MainWindowFrame, TheStoredFrameIsRestoredOnceAndKeptUpToDate) {
  test::TempDir dir;
  QSettings defaults(dir.path(QStringLiteral("defaults.ini")), QSettings::IniFormat);
  // The key is "NSWindow Frame " followed by the name passed to configureMainWindow; both have to
  // match for the stored frame to be found.
  const QString key = QStringLiteral("NSWindow Frame RazoVadodoMainWindow");
  {
    QWidget earlier;
    earlier.setGeometry(40, 50, 420, 320);
    defaults.setValue(key, earlier.saveGeometry());
  }
  QWidget window;
  window.setGeometry(0, 0, 300, 200);
  configureMainWindow(&window, &defaults, QStringLiteral("RazoVadodoMainWindow"));
  EXPECT_EQ(window.size(), QSize(420, 320));
  EXPECT_EQ(MainWindowPresenter::mainWindow({&window}), &window);

  window.show();
  window.resize(500, 400);
  // Configuring the same window again must keep the size it has now, 500 × 400, and not bring back
  // the 420 × 320 it opened with.
  configureMainWindow(&window, &defaults, QStringLiteral("RazoVadodoMainWindow"));  // not moved back
  EXPECT_EQ(window.size(), QSize(500, 400));
  QWidget restored;
  // The test never saves the new size itself, so the stored value must have been brought up to
  // date along the way.
  restored.restoreGeometry(defaults.value(key).toByteArray());
  EXPECT_EQ(restored.size(), QSize(500, 400));
}

// Size is limited first, then the position is moved just far enough. For {900, 600, 640, 400} the
// size fits, but 900 + 640 passes 1280 and 600 + 400 passes 800, so the corner moves to 1280 - 640
// = 640 and 800 - 400 = 400.
TEST(MainWindowFrame, AFrameFitsTheScreenItOpensOn) {
  const QRect screen(0, 0, 1280, 800);
  const struct {
    QRect frame;
    QRect fitted;
  } cases[] = {
      {{100, 50, 800, 600}, {100, 50, 800, 600}},     // fits: untouched
      {{0, 0, 1440, 900}, {0, 0, 1280, 800}},         // from a larger screen: shrunk to this one
      {{300, 200, 1440, 700}, {0, 100, 1280, 700}},   // too wide and off the right edge
      {{900, 600, 640, 400}, {640, 400, 640, 400}},   // small enough but hanging off the corner
      {{-200, -40, 640, 400}, {0, 0, 640, 400}},      // title bar above the screen
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fitFrameToScreen(c.frame, screen), c.fitted) << c.frame.x() << "," << c.frame.y();
  }
  // A second screen to the right: the frame stays on it.
  EXPECT_EQ(fitFrameToScreen(QRect(1500, 100, 2000, 1200), QRect(1280, 0, 1920, 1080)),
            QRect(1280, 0, 1920, 1080));
}

// A frame stored while the window lay on a larger screen opens within the screen it opens on: its
// title bar and its trailing controls stay in reach.
TEST(MainWindowFrame, AFrameStoredOnALargerScreenIsFittedToThisOne) {
  test::TempDir dir;
  QSettings defaults(dir.path(QStringLiteral("defaults.ini")), QSettings::IniFormat);
  const QString key = QStringLiteral("NSWindow Frame RazoVadodoMainWindow");
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  {
    QWidget earlier;
    // Built from the real screen, so it is too large on any machine: it passes the right edge by
    // 120 + 160 = 280 and the bottom by 80 + 100 = 180.
    earlier.setGeometry(available.x() + 120, available.y() + 80, available.width() + 160, available.height() + 100);
    defaults.setValue(key, earlier.saveGeometry());
  }
  QWidget window;
  configureMainWindow(&window, &defaults, QStringLiteral("RazoVadodoMainWindow"));
  // Before showing, only the content's rectangle can be checked; the frame with its decorations is
  // known once the window is on screen, hence the wait below.
  EXPECT_TRUE(available.contains(window.geometry()));
  window.show();
  // Once shown, its decorations count too.
  EXPECT_TRUE(QTest::qWaitFor([&] { return available.contains(window.frameGeometry()); }, test::kHangMilliseconds))
      << window.frameGeometry().x() << "," << window.frameGeometry().y() << " " << window.frameGeometry().width()
      << "x" << window.frameGeometry().height();
  EXPECT_LE(window.width(), available.width());
  EXPECT_LE(window.height(), available.height());
}

TEST(MainWindowFrame, PurgeRemovesOnlyTheStaleSceneFrames) {
  test::TempDir dir;
  const QString file = dir.path(QStringLiteral("defaults.ini"));
  {
    // The inner scope ends before the file is opened again, because QSettings writes its changes
    // out when it is destroyed.
    QSettings defaults(file, QSettings::IniFormat);
    defaults.setValue(QStringLiteral("NSWindow Frame SwiftUI.main-AppWindow-1"), QByteArray("a"));
    defaults.setValue(QStringLiteral("NSWindow Frame SwiftUI.settings"), QByteArray("b"));
    defaults.setValue(QStringLiteral("NSWindow Frame RazoVadodoMainWindow"), QByteArray("c"));
    defaults.setValue(QStringLiteral("preferredProjectsDirectory"), QStringLiteral("/tmp"));
  }
  QSettings defaults(file, QSettings::IniFormat);
  // Without an identifier nothing is removed, not even the stale keys.
  EXPECT_EQ(purgeStoredWindowFrames(defaults, std::nullopt), 0);
  EXPECT_EQ(defaults.allKeys().size(), 4);
  // The return value is the number of keys removed: the two SwiftUI frames go, while the main
  // window's frame and the unrelated preference stay.
  EXPECT_EQ(purgeStoredWindowFrames(defaults, QStringLiteral("vorn.studio")), 2);
  EXPECT_EQ(defaults.allKeys().size(), 2);
  EXPECT_EQ(defaults.value(QStringLiteral("NSWindow Frame RazoVadodoMainWindow")).toByteArray(), QByteArray("c"));
  // A second run finds nothing left to remove, so purging at every launch would do no harm.
  EXPECT_EQ(purgeStoredWindowFrames(defaults, QStringLiteral("vorn.studio")), 0);
  EXPECT_EQ(defaults.allKeys().size(), 2);
}

}  // namespace
}  // namespace vorn
