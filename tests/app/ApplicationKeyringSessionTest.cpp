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
#include "app/ApplicationEditorScreen.h"
#include "app/MainWindow.h"
#include "app/shell/RootView.h"
#include "backend/APIClientTransport.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "backend/auth/BackgroundSessionTokenStore.h"
#include "backend/auth/KeychainSessionTokenStore.h"
#include "backend/views/SignInView.h"
#include "design/inputs/TextField.h"
#include "editor/EditorState.h"
#include "platform/ProcessKeeps.h"
#include "platform/SecretStore.h"
#include "storage/ProjectDocumentIO.h"
#include "support/AwaitTask.h"
#include "support/FakeBackend.h"
#include "support/HttpAnswer.h"
#include "support/LogCapture.h"
#include "support/PrivateSecretService.h"

#include "PausedMonitorFrame.h"
#include "support/Waits.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSettings>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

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

std::unique_ptr<Application> launchInstall(const char* install, const QStringList& extra = {}) {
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

const QString kNotClearedWhileLocked = QStringLiteral(
    "You're signed out, but the system keyring is locked, so your sign-in couldn't be removed from it. "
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
    std::unique_ptr<Application> app = launchInstall("a");
    signIn(*app);
    ASSERT_TRUE(PrivateSecretService::lockKeyring());
    PrivateSecretService::PromptWatch prompts;
    app->appState()->signOut();
    EXPECT_EQ(app->appState()->route(), AppRoute::signIn());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return notice(*app, Application::kKeyringNotClearedNoticeID).has_value(); }, 60'000))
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
    std::unique_ptr<Application> app = launchInstall("a");
    AppState* state = app->appState();
    ASSERT_TRUE(QTest::qWaitFor([state] { return state->hasCompletedInitialSessionValidation(); }, 60'000));
    EXPECT_FALSE(state->currentUser()) << "the ended session signs nobody in";
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return notice(*app, Application::kKeyringNotClearedNoticeID).has_value(); }, 60'000));
    EXPECT_EQ(notice(*app, Application::kKeyringNotClearedNoticeID)->message, kNotClearedWhileLocked);
    ASSERT_TRUE(sessionStore()->waitForPersistentStore(60'000));
    EXPECT_EQ(prompts.count(), 1) << "one unlock prompt, for the launch";
    return;
  }
  if (const std::optional<QString> missing = PrivateSecretService::missingTools())
    GTEST_SKIP() << missing->toStdString();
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
    std::unique_ptr<Application> app = launchInstall("a");
    signIn(*app);
    const std::optional<QByteArray> ada = keyringRefreshToken();
    ASSERT_TRUE(ada);
    ASSERT_TRUE(PrivateSecretService::lockKeyring());
    app->appState()->signOut();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return notice(*app, Application::kKeyringNotClearedNoticeID).has_value(); }, 60'000));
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
    std::unique_ptr<Application> app = launchInstall("b");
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
    std::unique_ptr<Application> app = launchInstall(isPart("a-relaunches") ? "a" : "b");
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
  if (const std::optional<QString> missing = PrivateSecretService::missingTools())
    GTEST_SKIP() << missing->toStdString();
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

// The refresh token a child wrote down for a later one.
QByteArray recorded(const char* name) {
  QFile record(PrivateSecretService::childHome() + QStringLiteral("/") + QLatin1String(name));
  return record.open(QIODevice::ReadOnly) ? record.readAll() : QByteArray();
}
void record(const char* name, const QByteArray& token) {
  QFile record(PrivateSecretService::childHome() + QStringLiteral("/") + QLatin1String(name));
  ASSERT_TRUE(record.open(QIODevice::WriteOnly));
  record.write(token);
}

// Launches an install and waits for its stored session's check; whether it opened signed in.
bool launchesSignedIn(std::unique_ptr<Application>& app, const char* install) {
  app = launchInstall(install);
  AppState* state = app->appState();
  EXPECT_TRUE(QTest::qWaitFor([state] { return state->hasCompletedInitialSessionValidation(); }, 60'000));
  EXPECT_NE(sessionStore(), nullptr);
  if (sessionStore()) {
    EXPECT_TRUE(sessionStore()->waitForPersistentStore(60'000));
  }
  return state->currentUser().has_value();
}

// Install A's session is refused at its renewal (the back end no longer knows it): A says the session expired and
// ends it, which its sign-out flow clears once more. Install B then signs in anew. A's next launch restores B's
// session, which the keyring keeps, and so does B's: the second clear named no session and removes nothing.
TEST(ApplicationKeyringSession, ARefusedRenewalEndsOnlyThatSessionAndLeavesAnotherInstallsSignIn) {
  if (isPart("a-signs-in")) {
    launchAsAPerson("a");
    FakeBackend backend;
    ScopedEnvironmentVariable apiBase{"VORN_API_BASE_URL", backend.url().toString()};
    std::unique_ptr<Application> app = launchInstall("a");
    signIn(*app);
    return;
  }
  if (isPart("a-renewal-refused")) {
    launchAsAPerson("a");
    // A back end that never issued the stored pair: its renewal is refused as invalid.
    FakeBackend backend;
    ScopedEnvironmentVariable apiBase{"VORN_API_BASE_URL", backend.url().toString()};
    std::unique_ptr<Application> app;
    ASSERT_TRUE(launchesSignedIn(app, "a"));
    const test::Awaited<QString> renewal =
        test::awaitTask(AuthSessionCoordinator::shared().refreshAccessToken(), 60'000);
    ASSERT_TRUE(renewal.finished);
    EXPECT_TRUE(renewal.error) << "the renewal is refused";
    AppState* state = app->appState();
    ASSERT_TRUE(QTest::qWaitFor([state] { return !state->currentUser(); }, 30'000));
    EXPECT_EQ(state->authError(), QStringLiteral("Your session expired. Please sign in again."));
    ASSERT_TRUE(sessionStore()->waitForPersistentStore(60'000));
    const QVariant mark = QSettings().value(KeychainSessionTokenStore::kSessionEndedKey);
    EXPECT_TRUE(!mark.isValid() || mark.toString().size() == 64)
        << "a mark, if any, names the session that ended: " << mark.toString().toStdString();
    return;
  }
  if (isPart("b-signs-in")) {
    launchAsAPerson("b");
    FakeBackend backend;
    for (int i = 0; i < 10; ++i) backend.issueTokenPair();
    ScopedEnvironmentVariable apiBase{"VORN_API_BASE_URL", backend.url().toString()};
    std::unique_ptr<Application> app = launchInstall("b");
    signIn(*app);
    const std::optional<QByteArray> bob = keyringRefreshToken();
    ASSERT_TRUE(bob);
    record("bob", *bob);
    return;
  }
  if (isPart("a-relaunches") || isPart("b-relaunches")) {
    const char* install = isPart("a-relaunches") ? "a" : "b";
    launchAsAPerson(install);
    FakeBackend backend;
    ScopedEnvironmentVariable apiBase{"VORN_API_BASE_URL", backend.url().toString()};
    std::unique_ptr<Application> app;
    EXPECT_TRUE(launchesSignedIn(app, install)) << "the keyring's session opens signed in";
    EXPECT_EQ(keyringRefreshToken(), recorded("bob")) << "the other install's sign-in stays in the keyring";
    return;
  }
  if (const std::optional<QString> missing = PrivateSecretService::missingTools())
    GTEST_SKIP() << missing->toStdString();
  PrivateSecretService keyring(kPartVariable);
  keyring.openGate(true);
  keyring.child(QStringLiteral("a-signs-in"));
  keyring.child(QStringLiteral("a-renewal-refused"));
  keyring.child(QStringLiteral("b-signs-in"));
  keyring.child(QStringLiteral("a-relaunches"));
  keyring.child(QStringLiteral("b-relaunches"));
  keyring.run(300'000);
}

// Install A signs out while the keyring is locked, so the session stays in it, marked as ended in A's settings.
// Install B restores that session and renews it. A's next launch does not sign in with the renewal (it is still the
// session A ended) and leaves it to B, whose next launch opens signed in with it.
TEST(ApplicationKeyringSession, ASessionEndedInOneInstallStaysEndedThereAfterAnotherRenewsIt) {
  if (isPart("a-signs-out-locked")) {
    launchAsAPerson("a");
    FakeBackend backend;
    ScopedEnvironmentVariable apiBase{"VORN_API_BASE_URL", backend.url().toString()};
    std::unique_ptr<Application> app = launchInstall("a");
    signIn(*app);
    const std::optional<QByteArray> ada = keyringRefreshToken();
    ASSERT_TRUE(ada);
    record("ada", *ada);
    ASSERT_TRUE(PrivateSecretService::lockKeyring());
    app->appState()->signOut();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return notice(*app, Application::kKeyringNotClearedNoticeID).has_value(); }, 60'000));
    ASSERT_TRUE(sessionStore()->waitForPersistentStore(60'000));
    return;
  }
  if (isPart("b-renews")) {
    launchAsAPerson("b");
    // The back end that issued A's pair, as far as the renewal goes: its refresh token is live here.
    FakeBackend backend;
    const QByteArray ada = recorded("ada");
    while (backend.issueTokenPair().second.toUtf8() != ada) ASSERT_LT(ada.size(), 64);
    ScopedEnvironmentVariable apiBase{"VORN_API_BASE_URL", backend.url().toString()};
    std::unique_ptr<Application> app;
    ASSERT_TRUE(launchesSignedIn(app, "b")) << "B restores the session A left in the keyring";
    const test::Awaited<QString> renewal =
        test::awaitTask(AuthSessionCoordinator::shared().refreshAccessToken(), 60'000);
    ASSERT_TRUE(renewal.succeeded());
    ASSERT_TRUE(sessionStore()->waitForPersistentStore(60'000));
    const std::optional<QByteArray> renewed = keyringRefreshToken();
    ASSERT_TRUE(renewed);
    EXPECT_NE(*renewed, ada) << "the keyring holds the renewal";
    record("renewed", *renewed);
    return;
  }
  if (isPart("a-relaunches") || isPart("b-relaunches")) {
    const bool isA = isPart("a-relaunches");
    launchAsAPerson(isA ? "a" : "b");
    FakeBackend backend;
    ScopedEnvironmentVariable apiBase{"VORN_API_BASE_URL", backend.url().toString()};
    std::unique_ptr<Application> app;
    EXPECT_EQ(launchesSignedIn(app, isA ? "a" : "b"), !isA)
        << (isA ? "A said at its sign-out it would not sign in with this session" : "B keeps its session");
    EXPECT_EQ(keyringRefreshToken(), recorded("renewed")) << "the renewal stays in the keyring, B's";
    return;
  }
  if (const std::optional<QString> missing = PrivateSecretService::missingTools())
    GTEST_SKIP() << missing->toStdString();
  PrivateSecretService keyring(kPartVariable);
  keyring.openGate(true);
  keyring.child(QStringLiteral("a-signs-out-locked"));
  // The person unlocks the keyring again (here: it starts again, unlocked).
  keyring.stopKeyring();
  keyring.openGate(true);
  keyring.child(QStringLiteral("b-renews"));
  keyring.child(QStringLiteral("a-relaunches"));
  keyring.child(QStringLiteral("b-relaunches"));
  keyring.run(300'000);
}

// Two installs of one account renew its session at once with the same refresh token: the back end rotates it for
// install B and refuses install A, whose token B has just spent. A finds B's renewed pair in the keyring and stays
// signed in with it, saying nothing of an expired session, and every later launch of A opens signed in with it.
TEST(ApplicationKeyringSession, TheInstallThatLosesARenewalRaceStaysSignedInWithTheWinnersPair) {
  if (isPart("a-loses-the-race")) {
    launchAsAPerson("a");
    FakeBackend backend;
    ScopedEnvironmentVariable apiBase{"VORN_API_BASE_URL", backend.url().toString()};
    std::unique_ptr<Application> app = launchInstall("a");
    signIn(*app);
    const std::optional<QByteArray> signedIn = keyringRefreshToken();
    ASSERT_TRUE(signedIn);
    // Install B restored the same session and renews it first, into the same keyring.
    const auto other = std::make_shared<KeychainSessionTokenStore>(KeychainSecretStore::shared());
    ASSERT_TRUE(other->loadSession().tokens);
    const APIEnvironment env = APIEnvironment::fixed(backend.url());
    AuthSessionCoordinator installB(
        env, other, AuthSessionCoordinator::liveRefreshExchange(env, URLSessionTransport::shared()),
        []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }, URLSessionTransport::shared());
    const test::Awaited<QString> won = test::awaitTask(installB.refreshAccessToken(), 60'000);
    ASSERT_TRUE(won.succeeded());
    const std::optional<QByteArray> renewed = keyringRefreshToken();
    ASSERT_TRUE(renewed);
    ASSERT_NE(*renewed, *signedIn);
    record("renewed", *renewed);

    // A's renewal, with the token B spent, is refused.
    const test::Awaited<QString> lost = test::awaitTask(AuthSessionCoordinator::shared().refreshAccessToken(), 60'000);
    ASSERT_TRUE(lost.finished);
    EXPECT_TRUE(lost.succeeded()) << "the install that lost the race was signed out";
    EXPECT_TRUE(backend.spentRefreshTokens().contains(QString::fromUtf8(*signedIn)));
    AppState* state = app->appState();
    EXPECT_TRUE(state->currentUser()) << "the install that lost the race was signed out";
    EXPECT_FALSE(state->authError());
    ASSERT_TRUE(sessionStore()->waitForPersistentStore(60'000));
    EXPECT_EQ(keyringRefreshToken(), renewed) << "the winner's pair left the keyring";
    return;
  }
  if (isPart("a-relaunches")) {
    launchAsAPerson("a");
    FakeBackend backend;
    ScopedEnvironmentVariable apiBase{"VORN_API_BASE_URL", backend.url().toString()};
    std::unique_ptr<Application> app;
    EXPECT_TRUE(launchesSignedIn(app, "a")) << "the install that lost the race launches signed out";
    EXPECT_EQ(keyringRefreshToken(), recorded("renewed"));
    return;
  }
  if (const std::optional<QString> missing = PrivateSecretService::missingTools())
    GTEST_SKIP() << missing->toStdString();
  PrivateSecretService keyring(kPartVariable);
  keyring.openGate(true);
  keyring.child(QStringLiteral("a-loses-the-race"));
  keyring.child(QStringLiteral("a-relaunches"));
  keyring.child(QStringLiteral("a-relaunches"));
  keyring.run(300'000);
}

// A keyring that never answers (its daemon never starts): the sign-in card shows "Restoring your session…" only
// until the launch's wait is up (the test's clock says when), then the form, which takes what the person types; and
// a quit ends within ten seconds, the keyring's calls given up.
TEST(ApplicationKeyringSession, AKeyringThatNeverAnswersNeitherHidesTheFormNorHoldsTheQuit) {
  if (isPart("never-answers")) {
    launchAsAPerson();
    FakeBackend backend;
    ScopedEnvironmentVariable apiBase{"VORN_API_BASE_URL", backend.url().toString()};
    std::function<void()> waitIsUp;
    AppState::setStoredSessionWaitBound([&](QObject*, std::function<void()> expire) { waitIsUp = std::move(expire); });
    std::unique_ptr<Application> app = launchInstall("a");
    AppState* state = app->appState();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(waitIsUp); }, 30'000)) << "the launch waits for the keyring";
    auto* root = app->mainWindow()->findChild<RootView*>();
    ASSERT_NE(root, nullptr);
    auto* screen = root->authLayer() ? qobject_cast<SignInView*>(root->authLayer()->content()) : nullptr;
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(state->hasCompletedInitialSessionValidation());
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->loadingStatus()->isVisible(); }, test::kHangMilliseconds));

    waitIsUp();
    auto* email = screen->findChild<VornFoundation::TextField*>(QStringLiteral("auth-email-field"));
    ASSERT_NE(email, nullptr);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          return !screen->loadingStatus()->isVisible() && screen->formCard()->isVisible() &&
                 email->lineEdit()->isVisible() && email->lineEdit()->isEnabled();
        },
        test::kHangMilliseconds))
        << "the form shows once the wait is up, whatever the keyring does";
    EXPECT_FALSE(screen->contentColumn()->testAttribute(Qt::WA_TransparentForMouseEvents));
    email->lineEdit()->setFocus();
    QTest::keyClicks(email->lineEdit(), QStringLiteral("ada@example.com"));
    EXPECT_EQ(email->lineEdit()->text(), QStringLiteral("ada@example.com"));
    EXPECT_FALSE(state->currentUser());

    // The quit, as the application's end and then main's end of the process's work.
    const auto quitStarted = std::chrono::steady_clock::now();
    app.reset();
    static_cast<void>(processkeeps::endAllWork(std::chrono::steady_clock::now() + std::chrono::seconds(5)));
    EXPECT_LT(std::chrono::steady_clock::now() - quitStarted, std::chrono::seconds(10));
    AppState::setStoredSessionWaitBound({});
    return;
  }
  if (const std::optional<QString> missing = PrivateSecretService::missingTools())
    GTEST_SKIP() << missing->toStdString();
  PrivateSecretService keyring(kPartVariable);
  // The gate stays shut: asked for, the keyring never starts.
  keyring.child(QStringLiteral("never-answers"));
  keyring.run();
}

// The keyring starts slowly and the launch's wait for it is up, so the sign-in form shows; the person types another
// account's address and password into it, and only then does the keyring hand the stored session over. It is not
// signed in over the form: the person stays on it with what they typed, and their Return signs in the account they
// typed (the stored one was signed in, the form gone, every time).
TEST(ApplicationKeyringSession, AStoredSessionTheKeyringHandsOverWhileThePersonTypesInTheFormLeavesTheFormToThem) {
  if (isPart("prepare")) {
    launchAsAPerson();
    FakeBackend backend;
    ScopedEnvironmentVariable apiBase{"VORN_API_BASE_URL", backend.url().toString()};
    std::unique_ptr<Application> signedIn = launchInstall("a");
    signIn(*signedIn);
    return;
  }
  if (isPart("types-while-it-starts")) {
    launchAsAPerson();
    FakeBackend backend;
    backend.addAccount(QStringLiteral("usr_02"), QStringLiteral("grace@example.com"));
    ScopedEnvironmentVariable apiBase{"VORN_API_BASE_URL", backend.url().toString()};
    LogCapture log;
    std::function<void()> waitIsUp;
    AppState::setStoredSessionWaitBound([&](QObject*, std::function<void()> expire) { waitIsUp = std::move(expire); });
    std::unique_ptr<Application> app = launchInstall("a");
    AppState* state = app->appState();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(waitIsUp); }, 30'000)) << "the launch waits for the keyring";
    waitIsUp();
    auto* root = app->mainWindow()->findChild<RootView*>();
    ASSERT_NE(root, nullptr);
    auto* screen = root->authLayer() ? qobject_cast<SignInView*>(root->authLayer()->content()) : nullptr;
    ASSERT_NE(screen, nullptr);
    const auto field = [&](const char* name) {
      return screen->findChild<VornFoundation::TextField*>(QLatin1String(name));
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          VornFoundation::TextField* email = field("auth-email-field");
          return screen->formCard()->isVisible() && email && email->lineEdit()->isVisible() &&
                 email->lineEdit()->isEnabled();
        },
        test::kHangMilliseconds))
        << "the form shows once the wait is up";
    field("auth-email-field")->lineEdit()->setFocus();
    QTest::keyClicks(field("auth-email-field")->lineEdit(), QStringLiteral("grace@example.com"));
    ASSERT_NE(field("auth-password-field"), nullptr);
    field("auth-password-field")->lineEdit()->setFocus();
    QTest::keyClicks(field("auth-password-field")->lineEdit(), QStringLiteral("another horse"));
    EXPECT_FALSE(sessionStore() && sessionStore()->isLoaded()) << "the keyring answered before the person typed";

    // The keyring answers at last, with Ada's session.
    const QString dropped =
        QStringLiteral("The keyring answered after the person began to sign in; the stored session is not restored");
    QFile(PrivateSecretService::childHome() + QStringLiteral("/keyring-gate")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->currentUser() || log.contains(dropped); }, 60'000))
        << "the keyring's answer was never taken up";
    EXPECT_FALSE(state->currentUser()) << "the stored account was signed in over the form";
    EXPECT_EQ(state->route(), AppRoute::signIn());
    EXPECT_EQ(field("auth-email-field")->lineEdit()->text(), QStringLiteral("grace@example.com"));

    // Their Return signs in the account they typed.
    QTest::keyClick(field("auth-password-field")->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->currentUser() && !state->isAuthenticating(); }, 60'000));
    EXPECT_EQ(state->currentUser()->id, QStringLiteral("usr_02"));
    EXPECT_EQ(state->route(), AppRoute::projectList());
    ASSERT_TRUE(sessionStore()->waitForPersistentStore(60'000));
    AppState::setStoredSessionWaitBound({});
    return;
  }
  if (const std::optional<QString> missing = PrivateSecretService::missingTools())
    GTEST_SKIP() << missing->toStdString();
  PrivateSecretService keyring(kPartVariable);
  keyring.openGate(true);
  keyring.child(QStringLiteral("prepare"));
  // The next launch finds no keyring running: the bus starts it when asked, and it takes until the gate opens.
  keyring.stopKeyring();
  keyring.child(QStringLiteral("types-while-it-starts"));
  keyring.run();
}

// A person's desktop starts the keyring when it is first asked for, and here it takes as long as the test says:
// meanwhile the window, the project opened from the file manager (its monitor's picture) and an agent's call all
// answer, signed out for now; once the keyring answers, the stored session is restored into the open window, which
// keeps the project open.
class ApplicationSlowKeyring : public ApplicationEditorFixture {};

TEST_F(ApplicationSlowKeyring, NothingAPersonSeesWaitsForAKeyringSlowToStart) {
  if (isPart("prepare")) {
    launchAsAPerson();
    FakeBackend backend;
    ScopedEnvironmentVariable apiBase{"VORN_API_BASE_URL", backend.url().toString()};
    std::unique_ptr<Application> signedIn = launchInstall("a");
    signIn(*signedIn);
    return;
  }
  if (isPart("slow-launch")) {
    launchAsAPerson();
    FakeBackend backend;
    ScopedEnvironmentVariable apiBase{"VORN_API_BASE_URL", backend.url().toString()};
    QSettings(home.path(QStringLiteral("settings.ini")), QSettings::IniFormat)
        .setValue(AgentAccessCoordinator::kEnabledKey, true);
    discovery::setDiscoveryBaseOverride(home.path(QStringLiteral("data")));
    Project opened = project(QStringLiteral("Harbour"), {Track::TrackType::video});
    const Asset clip = videoAsset(QStringLiteral("shot"), QColor(40, 160, 90));
    opened.assets.append(clip);
    opened.timeline.tracks[0].clips.append(clipOf(clip, CardKind::video, 2.0));
    const QString bundle = home.path(QStringLiteral("projects/Harbour.vornproj"));
    QDir().mkpath(home.path(QStringLiteral("projects")));
    ProjectDocumentIO::writeNewBundle(opened, bundle);

    // The keyring has not answered yet (and will not, until the gate opens below); the launch waits for it as long.
    AppState::setStoredSessionWaitBound([](QObject*, std::function<void()>) {});
    ASSERT_NE(launch(bundle, opened.name, {}, true), nullptr) << "the project opened while the keyring was starting";
    AppState* state = app->appState();
    EXPECT_TRUE(app->mainWindow()->isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(app->mainWindow()));
    EXPECT_FALSE(state->currentUser());
    EXPECT_FALSE(state->hasCompletedInitialSessionValidation()) << "the session is still being read";
    EXPECT_FALSE(pausedMonitorFrame(*editor(), 0.5).isNull()) << "the monitor shows the project's picture";

    // An agent's calls answer meanwhile, the one that needs the account saying it is not signed in yet.
    AgentMCPServer* server = state->agentAccess()->server();
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(server->port());
    int calls = 0;
    const auto call = [&](const QString& tool) -> QJsonObject {
      QTcpSocket socket;
      socket.connectToHost(QHostAddress::LocalHost, *server->port());
      EXPECT_TRUE(socket.waitForConnected(test::kHangMilliseconds));
      const QByteArray body =
          QJsonDocument(QJsonObject{{"jsonrpc", "2.0"},
                                    {"id", ++calls},
                                    {"method", "tools/call"},
                                    {"params", QJsonObject{{"name", tool}, {"arguments", QJsonObject()}}}})
              .toJson(QJsonDocument::Compact);
      socket.write("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + server->token().toUtf8() +
                   "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
      QByteArray received;
      std::optional<QByteArray> answer;
      EXPECT_TRUE(QTest::qWaitFor(
          [&] {
            received += socket.readAll();
            answer = httpAnswerBody(received);
            return answer.has_value();
          },
          test::kHangMilliseconds))
          << "the agent's call waited: " << tool.toStdString();
      return QJsonDocument::fromJson(answer.value_or(QByteArray())).object().value("result").toObject();
    };
    EXPECT_TRUE(call(QStringLiteral("observe")).value("structuredContent").toObject().value("projectOpen").toBool());
    const QJsonObject credits = call(QStringLiteral("credits_get"));
    EXPECT_TRUE(credits.value("isError").toBool());
    EXPECT_TRUE(QJsonDocument(credits).toJson().contains("not_signed_in"))
        << QJsonDocument(credits).toJson().constData();
    EXPECT_FALSE(state->hasCompletedInitialSessionValidation()) << "all of it before the keyring answered";

    // The keyring answers at last: the account joins the open window.
    QFile(PrivateSecretService::childHome() + QStringLiteral("/keyring-gate")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->hasCompletedInitialSessionValidation(); }, 60'000));
    EXPECT_TRUE(state->currentUser()) << "the stored session was restored";
    EXPECT_EQ(state->route().kind(), AppRoute::Case::editor) << "the open project stays open";
    EXPECT_EQ(editorStateOfActiveEditor(state->activeEditorState()), editor());
    discovery::setDiscoveryBaseOverride(std::nullopt);
    AppState::setStoredSessionWaitBound({});
    return;
  }
  if (const std::optional<QString> missing = PrivateSecretService::missingTools())
    GTEST_SKIP() << missing->toStdString();
  PrivateSecretService keyring(kPartVariable);
  keyring.openGate(true);
  keyring.child(QStringLiteral("prepare"));
  // The next launch finds no keyring running: the bus starts it when asked, and it takes until the gate opens.
  keyring.stopKeyring();
  keyring.child(QStringLiteral("slow-launch"));
  keyring.run();
}

// The real keyring, with a hook that runs once the store has asked it for its n-th removal (with 0: once armed, after
// its next read).
class RemovalHookStore final : public SecretStore {
 public:
  RemovalHookStore(std::shared_ptr<SecretStore> keyring, int hookAfter, std::function<void()> hook)
      : m_keyring(std::move(keyring)), m_hookAfter(hookAfter), m_hook(std::move(hook)) {}
  // Reads before this go by without the hook (the launch's own).
  void arm() { m_armed = true; }
  std::optional<QByteArray> read(const QString& service, const QString& account) override {
    std::optional<QByteArray> secret = m_keyring->read(service, account);
    if (m_armed && m_hookAfter == 0) runHook();
    return secret;
  }
  Lookup lookup(const QString& service, const QString& account) override {
    Lookup found = m_keyring->lookup(service, account);
    if (m_armed && m_hookAfter == 0) runHook();
    return found;
  }
  Write write(const QString& service, const QString& account, const QByteArray& secret) override {
    return m_keyring->write(service, account, secret);
  }
  Removal remove(const QString& service, const QString& account) override {
    const Removal removal = m_keyring->remove(service, account);
    if (m_armed && ++m_removals == m_hookAfter) runHook();
    return removal;
  }
  // Whether the hook ran.
  bool hooked() const { return !m_hook; }

 private:
  void runHook() {
    if (std::function<void()> hook = std::exchange(m_hook, {})) hook();
  }
  std::shared_ptr<SecretStore> m_keyring;
  bool m_armed = false;
  int m_removals = 0;
  int m_hookAfter;
  std::function<void()> m_hook;
};

// Two installs of one account renew its session at the same moment: the back end answers one renewal and refuses the
// other (the refresh token was spent a millisecond before), so the refused install ends the session while the other
// writes the renewed pair. Wherever among the removals the renewed pair lands, the keyring keeps it whole, and the
// install that renewed opens signed in with it: only the ended pair goes.
TEST(ApplicationKeyringSession, ARenewalLandingWhileAnotherInstallEndsTheSameSessionStaysInTheKeyring) {
  if (isPart("renew-as-the-other-ends")) {
    const std::shared_ptr<SecretStore> keyring = KeychainSecretStore::shared();
    const QString service = QString::fromLatin1(KeychainSessionTokenStore::kService);
    const QString access = QString::fromLatin1(KeychainSessionTokenStore::kAccessTokenAccount);
    const QString session = QString::fromLatin1(KeychainSessionTokenStore::kSessionIDAccount);
    // Where the renewal lands in the ended install's removal: after its read of the session the keyring holds (0), or
    // after its removal of the access token's current and legacy items (1, 2), the refresh token's (3, 4) or the
    // session id's current item (5).
    for (const int landsAfter : {0, 1, 2, 3, 4, 5}) {
      SCOPED_TRACE(landsAfter);
      // The install that ends the session keeps its mark in settings of its own.
      launchAsAPerson("a");
      QSettings().clear();
      KeychainSessionTokenStore(keyring).saveTokens(QStringLiteral("access-0"), QStringLiteral("refresh-0"));
      const std::optional<QByteArray> sessionID = keyring->read(service, session);
      ASSERT_TRUE(sessionID);
      // Both installs restored the stored session.
      auto renewing = std::make_shared<KeychainSessionTokenStore>(keyring);
      ASSERT_TRUE(renewing->loadSession().tokens);
      const auto hooked = std::make_shared<RemovalHookStore>(keyring, landsAfter, [renewing] {
        EXPECT_FALSE(renewing->saveRenewedTokens(QStringLiteral("access-1"), QStringLiteral("refresh-1"),
                                                 QStringLiteral("refresh-0")));
      });
      KeychainSessionTokenStore ending(hooked);
      ASSERT_TRUE(ending.loadSession().tokens);
      hooked->arm();
      EXPECT_FALSE(ending.endSession(QStringLiteral("refresh-0")));
      ASSERT_TRUE(hooked->hooked()) << "the removals ended before the renewal landed";
      EXPECT_EQ(keyring->read(service, kRefreshAccount), QByteArray("refresh-1")) << "the renewed session went";
      EXPECT_EQ(keyring->read(service, access), QByteArray("access-1")) << "the renewed pair is not whole";
      EXPECT_EQ(keyring->read(service, session), sessionID) << "the renewed session lost its id";
      // The install that renewed, at its next launch, over its own settings.
      launchAsAPerson("b");
      const std::optional<SessionTokenStoring::TokenPair> restored =
          KeychainSessionTokenStore(keyring).loadSession().tokens;
      ASSERT_TRUE(restored) << "the install that renewed opens signed out";
      EXPECT_EQ(restored->refreshToken, QStringLiteral("refresh-1"));
      for (const QString& account : {access, kRefreshAccount, session}) keyring->remove(service, account);
    }
    return;
  }
  if (const std::optional<QString> missing = PrivateSecretService::missingTools())
    GTEST_SKIP() << missing->toStdString();
  PrivateSecretService keyring(kPartVariable);
  keyring.openGate(true);
  keyring.child(QStringLiteral("renew-as-the-other-ends"));
  keyring.run();
}

}  // namespace
}  // namespace vorn::test
