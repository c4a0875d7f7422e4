#include "app/VornAppDelegate.h"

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

}  // namespace
}  // namespace vorn
