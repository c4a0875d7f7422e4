#include "app/QuitFlushCoordinator.h"
#include "app/VornAppDelegate.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPromise>
#include <QTimer>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using Reply = VornAppDelegate::TerminateReply;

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
    delegate.terminationGuard = [answer] { return answer; };
    EXPECT_EQ(delegate.terminationReply(), answer);
  }
  EXPECT_EQ(broughtForward, 1);

  EXPECT_TRUE(delegate.handleReopen(true));
  EXPECT_EQ(broughtForward, 1);
  EXPECT_TRUE(delegate.handleReopen(false));
  EXPECT_EQ(broughtForward, 2);
  EXPECT_FALSE(delegate.shouldTerminateAfterLastWindowClosed());

  int hooks = 0;
  delegate.terminationHook = [&] { ++hooks; };
  delegate.willTerminate();
  delegate.willTerminate();
  EXPECT_EQ(hooks, 1);
}

// Runs the event loop until `done` or a generous safety limit.
void waitFor(const std::function<bool()>& done) {
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  poll.start(1);
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  loop.exec();
}

TEST(QuitFlushCoordinator, RepliesAfterTheSaveFinishes) {
  QPromise<void> save;
  save.start();
  std::vector<bool> replies;
  QuitFlushCoordinator quit([&]() -> std::optional<QFuture<void>> { return save.future(); },
                            [&](bool terminate) { replies.push_back(terminate); }, std::chrono::hours(1));
  EXPECT_EQ(quit.flushDeadline(), std::chrono::hours(1));
  EXPECT_EQ(quit.decideTermination(), Reply::terminateLater);
  EXPECT_EQ(quit.decideTermination(), Reply::terminateLater);  // a second request while deciding
  QCoreApplication::processEvents();
  EXPECT_TRUE(replies.empty());
  save.finish();
  waitFor([&] { return !replies.empty(); });
  EXPECT_EQ(replies, std::vector<bool>{true});
  EXPECT_FALSE(quit.isDeciding());
  quit.flushBeforeExit();  // already flushed: nothing more is asked of the editor
}

TEST(QuitFlushCoordinator, AHungSaveCannotKeepTheApplicationFromQuitting) {
  QPromise<void> hung;
  hung.start();
  std::vector<bool> replies;
  QuitFlushCoordinator quit([&]() -> std::optional<QFuture<void>> { return hung.future(); },
                            [&](bool terminate) { replies.push_back(terminate); }, std::chrono::milliseconds(5));
  quit.decideTermination();
  waitFor([&] { return !replies.empty(); });
  EXPECT_EQ(replies, std::vector<bool>{true});
  hung.finish();
}

TEST(QuitFlushCoordinator, WithNothingToSaveItRepliesOnTheNextTurn) {
  std::vector<bool> replies;
  int flushes = 0;
  QuitFlushCoordinator quit(
      [&]() -> std::optional<QFuture<void>> {
        ++flushes;
        return std::nullopt;
      },
      [&](bool terminate) { replies.push_back(terminate); });
  EXPECT_EQ(quit.flushDeadline(), std::chrono::milliseconds(5000));
  EXPECT_EQ(quit.decideTermination(), Reply::terminateLater);
  EXPECT_TRUE(replies.empty());
  QCoreApplication::processEvents();
  EXPECT_EQ(replies, std::vector<bool>{true});
  EXPECT_EQ(flushes, 1);
}

TEST(QuitFlushCoordinator, FlushBeforeExitWaitsAtMostTheDeadline) {
  QPromise<void> hung;
  hung.start();
  int flushes = 0;
  QuitFlushCoordinator quit(
      [&]() -> std::optional<QFuture<void>> {
        ++flushes;
        return hung.future();
      },
      {}, std::chrono::milliseconds(5));
  quit.flushBeforeExit();
  quit.flushBeforeExit();
  EXPECT_EQ(flushes, 1);
  hung.finish();
}

}  // namespace
}  // namespace vorn
