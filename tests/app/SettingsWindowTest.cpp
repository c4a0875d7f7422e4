/*
 * Opens the real settings window over a root AppState with settings in a temporary folder, works
 * its controls by mouse and key, and checks what reached the state, the stored settings and the
 * requests a fake back end recorded. All but the first test share a fixture whose openOn picks the
 * tab before it builds the window. Tests that need the back end set its address before opening,
 * because opening a tab can already send requests. Tests that sign in store tokens in the
 * process-wide session coordinator and clear them at their end.
 */
#include "app/SettingsWindow.h"

#include "agent/AgentAccessCoordinator.h"
#include "app/AppAgentHost.h"
#include "app/AppState.h"
#include "app/LaunchEnvironmentChecks.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "design/controls/ActionButton.h"
#include "design/controls/SegmentedControl.h"
#include "design/controls/Switch.h"
#include "design/overlay/PopupPicker.h"
#include "design/shared/LegalDocumentPage.h"
#include "design/surfaces/Modals.h"
#include "generation/SystemPromptsStore.h"
#include "media/devices/AudioDeviceStore.h"
#include "preferences/AccountPreferencesView.h"
#include "preferences/AudioInputLevelMeter.h"
#include "preferences/AudioPreferencesView.h"
#include "preferences/LegalPreferencesView.h"
#include "preferences/NotificationsPreferencesView.h"
#include "preferences/PreferencesNavigation.h"
#include "preferences/PreferencesView.h"
#include "preferences/TwoFactorSection.h"
#include "support/FakeBackend.h"
#include "support/NetworkSettled.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include <QAbstractButton>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// The window over a real root state: the General pane's switch reaches the state's coordinator, and a limit
// chosen there is what the next launch reads and what the running cache enforces now.
TEST(SettingsWindow, GeneralPaneDrivesTheRootStatesSwitchAndCache) {
  // Declared first so that it is destroyed last: the settings and the prompts store below both
  // have their files inside it.
  test::TempDir folder;
  QSettings settings(folder.path(QStringLiteral("settings.ini")), QSettings::IniFormat);
  // Written before the coordinator is built, so that the switch is found on and the click below
  // has something to turn off.
  settings.setValue(QString::fromLatin1(AgentAccessCoordinator::kEnabledKey), true);
  AppLaunchConfiguration configuration;
  configuration.mode = AppLaunchMode::verification;
  AppState state(configuration, 0);
  AppAgentHost host(&state, false);
  // The state takes ownership of the coordinator, so the test reads it back through
  // state.agentAccess() from here on.
  state.setAgentAccess(std::make_unique<AgentAccessCoordinator>(&host, &settings, false, nullptr));
  SystemPromptsStore prompts(folder.path(QStringLiteral("Vorn/system-prompts.json")));

  SettingsWindow window(&state, settings, prompts);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The hint must be no smaller than the preferences view's own minimum, otherwise a layout could
  // squeeze the panes below the size they need.
  EXPECT_GE(window.minimumSizeHint().width(), PreferencesView::kMinimumWidth);
  EXPECT_GE(window.minimumSizeHint().height(), PreferencesView::kMinimumHeight);

  auto* agentSwitch =
      window.findChild<VornFoundation::Input::Switch*>(QStringLiteral("preferences.general.agent-access"));
  ASSERT_TRUE(agentSwitch);
  EXPECT_TRUE(agentSwitch->isOn());
  // Aims at the middle of the track, not at the middle of the widget where mouseClick lands by
  // default, since the widget may be larger than the part that takes the click.
  QTest::mouseClick(agentSwitch, Qt::LeftButton, {}, agentSwitch->trackRect().center().toPoint());
  EXPECT_FALSE(state.agentAccess()->isEnabled());

  auto* cap = window.findChild<VornFoundation::SegmentedControl*>(QStringLiteral("preferences.general.disk-cache-cap"));
  ASSERT_TRUE(cap);
  // Indexes count from zero, so this is the fifth segment.
  QTest::mouseClick(cap->segmentButtons().at(4), Qt::LeftButton);  // "10 GB"
  // 10 GB is counted in binary units here: 10 × 1024 × 1024 × 1024 = 10737418240.
  constexpr std::int64_t kTenGigabytes = 10737418240LL;
  // The stored limit must be there as soon as the click returns, while the running cache is given
  // time to take over its new budget.
  EXPECT_EQ(previewDiskCacheCapBytes(false, false, settings), kTenGigabytes);
  EXPECT_TRUE(QTest::qWaitFor([&] { return state.previewDiskCache()->budget().cap == kTenGigabytes; },
                              test::kHangMilliseconds));
}

