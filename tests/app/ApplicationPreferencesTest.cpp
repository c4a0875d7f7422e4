// The settings window as a person reaches it in the running application: File > Settings… opens it, and its panes
// work from there against the back end.
#include "app/AppCommands.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/SettingsWindow.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "preferences/AudioPreferencesView.h"
#include "preferences/LegalPreferencesView.h"
#include "preferences/NotificationsPreferencesView.h"
#include "preferences/PreferencesNavigation.h"
#include "preferences/PreferencesView.h"
#include "support/FakeBackend.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QAction>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

class ApplicationPreferences : public ::testing::Test {
 protected:
  ApplicationPreferences() { AuthSessionCoordinator::shared().clearSession(); }
  // The shared navigation outlives the window: the next window opens on the tab it had before this test.
  ~ApplicationPreferences() override {
    PreferencesNavigation::shared().setTab(shownTab);
    AuthSessionCoordinator::shared().clearSession();
  }

  Application::LaunchInputs inputs() {
    return {QStringList{QStringLiteral("/usr/bin/vorn-studio")}, {}, home.path(QStringLiteral("settings.ini"))};
  }
  // The tab whose title is `title`, made current as a click on it would.
  static QWidget* showTab(PreferencesView* preferences, const QString& title) {
    QTabWidget* tabs = preferences->tabs();
    for (int index = 0; index < tabs->count(); ++index) {
      if (tabs->tabText(index) != title) continue;
      tabs->setCurrentIndex(index);
      return tabs->widget(index);
    }
    return nullptr;
  }

  const PreferencesTab shownTab = PreferencesNavigation::shared().tab();
  test::TempDir home;
  test::FakeBackend backend;
  test::ScopedEnvironmentVariable apiBase{"VORN_API_BASE_URL", backend.url().toString()};
};

TEST_F(ApplicationPreferences, FileSettingsOpensTheWindowWhosePanesWork) {
  Application app(inputs());
  app.mainWindow()->show();
  QAction* settings = app.commands()->action(QStringLiteral("settings"));
  ASSERT_NE(settings, nullptr);
  settings->trigger();
  SettingsWindow* window = app.settingsWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  PreferencesView* preferences = window->preferences();

  // Legal lists the back end's documents.
  ASSERT_NE(showTab(preferences, QStringLiteral("Legal")), nullptr);
  LegalPreferencesView* legal = preferences->legalPane();
  ASSERT_NE(legal, nullptr);
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return legal->isVisible() && legal->documents().size() == 3; }, test::kHangMilliseconds));

  // Audio shows its input picker; Notifications, signed out, is there to be read.
  ASSERT_NE(showTab(preferences, QStringLiteral("Audio")), nullptr);
  ASSERT_NE(preferences->audioPane(), nullptr);
  EXPECT_TRUE(preferences->audioPane()->isVisible());
  ASSERT_NE(showTab(preferences, QStringLiteral("Notifications")), nullptr);
  ASSERT_NE(preferences->notificationsPane(), nullptr);
  EXPECT_TRUE(preferences->notificationsPane()->isVisible());
  window->close();
}

}  // namespace
}  // namespace vorn
