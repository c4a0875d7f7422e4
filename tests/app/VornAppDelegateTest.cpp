/*
 * Drives VornAppDelegate without a window or a real desktop: the tests fill its public hooks with
 * lambdas and a fake notification centre, call the events an application would receive, and check
 * what the hooks saw. They cover the device token's way to the push service, links that arrive
 * before a route exists, and the answers to quitting and reopening.
 */
#include "app/VornAppDelegate.h"

#include "backend/auth/AuthSessionCoordinator.h"
#include "backend/auth/EphemeralSessionTokenStore.h"
#include "backend/push/PushNotificationService.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using Reply = VornAppDelegate::TerminateReply;

// A desktop that hands out a device token as soon as it is asked.
class TokenCenter final : public RemoteNotificationCenter {
 public:
  // Finishes without suspending, so permission itself adds no wait to the launch.
  QCoro::Task<Authorization> requestAuthorization() override { co_return Authorization{true, std::nullopt}; }
  void registerForRemoteNotifications() override {
    // The callback may be unset, so it is tested first; it runs inside the registration call.
    if (onDeviceToken) onDeviceToken(QByteArray::fromHex("0a0b"));
  }
  void activateApplication() override {}
  bool openLink(const QUrl&) override { return false; }
};

TEST(VornAppDelegate, HandsTheDesktopsDeviceTokenToThePushService) {
  test::TempDir dir;
  QSettings defaults(dir.path(QStringLiteral("defaults.ini")), QSettings::IniFormat);
  AuthSessionCoordinator session(
      APIEnvironment::fixed(QUrl(QStringLiteral("http://127.0.0.1:9"))), std::make_shared<EphemeralSessionTokenStore>(),
      {}, []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }, nullptr);
  // The delegate gets only a plain pointer to this service, which is therefore declared first and
  // outlives it.
  PushNotificationService push(std::make_shared<TokenCenter>(), &defaults, session);
  VornAppDelegate delegate;
  delegate.pushNotifications = &push;
  delegate.applicationDidFinishLaunching();
  // Gives work that the launch left to the event loop its turn before the token is read.
  QCoreApplication::processEvents();
  // The two raw bytes are kept as lower-case hex text, two digits each.
  EXPECT_EQ(push.currentDeviceToken(), QStringLiteral("0a0b"));

  // Capturing starts after the launch, so that only the failure below counts towards the exact
  // one-entry list.
  test::LogCapture log;
  push.center().onRegistrationFailed(QStringLiteral("no push here"));
  EXPECT_EQ(log.texts(QStringLiteral("studio.vorn.editor.network")),
            QStringList{QStringLiteral("APNs registration failed — no push here")});
}

// Without a route, a and b are queued. Setting the route doesn't send them: c goes straight
// through, while a and b stay until takePendingURLs hands them over in order of arrival and
// empties the queue.
TEST(VornAppDelegate, QueuesURLsUntilARouteIsInstalledThenDeliversInOrder) {
  VornAppDelegate delegate;
  delegate.deliverURLs({QUrl("vorn://a"), QUrl("vorn://b")});
  EXPECT_EQ(delegate.pendingURLs().size(), 2);
  QList<QUrl> routed;
  delegate.route = [&routed](const QUrl& url) { routed << url; };
  delegate.deliverURL(QUrl("vorn://c"));
  EXPECT_EQ(routed, QList<QUrl>{QUrl("vorn://c")});
  EXPECT_EQ(delegate.takePendingURLs(), (QList<QUrl>{QUrl("vorn://a"), QUrl("vorn://b")}));
  EXPECT_TRUE(delegate.pendingURLs().isEmpty());
}

TEST(VornAppDelegate, TerminationBringsTheWindowForwardOnlyForALaterAnswer) {
  VornAppDelegate delegate;
  int broughtForward = 0;
  delegate.bringMainWindowForward = [&] { ++broughtForward; };
  EXPECT_EQ(delegate.terminationReply(), Reply::terminateNow);  // no guard

  for (Reply answer : {Reply::terminateNow, Reply::terminateCancel, Reply::terminateLater}) {
    // Captures the answer by value, because the last guard stays installed after the loop variable
    // is gone.
    delegate.terminationGuard = [answer] { return answer; };
    EXPECT_EQ(delegate.terminationReply(), answer);
  }
  // Three answers were given, but only terminateLater raised the window.
  EXPECT_EQ(broughtForward, 1);

  // Both calls return true; only the one with false brings the window forward, taking the count
  // from 1 to 2.
  EXPECT_TRUE(delegate.handleReopen(true));
  EXPECT_EQ(broughtForward, 1);
  EXPECT_TRUE(delegate.handleReopen(false));
  EXPECT_EQ(broughtForward, 2);
  EXPECT_FALSE(delegate.shouldTerminateAfterLastWindowClosed());

  int hooks = 0;
  delegate.terminationHook = [&] { ++hooks; };
  // Called twice on purpose: the hook must run once however often termination is announced.
  delegate.willTerminate();
  delegate.willTerminate();
  EXPECT_EQ(hooks, 1);
}

}  // namespace
}  // namespace vorn
