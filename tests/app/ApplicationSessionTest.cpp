#include "app/AppNotificationCenter.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/shell/RootView.h"
#include "backend/EntitlementsEventStream.h"
#include "billing/BillingService.h"
#include "billing/CreditBalanceService.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "generation/catalog/ModelCatalogService.h"
#include "support/FakeBackend.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TempDir.h"

#include "QtPrinters.h"

#include <QSignalSpy>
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
  static bool settle(const std::function<bool()>& done) { return QTest::qWaitFor(done, 5000); }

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
  QTest::qWait(50);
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

TEST_F(ApplicationSessionTest, WithoutAKeyringTheUserIsToldOnceThatTheSignInWillNotLast) {
  Application app(inputs());
  AppNotificationCenter* notices = app.notificationCenter();
  QSignalSpy changes(notices, &AppNotificationCenter::storedNotificationsChanged);
  // Both tokens of a sign-in are refused by the keyring, and a later renewal's too.
  Q_EMIT AuthSessionNotifier::shared().tokenPersistenceFailed(QStringLiteral("access"));
  Q_EMIT AuthSessionNotifier::shared().tokenPersistenceFailed(QStringLiteral("refresh"));
  ASSERT_EQ(notices->storedNotifications().size(), 1u);
  const AppNotification& notice = notices->storedNotifications().front().notification;
  EXPECT_EQ(notice.id(), QString::fromLatin1(Application::kKeyringUnavailableNoticeID));
  EXPECT_EQ(notice.kind, AppNotification::Kind::warning);
  EXPECT_FALSE(notice.dismissal.isAutomatic);
  EXPECT_EQ(notice.message, QStringLiteral("Your sign-in couldn't be saved because no system keyring is available. "
                                           "You'll need to sign in again after quitting."));
  notices->dismiss(notice.id(), AppNotification::DismissReason::user());
  Q_EMIT AuthSessionNotifier::shared().tokenPersistenceFailed(QStringLiteral("access"));
  EXPECT_TRUE(notices->storedNotifications().empty()) << "a dismissed notice does not come back in this run";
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
