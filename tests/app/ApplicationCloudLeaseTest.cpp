#include "app/AppState.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "cloud/sync/pull/ProjectLeaseClient.h"
#include "support/AwaitTask.h"
#include "support/FakeBackend.h"
#include "support/NetworkSettled.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

class ApplicationCloudLeaseTest : public ::testing::Test {
 protected:
  ApplicationCloudLeaseTest() { AuthSessionCoordinator::shared().clearSession(); }
  ~ApplicationCloudLeaseTest() override { AuthSessionCoordinator::shared().clearSession(); }

  Application::LaunchInputs inputs() {
    return {QStringList{QStringLiteral("/usr/bin/vorn-studio")}, {}, home.path(QStringLiteral("settings.ini"))};
  }
  static bool settle(const std::function<bool()>& done) { return QTest::qWaitFor(done, test::kHangMilliseconds); }

  test::TempDir home;
  test::FakeBackend backend;
  test::ScopedEnvironmentVariable apiBase{"VORN_API_BASE_URL", backend.url().toString()};
};

// A signed-in person has a cloud project open, so this computer holds its edit lease (the editor's lease client,
// registered where the application's quit flow finds it). Quitting gives the lease back at once, so another
// computer can edit without waiting for it to run out.
TEST_F(ApplicationCloudLeaseTest, QuittingGivesTheOpenProjectsEditLeaseBack) {
  const auto [access, refresh] = backend.issueTokenPair();
  AuthSessionCoordinator::shared().storeTokens(access, refresh);
  Application app(inputs());
  app.mainWindow()->show();
  AppState* state = app.appState();
  ASSERT_TRUE(settle([state] { return state->hasCompletedInitialSessionValidation() && state->currentUser(); }));

  const QUuid projectID = QUuid::createUuid();
  const QString projectText = projectID.toString(QUuid::WithoutBraces).toLower();
  backend.projects().insert(projectText, QJsonObject{{QStringLiteral("id"), projectText},
                                                     {QStringLiteral("name"), QStringLiteral("Harbour")}});
  const std::unique_ptr<ProjectLeaseClient> lease =
      ProjectLeaseClient::makeLive(projectID, QStringLiteral("2f1c0b5e-this-computer"), *state->syncRegistry());
  const auto acquired = test::awaitTask(lease->acquire(false));
  ASSERT_EQ(acquired.value, ProjectLeaseClient::AcquireOutcome::granted());
  ASSERT_EQ(backend.leases().value(projectText).deviceId, QStringLiteral("2f1c0b5e-this-computer"));
  EXPECT_TRUE(backend.leases().value(projectText).deviceName.startsWith(QStringLiteral("Vorn Studio")));

  app.requestQuit();
  ASSERT_TRUE(settle([&] { return !backend.leases().contains(projectText); }));
  EXPECT_EQ(lease->status(), ProjectLeaseClient::Status::none());
  EXPECT_FALSE(lease->isHeartbeatRunning());
}

// Signing out gives the lease back too: the release is sent while this computer still has the account's tokens,
// so another computer can edit at once instead of waiting for the lease to run out.
TEST_F(ApplicationCloudLeaseTest, SigningOutGivesTheEditLeaseBackBeforeTheTokensGo) {
  const auto [access, refresh] = backend.issueTokenPair();
  AuthSessionCoordinator::shared().storeTokens(access, refresh);
  Application app(inputs());
  app.mainWindow()->show();
  AppState* state = app.appState();
  ASSERT_TRUE(settle([state] { return state->hasCompletedInitialSessionValidation() && state->currentUser(); }));

  const QUuid projectID = QUuid::createUuid();
  const QString projectText = projectID.toString(QUuid::WithoutBraces).toLower();
  backend.projects().insert(projectText, QJsonObject{{QStringLiteral("id"), projectText},
                                                     {QStringLiteral("name"), QStringLiteral("Harbour")}});
  const std::unique_ptr<ProjectLeaseClient> lease =
      ProjectLeaseClient::makeLive(projectID, QStringLiteral("2f1c0b5e-this-computer"), *state->syncRegistry());
  ASSERT_EQ(test::awaitTask(lease->acquire(false)).value, ProjectLeaseClient::AcquireOutcome::granted());
  ASSERT_TRUE(backend.leases().contains(projectText));

  state->signOut();
  EXPECT_FALSE(state->currentUser());
  ASSERT_TRUE(settle([&] { return !backend.leases().contains(projectText); }));
  EXPECT_EQ(lease->status(), ProjectLeaseClient::Status::none());
  // The release's answer lands before the application goes, so its request ends as it would in use.
  EXPECT_TRUE(QTest::qWaitFor([] { return test::noRequestRunning(); }, test::kHangMilliseconds))
      << test::runningRequests().toStdString();
}

}  // namespace
}  // namespace vorn