// The window as the application makes it, over the root state and its settings.
struct SettingsWindowFixture : ::testing::Test {
  SettingsWindowFixture() { configuration.mode = AppLaunchMode::verification; }
  // The chosen tab lives in an object shared by the whole process, so it goes back to General;
  // otherwise a later test would start on the tab this one left.
  ~SettingsWindowFixture() override { PreferencesNavigation::shared().setTab(PreferencesTab::Case::general); }

  // Sets the tab first, so the window is built with it already selected. The exposure check is an
  // EXPECT because gtest's ASSERT macros return without a value and can't be used in a function
  // that returns one. The caller owns the window, which therefore goes before the fixture's
  // members it refers to.
  std::unique_ptr<SettingsWindow> openOn(PreferencesTab tab) {
    PreferencesNavigation::shared().setTab(tab);
    auto window = std::make_unique<SettingsWindow>(&state, settings, prompts);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
  }

  // Members are built in the order they stand: the folder comes first because the settings and the
  // prompts store take their paths from it, and the configuration precedes the state that is built
  // from it.
  test::TempDir folder;
  QSettings settings{folder.path(QStringLiteral("settings.ini")), QSettings::IniFormat};
  AppLaunchConfiguration configuration;
  AppState state{configuration, 0};
  SystemPromptsStore prompts{folder.path(QStringLiteral("Vorn/system-prompts.json"))};
};

// Opening the Legal tab lists the back end's documents without anyone signed in, and "View" opens one over the
// window below the web host.
TEST_F(SettingsWindowFixture, TheLegalTabListsTheBackEndsDocumentsAndOpensOne) {
  test::FakeBackend backend;
  test::ScopedEnvironmentVariable apiBase("VORN_API_BASE_URL", backend.url().toString());
  // Nothing has to answer at this address: the test only compares the URL that the viewer builds
  // from it.
  test::ScopedEnvironmentVariable webBase("VORN_WEB_BASE_URL", QStringLiteral("https://127.0.0.1:1/"));
  auto window = openOn(PreferencesTab::Case::legal);
  LegalPreferencesView* legal = window->preferences()->legalPane();
  ASSERT_TRUE(legal);
  EXPECT_TRUE(legal->isVisible());
  // Waits for the parsed list, not for the request, and stops the test on a timeout because the
  // button lookup below needs the rows.
  ASSERT_TRUE(QTest::qWaitFor([&] { return legal->documents().size() == 3; }, test::kHangMilliseconds));
  // One request brings all three documents; a second here would mean that the pane fetched twice
  // on opening.
  ASSERT_EQ(backend.requests().size(), 1);
  EXPECT_EQ(backend.requests().first().path, QStringLiteral("/v1/legal"));
  QStringList titles;
  // Gathers the text of every label under the pane, so the check doesn't depend on how a row is
  // laid out.
  for (auto* label : legal->findChildren<QLabel*>()) titles << label->text();
  EXPECT_TRUE(titles.contains(QStringLiteral("Privacy Policy")));
  // There is one button for each document, and the first belongs to the terms, as the URL checked
  // at the end shows.
  const auto buttons = legal->findChildren<VornFoundation::ActionButton*>();
  ASSERT_EQ(buttons.size(), 3);
  QTest::mouseClick(buttons.at(0), Qt::LeftButton);
  ASSERT_TRUE(legal->viewer());
  // The window is the parent, not the pane, so the viewer can cover the whole window and not just
  // the tab's area.
  EXPECT_EQ(legal->viewer()->parentWidget(), window.get());
  EXPECT_EQ(legal->viewer()->content()->documentURL(), QUrl(QStringLiteral("https://127.0.0.1:1/legal/terms")));
}

