#include "app/AppNotificationCenter.h"
#include "app/AppNotificationHost.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/shell/RootView.h"
#include "backend/EntitlementsEventStream.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "billing/BillingService.h"
#include "billing/CreditBalanceService.h"
#include "design/surfaces/ActivityToast.h"
#include "generation/catalog/ModelCatalogService.h"
#include "platform/network/URLRequest.h"
#include "platform/network/URLSession.h"
#include "support/AwaitTask.h"
#include "support/ChildTestRun.h"
#include "support/FakeBackend.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TempDir.h"

#include "support/QtPrinters.h"
#include "support/Waits.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

class ApplicationSessionTest : public ::testing::Test {
 protected:
  ApplicationSessionTest() { AuthSessionCoordinator::shared().clearSession(); }
  ~ApplicationSessionTest() override { AuthSessionCoordinator::shared().clearSession(); }

  Application::LaunchInputs inputs() {
    return {QStringList{QStringLiteral("/usr/bin/vorn-studio")}, {}, home.path(QStringLiteral("settings.ini"))};
  }
  int requestsTo(const QString& path) const {
    int found = 0;
    for (const auto& request : backend.requests()) found += request.path == path ? 1 : 0;
    return found;
  }
  static bool settle(const std::function<bool()>& done) { return QTest::qWaitFor(done, test::kHangMilliseconds); }

  test::TempDir home;
  test::FakeBackend backend;
  test::ScopedEnvironmentVariable apiBase{"VORN_API_BASE_URL", backend.url().toString()};
};

// A person who signed in earlier starts the application: the stored session is restored when the window shows,
// the account's events are followed, a change of entitlements elsewhere or a return to the window reloads the
// account, and signing out ends it all.
TEST_F(ApplicationSessionTest, AStoredSessionIsRestoredFollowedAndEndedBySigningOut) {
  const auto [access, refresh] = backend.issueTokenPair();
  AuthSessionCoordinator::shared().storeTokens(access, refresh);
  Application app(inputs());
  AppState* state = app.appState();
  ASSERT_EQ(state->route(), AppRoute::signIn());
  app.mainWindow()->show();
  ASSERT_TRUE(settle([state] { return state->hasCompletedInitialSessionValidation(); }));
  ASSERT_TRUE(state->currentUser());
  EXPECT_EQ(state->currentUser()->id, QStringLiteral("usr_01"));
  EXPECT_EQ(state->route(), AppRoute::projectList());
  EXPECT_EQ(state->projectListEntrySource(), EntryFlowAuthSource::storedSession);
  // The account is on a paid plan the back end lists, so no plans are offered; its subscription was read.
  EXPECT_TRUE(state->hasPaidPlan());
  EXPECT_FALSE(state->plansDialogContext());
  EXPECT_FALSE(state->failedPlansDialogContext());
  EXPECT_EQ(state->billing().availableTiers().size(), 3);
  EXPECT_GE(requestsTo(QStringLiteral("/v1/billing/subscription")), 1);

  // The account's event stream is open, and the model catalog was fetched for the account.
  ASSERT_TRUE(settle([this] { return requestsTo(QStringLiteral("/v1/me/events")) == 1; }));
  EXPECT_TRUE(state->entitlementsStream()->isRunning());
  ModelCatalogService* catalog = state->modelCatalog();
  ASSERT_TRUE(settle([catalog] { return catalog->hasLoadedAtLeastOnce() && !catalog->isLoading(); }));
  EXPECT_FALSE(catalog->lastError().has_value());

  // Another answer carries a new entitlements version: the account is reloaded once.
  const int reloadsBefore = requestsTo(QStringLiteral("/v1/me"));
  backend.setEntitlementsVersion("ent-2");
  catalog->refresh();
  ASSERT_TRUE(settle([&] { return requestsTo(QStringLiteral("/v1/me")) == reloadsBefore + 1; }));
  ASSERT_TRUE(settle([state] { return !state->hasEntitlementsRefreshTask() && !state->modelCatalog()->isLoading(); }));
  // A second reload would start from what the first one's answer posted: with that run, none has begun.
  QCoreApplication::processEvents();
  EXPECT_FALSE(state->hasEntitlementsRefreshTask());
  EXPECT_EQ(requestsTo(QStringLiteral("/v1/me")), reloadsBefore + 1);

  // Coming back to the window refreshes the account too.
  auto* root = app.mainWindow()->findChild<RootView*>();
  ASSERT_NE(root, nullptr);
  root->applicationStateChanged(Qt::ApplicationActive);
  ASSERT_TRUE(settle([&] { return requestsTo(QStringLiteral("/v1/me")) == reloadsBefore + 2; }));
  ASSERT_TRUE(settle([state] { return !state->hasEntitlementsRefreshTask(); }));

  state->signOut();
  EXPECT_EQ(state->route(), AppRoute::signIn());
  EXPECT_FALSE(state->currentUser());
  EXPECT_FALSE(AuthSessionCoordinator::shared().accessToken());
  EXPECT_FALSE(state->entitlementsStream()->isRunning());
  EXPECT_TRUE(settle([this] {
    return backend.openStreamCount() == 0 && requestsTo(QStringLiteral("/v1/auth/logout")) == 1;
  }));

  // Signing in again with the address and password.
  state->signIn(QStringLiteral("ada@example.com"), QStringLiteral("correct horse"));
  ASSERT_TRUE(settle([state] { return !state->isAuthenticating(); }));
  ASSERT_TRUE(state->currentUser());
  EXPECT_EQ(state->route(), AppRoute::projectList());
  EXPECT_EQ(state->projectListEntrySource(), EntryFlowAuthSource::interactive);
  EXPECT_EQ(state->authError(), std::nullopt);
  EXPECT_TRUE(AuthSessionCoordinator::shared().accessToken().has_value());
  EXPECT_TRUE(state->entitlementsStream()->isRunning());
  // Nothing the session started outlives the test: the catalog fetch ends and the stream closes.
  ASSERT_TRUE(settle([catalog] { return !catalog->isLoading() && !catalog->hasRefreshTask(); }));
  state->entitlementsStream()->stop();
  EXPECT_TRUE(settle([this] { return backend.openStreamCount() == 0; }));
}

