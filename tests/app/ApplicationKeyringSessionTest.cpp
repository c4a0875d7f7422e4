// The session in the person's keyring, as the application keeps it: a Secret Service (gnome-keyring) on a private
// session bus, started by the bus when first asked for, against the fake back end. Each test's parts run in child
// copies of this program (libsecret keeps the first bus it connects to), each one a launch of the application as a
// person launches it.

#include "ApplicationEditorFixture.h"

#include "agent/AgentAccessCoordinator.h"
#include "agent/AgentMCPServer.h"
#include "agent/DiscoveryFile.h"
#include "app/AppNotification.h"
#include "app/AppNotificationCenter.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "backend/auth/BackgroundSessionTokenStore.h"
#include "backend/auth/KeychainSessionTokenStore.h"
#include "editor/EditorState.h"
#include "platform/SecretStore.h"
#include "support/FakeBackend.h"
#include "support/HttpAnswer.h"
#include "support/PrivateSecretService.h"

#include "PausedMonitorFrame.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

constexpr char kPartVariable[] = "VORN_APP_KEYRING_SESSION_PART";

// The keyring's items of the session, as the application names them.
const QString kService = QString::fromLatin1(KeychainSessionTokenStore::kService);
const QString kRefreshAccount = QString::fromLatin1(KeychainSessionTokenStore::kRefreshTokenAccount);

bool isPart(const char* part) { return PrivateSecretService::part(kPartVariable) == part; }

// A launch as a person launches it: the session's tokens go to the keyring, through their own thread. The test
// main marks the process as a test host, which keeps tokens in memory, and gives it settings of its own; the part
// takes the mark away, and keeps the settings every launch of the run shares (those of one install of the
// application, beside the settings files the launches are given).
void launchAsAPerson(const char* install = "a") {
  qunsetenv("XCTestBundlePath");
  const QString shared = PrivateSecretService::childHome() + QStringLiteral("/config-") + QLatin1String(install);
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(shared));
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
    QSettings::setPath(format, QSettings::UserScope, shared);
}

QString settingsOf(const char* install) {
  return PrivateSecretService::childHome() + QStringLiteral("/") + QLatin1String(install) +
         QStringLiteral("-settings.ini");
}

std::unique_ptr<Application> launch(const char* install, const QStringList& extra = {}) {
  auto app = std::make_unique<Application>(
      Application::LaunchInputs{QStringList{QStringLiteral("/usr/bin/vorn-studio")} + extra, {}, settingsOf(install)});
  app->mainWindow()->show();
  return app;
}

BackgroundSessionTokenStore* sessionStore() {
  return dynamic_cast<BackgroundSessionTokenStore*>(&AuthSessionCoordinator::shared().store());
}