// The Audio tab meters the machine's input only while it shows in the active window (this machine may have no
// input, so metering either runs or reports the input unavailable), and its switch is the root state's setting.
TEST_F(SettingsWindowFixture, TheAudioTabMetersWhileShownAndSwitchesTheSharedMonitoringSetting) {
  auto window = openOn(PreferencesTab::Case::audio);
  // Being visible isn't enough for metering, so the window is made active and the test waits for
  // that before it looks at the monitor.
  QApplication::setActiveWindow(window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  AudioPreferencesView* audio = window->preferences()->audioPane();
  ASSERT_TRUE(audio);
  EXPECT_TRUE(audio->isVisible());
  EXPECT_NE(audio->monitor().availability(), AudioInputLevelMonitor::Availability::idle);
  // This entry leads the list whatever devices the machine has, so the check also holds on one
  // without inputs.
  EXPECT_EQ(audio->inputPicker()->options().options.first().label, QStringLiteral("System Default"));

  auto* toggle = window->findChild<VornFoundation::Input::Switch*>(QStringLiteral("audio-prefs-monitor-toggle"));
  ASSERT_TRUE(toggle);
  // The starting value isn't assumed: the click must flip whatever is set, and the value read here
  // is put back afterwards.
  const bool before = state.audioDevices().monitorInputWhileRecording();
  QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->trackRect().center().toPoint());
  EXPECT_EQ(state.audioDevices().monitorInputWhileRecording(), !before);
  state.audioDevices().setMonitorInputWhileRecording(before);

  // Another tab releases the input.
  window->preferences()->tabs()->setCurrentIndex(0);
  // Asks for "not monitoring" and not for "idle", so that a machine whose input was unavailable
  // all along passes too.
  EXPECT_NE(audio->monitor().availability(), AudioInputLevelMonitor::Availability::monitoring);
  EXPECT_FALSE(audio->meter()->isLive());
}

// Signed in, the Notifications tab shows the account's consents and a change reaches the back end with both values
// under the session's token; signed out, it shows only the hint.
TEST_F(SettingsWindowFixture, TheNotificationsTabSendsAChangedConsentForTheSignedInAccount) {
  test::FakeBackend backend;
  test::ScopedEnvironmentVariable apiBase("VORN_API_BASE_URL", backend.url().toString());
  // Stored before the window opens, so that the pane's request can carry this access token.
  AuthSessionCoordinator::shared().storeTokens(QStringLiteral("access-signed-in"), QStringLiteral("refresh-signed-in"));
  UserDTO user;
  user.id = QStringLiteral("u1");
  user.email = QStringLiteral("ada@example.com");
  // The transactional consent starts on and marketing off, which is why the marketing switch is
  // expected off before the click.
  user.notifications = NotificationConsentDTO{true, false};
  state.setCurrentUser(user);

  auto window = openOn(PreferencesTab::Case::notifications);
  NotificationsPreferencesView* pane = window->preferences()->notificationsPane();
  ASSERT_TRUE(pane);
  EXPECT_TRUE(pane->isVisible());
  auto* marketing =
      window->findChild<VornFoundation::Input::Switch*>(QStringLiteral("preferences.notifications.marketing"));
  ASSERT_TRUE(marketing);
  EXPECT_TRUE(marketing->isEnabled());
  EXPECT_FALSE(marketing->isOn());
  QTest::mouseClick(marketing, Qt::LeftButton, {}, marketing->trackRect().center().toPoint());
  // Checked right after the click, before the wait below lets the reply come in: the save has to
  // be marked as running from the click itself.
  EXPECT_TRUE(pane->isSaving());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->isSaving(); }, test::kHangMilliseconds));
  EXPECT_TRUE(marketing->isOn());
  EXPECT_EQ(pane->errorMessage(), std::nullopt);
  // Opening the tab sends nothing of its own, as the values come from the signed-in user; the one
  // request is the save.
  ASSERT_EQ(backend.requests().size(), 1);
  const auto& request = backend.requests().first();
  EXPECT_EQ(request.method, "PATCH");
  EXPECT_EQ(request.path, QStringLiteral("/v1/me/notifications"));
  EXPECT_EQ(request.headers.value("authorization"), "Bearer access-signed-in");
  // Only marketing was clicked, yet the unchanged consent goes along: {true, false} becomes {true,
  // true}. Comparing parsed objects keeps the order of the keys out of it.
  const QJsonObject body = QJsonDocument::fromJson(request.body).object();
  EXPECT_EQ(body, (QJsonObject{{QStringLiteral("transactional"), true}, {QStringLiteral("marketing"), true}}));

  // The user is removed while the window is still open: the pane must follow at once and keep the
  // same switch, now disabled.
  state.setCurrentUser(std::nullopt);
  AuthSessionCoordinator::shared().clearSession();
  EXPECT_FALSE(marketing->isEnabled());
}