// The application goes right after a sign-out, with the session's revocation (POST /v1/auth/logout) not yet begun and
// the account's event stream (GET /v1/me/events) not yet closed: the end of its work aborts both, nothing of the
// revocation goes out, and the network events that come later reach nothing of them. Qt began the revocation the end
// had aborted once an event loop ran again, under a reply that went meanwhile: the next network event (another
// request, or nothing but the loop turning) crashed the process.
TEST_F(ApplicationSessionTest, AnApplicationGoneAsItsSignOutsRequestsAreOutLeavesNothingForLaterNetworkEvents) {
  const QString revocation = QStringLiteral("/v1/auth/logout");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const auto [access, refresh] = backend.issueTokenPair();
    AuthSessionCoordinator::shared().storeTokens(access, refresh);
    auto app = std::make_unique<Application>(inputs());
    AppState* state = app->appState();
    app->mainWindow()->show();
    ASSERT_TRUE(settle([state] { return state->hasCompletedInitialSessionValidation() && state->currentUser(); }));
    ASSERT_TRUE(settle([this] { return backend.openStreamCount() == 1; }));
    const int revoked = requestsTo(revocation);
    state->signOut();
    ASSERT_FALSE(state->currentUser());
    app.reset();

    // What the back end still sends of the stream, and a request of the process's own session after.
    backend.closeStreams();
    URLRequest later;
    later.url = backend.url().resolved(QUrl(QStringLiteral("/v1/legal")));
    const test::Awaited<URLDataResult> answered = test::awaitTask(URLSession::shared().data(later));
    ASSERT_TRUE(answered.succeeded());
    EXPECT_EQ(answered.value->response.statusCode, 200);
    EXPECT_EQ(requestsTo(revocation), revoked) << "a revocation the end aborted went out after it";
    EXPECT_TRUE(settle([this] { return backend.openStreamCount() == 0; }));
  }
}

TEST_F(ApplicationSessionTest, WithoutAKeyringTheUserIsToldOnceThatTheSignInWillNotLast) {
  Application app(inputs());
  AppNotificationCenter* notices = app.notificationCenter();
  QSignalSpy changes(notices, &AppNotificationCenter::storedNotificationsChanged);
  // Both tokens of a sign-in are refused by the keyring, and a later renewal's too.
  Q_EMIT AuthSessionNotifier::shared().tokenPersistenceFailed(QStringLiteral("access"), false);
  Q_EMIT AuthSessionNotifier::shared().tokenPersistenceFailed(QStringLiteral("refresh"), false);
  ASSERT_EQ(notices->storedNotifications().size(), 1u);
  const AppNotification& notice = notices->storedNotifications().front().notification;
  EXPECT_EQ(notice.id(), QString::fromLatin1(Application::kKeyringUnavailableNoticeID));
  EXPECT_EQ(notice.kind, AppNotification::Kind::warning);
  EXPECT_FALSE(notice.dismissal.isAutomatic);
  EXPECT_EQ(notice.message, QStringLiteral("Your sign-in couldn't be saved because no system keyring is available. "
                                           "You'll need to sign in again after quitting."));
  notices->dismiss(notice.id(), AppNotification::DismissReason::user());
  Q_EMIT AuthSessionNotifier::shared().tokenPersistenceFailed(QStringLiteral("access"), false);
  EXPECT_TRUE(notices->storedNotifications().empty()) << "a dismissed notice does not come back in this run";
}

