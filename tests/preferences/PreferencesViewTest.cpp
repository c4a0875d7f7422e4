/*
 * Checks the tab list of the preferences window, the object that remembers the chosen tab, and the
 * view that shows it. The fixture's PreferencesNavigation outlives each window: a click in the tab
 * bar writes to it, and setTab on it moves the tab bar. A test calls open() before it touches
 * view, which is null until then.
 */
#include "preferences/PreferencesView.h"

#include "PreferencesFakes.h"
#include "preferences/GeneralPreferencesView.h"

#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(PreferencesTab, RawValuesTitlesAndOrder) {
  const QList<PreferencesTab> tabs = PreferencesTab::allCases();
  QStringList raw;
  QStringList titles;
  for (const PreferencesTab tab : tabs) {
    raw << tab.rawValue();
    titles << tab.title();
    EXPECT_EQ(PreferencesTab::fromRawValue(tab.rawValue()), tab);
  }
  EXPECT_EQ(raw, (QStringList{"general", "systemPrompts", "audio", "account", "notifications", "legal"}));
  EXPECT_EQ(titles, (QStringList{"General", "System Prompts", "Audio", "Account", "Notifications", "Legal"}));
  // Lookup matches the raw value exactly: a title, an empty string, the raw value spelled with a
  // space, and a leading space each find no tab.
  for (const QString& text :
       {QStringLiteral("Audio"), QString(), QStringLiteral("system prompts"), QStringLiteral(" general")}) {
    EXPECT_FALSE(PreferencesTab::fromRawValue(text)) << text.toStdString();
  }
}

TEST(PreferencesNavigation, StartsOnGeneralAndSignalsOnlyRealChanges) {
  EXPECT_EQ(PreferencesNavigation::shared().tab(), PreferencesTab::Case::general);
  EXPECT_EQ(&PreferencesNavigation::shared(), &PreferencesNavigation::shared());
  // Changes are made on a local object, because shared() is one instance for the whole process and
  // the expectation above needs it still on general.
  PreferencesNavigation navigation;
  QSignalSpy changed(&navigation, &PreferencesNavigation::tabChanged);
  navigation.setTab(PreferencesTab::Case::general);
  EXPECT_EQ(changed.count(), 0);
  navigation.setTab(PreferencesTab::Case::legal);
  navigation.setTab(PreferencesTab::Case::legal);
  EXPECT_EQ(changed.count(), 1);
}

struct PreferencesWindowFixture : ::testing::Test {
  test::FakePreferencesServices services;
  PreferencesNavigation navigation;
  // Declared after services and navigation, so the window and the view in it are destroyed before
  // the objects the view was given.
  std::unique_ptr<QWidget> window;
  PreferencesView* view = nullptr;

  void open() {
    window = std::make_unique<QWidget>();
    view = new PreferencesView(services, navigation);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the view to the window's layout makes the window its parent, so the window deletes it
    // and close() has to null the plain pointer.
    layout->addWidget(view);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void close() {
    window.reset();
    view = nullptr;
  }
};

TEST_F(PreferencesWindowFixture, OpensOnGeneralWithSixTitledTabsInTheDarkLook) {
  open();
  EXPECT_EQ(view->objectName(), QStringLiteral("preferences.root"));
  ASSERT_EQ(view->tabs()->count(), 6);
  EXPECT_EQ(view->tabs()->tabText(1), QStringLiteral("System Prompts"));
  EXPECT_EQ(view->tabs()->currentIndex(), 0);
  EXPECT_TRUE(view->generalPane()->isVisible());
  EXPECT_LT(view->palette().color(QPalette::Window).lightness(), 80);
}

TEST_F(PreferencesWindowFixture, TheChosenTabSurvivesClosingAndCodeCanSwitchIt) {
  open();
  QTabBar* bar = view->tabs()->tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
  EXPECT_EQ(navigation.tab(), PreferencesTab::Case::audio);
  close();
  open();
  EXPECT_EQ(view->tabs()->currentIndex(), 2);

  navigation.setTab(PreferencesTab::Case::systemPrompts);
  EXPECT_EQ(view->tabs()->currentIndex(), 1);
}

TEST_F(PreferencesWindowFixture, TheWindowCannotBeSmallerThanItsMinimum) {
  open();
  window->resize(300, 300);
  // Lets pending resize and layout events run before the size is read.
  QCoreApplication::processEvents();
  EXPECT_GE(window->width(), 600);
  EXPECT_GE(window->height(), 720);
  EXPECT_EQ(view->minimumSize(), QSize(600, 720));
}

}  // namespace
}  // namespace vorn