// Signed in, the Account tab lists the account's sessions from the back end; confirming sign-out closes the window
// and leaves nobody signed in.
TEST_F(SettingsWindowFixture, TheAccountTabListsSessionsAndSignsOutAfterConfirming) {
  test::FakeBackend backend;
  test::ScopedEnvironmentVariable apiBase("VORN_API_BASE_URL", backend.url().toString());
  AuthSessionCoordinator::shared().storeTokens(QStringLiteral("access-signed-in"), QStringLiteral("refresh-signed-in"));
  UserDTO user;
  user.id = QStringLiteral("u1");
  user.email = QStringLiteral("ada@example.com");
  user.displayName = QStringLiteral("Ada Lovelace");
  state.setCurrentUser(user);

  auto window = openOn(PreferencesTab::Case::account);
  AccountPreferencesView* account = window->preferences()->accountPane();
  ASSERT_TRUE(account);
  EXPECT_TRUE(account->isVisible());
  // Waits for loading to end, not for rows to appear, so a failed load ends the wait as well and
  // shows up in the error check that follows.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !account->isLoadingSessions(); }, test::kHangMilliseconds));
  EXPECT_EQ(account->sessionsError(), std::nullopt);
  EXPECT_EQ(account->sessions().size(), 2);
  // A row's object name ends in its session's id, which lets the test find one session without
  // relying on the order of the rows.
  EXPECT_TRUE(window->findChild<QWidget*>(QStringLiteral("preferences.account.session-row-ses_02")));
  // Stops here on an empty list, because first() may not be called on one.
  ASSERT_FALSE(backend.requests().isEmpty());
  EXPECT_EQ(backend.requests().first().path, QStringLiteral("/v1/auth/sessions"));
  EXPECT_EQ(backend.requests().first().headers.value("authorization"), "Bearer access-signed-in");
  EXPECT_EQ(window->findChild<QLineEdit*>(QStringLiteral("preferences.account.displayName"))->text(),
            QStringLiteral("Ada Lovelace"));

  QTest::mouseClick(window->findChild<VornFoundation::ActionButton*>(QStringLiteral("preferences.account.signOut")),
                    Qt::LeftButton);
  // The first click only asks for confirmation; the user stays signed in until the confirm button
  // is pressed.
  ASSERT_TRUE(account->signOutConfirmation());
  QTest::mouseClick(account->signOutConfirmation()->confirmButton(), Qt::LeftButton);
  // Neither this nor the user check waits, so signing out locally must be finished within the
  // click and can't depend on the back end's answer.
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(state.currentUser(), std::nullopt);
  // The sign-out request runs on after the window went and ends with the back end's answer, as in the application.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        // Searches all the recorded requests, because the session list was fetched before the
        // sign-out.
        for (const auto& request : backend.requests()) {
          if (request.path == QStringLiteral("/v1/auth/logout")) return true;
        }
        return false;
      },
      test::kHangMilliseconds));
  // The fake back end is destroyed when the test ends, so no request may still be running against
  // it. On a timeout the message names those that are.
  EXPECT_TRUE(QTest::qWaitFor([] { return test::noRequestRunning(); }, test::kHangMilliseconds))
      << qPrintable(test::runningRequests());
  AuthSessionCoordinator::shared().clearSession();
}