// The keyring is there but its unlock was cancelled: the notice says it is locked, not that there is none.
TEST_F(ApplicationSessionTest, AKeyringLeftLockedIsNamedAsLockedInTheNotice) {
  Application app(inputs());
  AppNotificationCenter* notices = app.notificationCenter();
  Q_EMIT AuthSessionNotifier::shared().tokenPersistenceFailed(QStringLiteral("access"), true);
  ASSERT_EQ(notices->storedNotifications().size(), 1u);
  const AppNotification& notice = notices->storedNotifications().front().notification;
  EXPECT_EQ(notice.kind, AppNotification::Kind::warning);
  EXPECT_EQ(notice.message, QStringLiteral("Your sign-in couldn't be saved because the system keyring is locked. "
                                           "You'll need to sign in again after quitting."));
}

// A sign-out whose tokens a locked keyring kept: the window says they stay there unused, and that it is locked.
TEST_F(ApplicationSessionTest, ASignOutALockedKeyringRefusedIsToldInTheNotice) {
  Application app(inputs());
  AppNotificationCenter* notices = app.notificationCenter();
  Q_EMIT AuthSessionNotifier::shared().tokenRemovalFailed(true);
  ASSERT_EQ(notices->storedNotifications().size(), 1u);
  const AppNotification& notice = notices->storedNotifications().front().notification;
  EXPECT_EQ(notice.id(), QString::fromLatin1(Application::kKeyringNotClearedNoticeID));
  EXPECT_EQ(notice.kind, AppNotification::Kind::warning);
  EXPECT_FALSE(notice.dismissal.isAutomatic);
  EXPECT_EQ(notice.message, QStringLiteral("You're signed out, but the system keyring is locked, so your sign-in "
                                           "couldn't be removed from it. Vorn Studio won't sign you in with it again, "
                                           "and removes it the next time it starts with the keyring unlocked."));
}

// The keyring test runs in a child copy of this executable: libsecret keeps the first session bus it connects to, and
// the child's process-wide session must be a person's (tokens to the keyring), not a test host's (tokens in memory).
constexpr char kKeyringChildVariable[] = "VORN_APP_KEYRING_TEST_CHILD";

// A session bus of its own with nothing on it: no service folders, so no Secret Service can be started on demand. Its
// socket is an abstract one (Linux), named under /tmp, whose path has no characters a bus address must escape.
constexpr char kBareSessionBusConfig[] =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig>\n"
    "  <type>session</type>\n"
    "  <listen>unix:tmpdir=/tmp</listen>\n"
    "  <auth>EXTERNAL</auth>\n"
    "  <policy context=\"default\">\n"
    "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
    "    <allow eavesdrop=\"true\"/>\n"
    "    <allow own=\"*\"/>\n"
    "  </policy>\n"
    "</busconfig>\n";