// Signs in on the sign-in screen's flow and waits until the keyring has the pair.
void signIn(Application& app) {
  AppState* state = app.appState();
  ASSERT_TRUE(QTest::qWaitFor([state] { return state->hasCompletedInitialSessionValidation(); }, 30'000));
  state->signIn(QStringLiteral("ada@example.com"), QStringLiteral("correct horse"));
  ASSERT_TRUE(QTest::qWaitFor([state] { return !state->isAuthenticating(); }, 30'000));
  ASSERT_TRUE(state->currentUser());
  ASSERT_NE(sessionStore(), nullptr);
  ASSERT_TRUE(sessionStore()->waitForPersistentStore(60'000));
}

std::optional<AppNotification> notice(Application& app, const char* id) {
  for (const AppNotification& shown : app.notificationCenter()->visibleNotifications()) {
    if (shown.id() == QLatin1String(id)) return shown;
  }
  return std::nullopt;
}

// The refresh token the keyring holds now, read off the main thread as the application reads it.
std::optional<QByteArray> keyringRefreshToken() {
  return KeychainSecretStore::shared()->read(kService, kRefreshAccount);
}

const QString kNotClearedWhileLocked =
    QStringLiteral("You're signed out, but the system keyring is locked, so your sign-in couldn't be removed from it. "
                   "Vorn Studio won't sign you in with it again, and removes it the next time it starts with the keyring "
                   "unlocked.");

// Signing out while the keyring is locked asks the person to unlock it once, and when they keep it locked the window
// says the sign-in could not be removed from it; a later launch with the keyring still locked asks once more, says
// the same and signs nobody in.
TEST(ApplicationKeyringSession, ASignOutWithTheKeyringLockedAsksOnceAndSaysItCouldNotBeCleared) {
  if (isPart("sign-out")) {
    launchAsAPerson();
    FakeBackend backend;
    ScopedEnvironmentVariable apiBase{"VORN_API_BASE_URL", backend.url().toString()};
    std::unique_ptr<Application> app = launch("a");
    signIn(*app);
    ASSERT_TRUE(PrivateSecretService::lockKeyring());
    PrivateSecretService::PromptWatch prompts;
    app->appState()->signOut();
    EXPECT_EQ(app->appState()->route(), AppRoute::signIn());
    ASSERT_TRUE(QTest::qWaitFor([&] { return notice(*app, Application::kKeyringNotClearedNoticeID).has_value(); },
                                60'000))
        << "the person hears the keyring kept the sign-in";
    EXPECT_EQ(notice(*app, Application::kKeyringNotClearedNoticeID)->message, kNotClearedWhileLocked);
    ASSERT_TRUE(sessionStore()->waitForPersistentStore(60'000));
    EXPECT_EQ(prompts.count(), 1) << "one unlock prompt, for the sign-out";
    return;
  }
  if (isPart("relaunch")) {
    launchAsAPerson();
    FakeBackend backend;
    ScopedEnvironmentVariable apiBase{"VORN_API_BASE_URL", backend.url().toString()};
    PrivateSecretService::PromptWatch prompts;
    std::unique_ptr<Application> app = launch("a");
    AppState* state = app->appState();
    ASSERT_TRUE(QTest::qWaitFor([state] { return state->hasCompletedInitialSessionValidation(); }, 60'000));
    EXPECT_FALSE(state->currentUser()) << "the ended session signs nobody in";
    ASSERT_TRUE(QTest::qWaitFor([&] { return notice(*app, Application::kKeyringNotClearedNoticeID).has_value(); },
                                60'000));
    EXPECT_EQ(notice(*app, Application::kKeyringNotClearedNoticeID)->message, kNotClearedWhileLocked);
    ASSERT_TRUE(sessionStore()->waitForPersistentStore(60'000));
    EXPECT_EQ(prompts.count(), 1) << "one unlock prompt, for the launch";
    return;
  }
  if (const std::optional<QString> missing = PrivateSecretService::missingTools()) GTEST_SKIP() << missing->toStdString();
  PrivateSecretService keyring(kPartVariable);
  keyring.openGate(true);
  keyring.child(QStringLiteral("sign-out"));
  keyring.child(QStringLiteral("relaunch"));
  keyring.run();
}

// Two installs of the application share the person's keyring but not their settings. Install A's sign-out, refused
// by the locked keyring, marks the session it ended; install B later signs in anew (as Bob). A's next launch finds
// the keyring holding B's session, not the one it ended: it removes nothing and opens signed in with it, and B keeps
// it too. The mark never holds the token itself.
TEST(ApplicationKeyringSession, AnInstallRemovesOnlyTheSessionItEndedFromTheSharedKeyring) {
  if (isPart("a-signs-out")) {
    launchAsAPerson();
    FakeBackend backend;
    ScopedEnvironmentVariable apiBase{"VORN_API_BASE_URL", backend.url().toString()};
    std::unique_ptr<Application> app = launch("a");
    signIn(*app);
    const std::optional<QByteArray> ada = keyringRefreshToken();
    ASSERT_TRUE(ada);
    ASSERT_TRUE(PrivateSecretService::lockKeyring());
    app->appState()->signOut();
    ASSERT_TRUE(QTest::qWaitFor([&] { return notice(*app, Application::kKeyringNotClearedNoticeID).has_value(); },
                                60'000));
    ASSERT_TRUE(sessionStore()->waitForPersistentStore(60'000));
    app.reset();
    // This install's own settings, where the store keeps its mark.
    QFile settings(QSettings().fileName());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly)) << settings.fileName().toStdString();
    const QByteArray written = settings.readAll();
    // The mark names the session it ended by the SHA-256 of its refresh token.
    EXPECT_TRUE(written.contains(KeychainSessionTokenStore::kSessionEndedKey + QByteArray("=") +
                                 QCryptographicHash::hash(*ada, QCryptographicHash::Sha256).toHex()))
        << written.constData();
    EXPECT_FALSE(written.contains(*ada)) << "the token itself is never written outside the keyring";
    return;
  }
  if (isPart("b-signs-in-anew")) {
    launchAsAPerson("b");
    FakeBackend backend;
    // This back end's pairs are not the first one's.
    for (int i = 0; i < 10; ++i) backend.issueTokenPair();
    ScopedEnvironmentVariable apiBase{"VORN_API_BASE_URL", backend.url().toString()};
    std::unique_ptr<Application> app = launch("b");
    AppState* state = app->appState();
    ASSERT_TRUE(QTest::qWaitFor([state] { return state->hasCompletedInitialSessionValidation(); }, 60'000));
    if (state->currentUser()) {
      state->signOut();
      ASSERT_TRUE(QTest::qWaitFor([state] { return !state->isSigningOut() && !state->currentUser(); }, 30'000));
      ASSERT_TRUE(sessionStore()->waitForPersistentStore(60'000));
    }
    signIn(*app);
    const std::optional<QByteArray> bob = keyringRefreshToken();
    ASSERT_TRUE(bob);
    QFile record(PrivateSecretService::childHome() + QStringLiteral("/bob"));
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write(*bob);
    return;
  }
  if (isPart("a-relaunches") || isPart("b-relaunches")) {
    launchAsAPerson(isPart("a-relaunches") ? "a" : "b");
    FakeBackend backend;
    ScopedEnvironmentVariable apiBase{"VORN_API_BASE_URL", backend.url().toString()};
    QFile record(PrivateSecretService::childHome() + QStringLiteral("/bob"));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QByteArray bob = record.readAll();
    std::unique_ptr<Application> app = launch(isPart("a-relaunches") ? "a" : "b");
    AppState* state = app->appState();
    ASSERT_TRUE(QTest::qWaitFor([state] { return state->hasCompletedInitialSessionValidation(); }, 60'000));
    EXPECT_TRUE(state->currentUser()) << "the keyring's session opens signed in";
    ASSERT_TRUE(sessionStore()->waitForPersistentStore(60'000));
    EXPECT_EQ(keyringRefreshToken(), bob) << "the other install's session stays in the keyring";
    EXPECT_FALSE(QSettings().contains(KeychainSessionTokenStore::kSessionEndedKey))
        << "the mark went once the keyring held another session";
    EXPECT_FALSE(notice(*app, Application::kKeyringNotClearedNoticeID));
    return;
  }
  if (const std::optional<QString> missing = PrivateSecretService::missingTools()) GTEST_SKIP() << missing->toStdString();
  PrivateSecretService keyring(kPartVariable);
  keyring.openGate(true);
  keyring.child(QStringLiteral("a-signs-out"));
  // The person unlocks the keyring again (here: it starts again, unlocked).
  keyring.stopKeyring();
  keyring.openGate(true);
  keyring.child(QStringLiteral("b-signs-in-anew"));
  keyring.child(QStringLiteral("a-relaunches"));
  keyring.child(QStringLiteral("b-relaunches"));
  keyring.run(240'000);
}

}  // namespace
}  // namespace vorn::test