// Signed in without two-factor, the Account tab sets up an authenticator against the back end: the QR code and the
// key show, the typed code is confirmed, the recovery codes show and the reloaded account says two-factor is on.
TEST_F(SettingsWindowFixture, TheAccountTabTurnsOnTwoFactorAndShowsTheRecoveryCodes) {
  test::FakeBackend backend;
  test::ScopedEnvironmentVariable apiBase("VORN_API_BASE_URL", backend.url().toString());
  AuthSessionCoordinator::shared().storeTokens(QStringLiteral("access-signed-in"), QStringLiteral("refresh-signed-in"));
  UserDTO user;
  user.id = QStringLiteral("usr_01");
  user.email = QStringLiteral("ada@example.com");
  user.mfaEnabled = false;
  state.setCurrentUser(user);

  auto window = openOn(PreferencesTab::Case::account);
  AccountPreferencesView* account = window->preferences()->accountPane();
  ASSERT_TRUE(account);
  TwoFactorSection* section = account->twoFactor();
  ASSERT_TRUE(section);
  // Looks the widget up anew on each call, since a step may replace its widgets. A missing widget
  // counts as not shown, so the later check that enrollment is gone holds whether it was removed
  // or just hidden.
  auto shows = [&](const char* name) {
    auto* widget = window->findChild<QWidget*>(QString::fromLatin1(name));
    return widget && widget->isVisible();
  };
  auto* setUp = window->findChild<VornFoundation::ActionButton*>(QStringLiteral("preferences.account.mfa.setup"));
  ASSERT_TRUE(setUp);
  ASSERT_TRUE(setUp->isVisible());
  QTest::mouseClick(setUp, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shows("preferences.account.mfa.enrollment"); }, test::kHangMilliseconds));
  EXPECT_TRUE(shows("preferences.account.mfa.qr"));
  // The key is shown in groups of four characters, so that it can be typed by hand.
  EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("preferences.account.mfa.secret"))->text(),
            QStringLiteral("JBSW Y3DP EHPK 3PXP"));

  auto* code = window->findChild<QLineEdit*>(QStringLiteral("preferences.account.mfa.confirm.code"));
  ASSERT_TRUE(code);
  QTest::keyClicks(code, QStringLiteral("123456"));
  // Return in the field submits the code; no button is involved.
  QTest::keyClick(code, Qt::Key_Return);
  // The flag has to be up as soon as Return is handled, or this wait would end before the reply.
  // It must also stay up until the account is reloaded, because the checks below don't wait again.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !section->isConfirmingEnrollment(); }, test::kHangMilliseconds));
  EXPECT_EQ(account->accountMessage(), std::optional<QString>(QStringLiteral("Two-factor authentication is on.")));
  EXPECT_TRUE(shows("preferences.account.mfa.recovery"));
  QStringList codes;
  // The code labels share one object name, so they are collected together and compared in order.
  for (auto* label : window->findChildren<QLabel*>(QStringLiteral("preferences.account.mfa.recovery.code"))) {
    codes << label->text();
  }
  EXPECT_EQ(codes, (QStringList{QStringLiteral("k7f2-9xq4"), QStringLiteral("p3m8-2vd6"), QStringLiteral("w5h1-8nc3")}));
  // The test set this to false and never changed it, so true can only have come from the reloaded
  // account.
  EXPECT_TRUE(state.currentUser() && state.currentUser()->mfaEnabled == std::optional<bool>(true));
  EXPECT_TRUE(shows("preferences.account.mfa.status"));
  EXPECT_FALSE(shows("preferences.account.mfa.enrollment"));

  // Other requests run in this tab as well, such as the session list, so the checks look for paths
  // and don't count the total.
  QList<QString> paths;
  for (const auto& request : backend.requests()) paths << request.path;
  EXPECT_TRUE(paths.contains(QStringLiteral("/v1/auth/mfa/totp/setup")));
  // This loop would pass without any confirm request at all; the count of exactly one after it
  // closes that gap.
  for (const auto& request : backend.requests()) {
    if (request.path != QStringLiteral("/v1/auth/mfa/totp/confirm")) continue;
    EXPECT_EQ(request.headers.value("authorization"), "Bearer access-signed-in");
    EXPECT_EQ(QJsonDocument::fromJson(request.body).object(),
              (QJsonObject{{QStringLiteral("code"), QStringLiteral("123456")}}));
  }
  EXPECT_EQ(paths.count(QStringLiteral("/v1/auth/mfa/totp/confirm")), 1);
  state.setCurrentUser(std::nullopt);
  AuthSessionCoordinator::shared().clearSession();
}

}  // namespace
}  // namespace vorn