// A person signs in on a desktop whose session bus has no keyring: the sign-in works, and the window tells them it
// will not outlast the run, because the keyring really refused the tokens; signing out, it tells them that the
// keyring could not be asked to remove them either.
TEST(ApplicationKeyringTest, ASignInTheKeyringRefusesIsToldInTheWindow) {
  if (qgetenv(kKeyringChildVariable) == "bare-bus") {
    // Launched as a person launches it: the session's tokens go to the keyring, through their own thread.
    qunsetenv("XCTestBundlePath");
    test::TempDir home;
    test::FakeBackend backend;
    test::ScopedEnvironmentVariable apiBase{"VORN_API_BASE_URL", backend.url().toString()};
    Application app({QStringList{QStringLiteral("/usr/bin/vorn-studio")}, {}, home.path(QStringLiteral("settings.ini"))});
    AppState* state = app.appState();
    app.mainWindow()->show();
    ASSERT_TRUE(
        QTest::qWaitFor([state] { return state->hasCompletedInitialSessionValidation(); }, test::kHangMilliseconds));
    state->signIn(QStringLiteral("ada@example.com"), QStringLiteral("correct horse"));
    ASSERT_TRUE(QTest::qWaitFor([state] { return !state->isAuthenticating(); }, test::kHangMilliseconds));
    ASSERT_TRUE(state->currentUser());
    EXPECT_EQ(state->route(), AppRoute::projectList());
    const QString noticeID = QString::fromLatin1(Application::kKeyringUnavailableNoticeID);
    using VornFoundation::Surface::ActivityToast;
    ActivityToast* toast = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          toast = app.mainWindow()->notificationHost()->findChild<ActivityToast*>(noticeID);
          return toast && toast->isVisible();
        },
        test::kHangMilliseconds));
    const QList<AppNotification> visible = app.notificationCenter()->visibleNotifications();
    ASSERT_EQ(visible.size(), 1);
    EXPECT_EQ(visible.front().id(), noticeID);
    EXPECT_EQ(visible.front().message, QStringLiteral("Your sign-in couldn't be saved because no system keyring is "
                                                      "available. You'll need to sign in again after quitting."));
    EXPECT_EQ(app.notificationCenter()->storedNotifications().size(), 1u) << "told once for both tokens";
    // Signing out: the keyring cannot be asked to remove the tokens either, and the window says so.
    state->signOut();
    EXPECT_EQ(state->route(), AppRoute::signIn());
    const QString notClearedID = QString::fromLatin1(Application::kKeyringNotClearedNoticeID);
    ActivityToast* notCleared = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          notCleared = app.mainWindow()->notificationHost()->findChild<ActivityToast*>(notClearedID);
          return notCleared && notCleared->isVisible();
        },
        test::kHangMilliseconds));
    bool told = false;
    for (const AppNotification& notice : app.notificationCenter()->visibleNotifications()) {
      if (notice.id() != notClearedID) continue;
      told = true;
      EXPECT_EQ(notice.kind, AppNotification::Kind::warning);
      EXPECT_EQ(notice.message, QStringLiteral("You're signed out, but your sign-in couldn't be removed from the system "
                                               "keyring. Vorn Studio won't sign you in with it again, and removes it "
                                               "the next time it can."));
    }
    EXPECT_TRUE(told);
    return;
  }
  const QString dbusDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
  if (dbusDaemon.isEmpty()) GTEST_SKIP() << "No dbus-daemon to start a session bus with (the Debian package dbus-daemon)";
  test::TempDir home;
  ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("run")));
  QFile::setPermissions(home.path(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QFile config(home.path(QStringLiteral("session.conf")));
  ASSERT_TRUE(config.open(QIODevice::WriteOnly));
  config.write(kBareSessionBusConfig);
  config.close();
  QProcess bus;
  bus.start(dbusDaemon, {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                         QStringLiteral("--print-address=1")});
  ASSERT_TRUE(bus.waitForStarted(10'000)) << bus.errorString().toStdString();
  QByteArray address;
  while (!address.contains('\n') && bus.waitForReadyRead(10'000)) address += bus.readAllStandardOutput();
  address = address.trimmed();
  ASSERT_FALSE(address.isEmpty()) << bus.readAllStandardError().toStdString();

  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("HOME"), home.path());
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path(QStringLiteral("run")));
  environment.remove(QStringLiteral("DISPLAY"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
  environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address));
  environment.insert(QLatin1String(kKeyringChildVariable), QStringLiteral("bare-bus"));
  test::expectCurrentTestPassesInChild(environment);
  bus.kill();
  bus.waitForFinished(5'000);
}

// A credit balance refresh refused for the session, and the back end invalidating the session, both sign out and
// say why on the sign-in screen.
TEST_F(ApplicationSessionTest, ARefusedSessionSignsTheUserOutAndSaysTheSessionExpired) {
  Application app(inputs());
  AppState* state = app.appState();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    UserDTO user;
    user.id = QStringLiteral("usr_01");
    state->setCurrentUser(user);
    state->navigate(AppRoute::projectList());
    if (round == 0) {
      ASSERT_TRUE(state->creditBalance().onAuthenticationExpired);
      state->creditBalance().onAuthenticationExpired();
    } else {
      Q_EMIT AuthSessionNotifier::shared().sessionInvalidated(QStringLiteral("AUTH_REFRESH_REUSE_DETECTED"));
    }
    EXPECT_FALSE(state->currentUser());
    EXPECT_EQ(state->route(), AppRoute::signIn());
    EXPECT_EQ(state->authError(), QStringLiteral("Your session expired. Please sign in again."));
    state->setAuthError(std::nullopt);
  }
}

}  // namespace
}  // namespace vorn
