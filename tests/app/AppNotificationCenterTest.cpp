#include "app/AppNotificationCenter.h"

#include "FakeScheduler.h"
#include "support/QtPrinters.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>

namespace vorn {
namespace {

using Reason = AppNotification::DismissReason;

class AppNotificationCenterTest : public ::testing::Test {
 protected:
  AppNotificationCenterTest() {
    auto scheduler = std::make_unique<test::FakeScheduler>();
    clock = scheduler.get();
    center = std::make_unique<AppNotificationCenter>(std::move(scheduler));
  }

  // An automatic notification that records why it left.
  AppNotification make(const QString& id, AppNotification::Priority priority = AppNotification::Priority::normal,
                       double after = 4) {
    AppNotification n(id, {}, true, [this, id](const Reason& reason) { reasons.emplace_back(id, reason); });
    n.message = id;
    n.priority = priority;
    n.dismissal = AppNotification::Dismissal::automatic(after);
    return n;
  }

  QStringList visible() const { return center->visibleNotificationIDs(); }
  QStringList counting() const {
    QStringList ids = center->countingDownIDs();
    ids.sort();
    return ids;
  }

  test::FakeScheduler* clock;
  std::unique_ptr<AppNotificationCenter> center;
  std::vector<std::pair<QString, Reason>> reasons;
};

TEST_F(AppNotificationCenterTest, ShowsThreeInPostingOrderAndCountsDownOnlyWhileVisible) {
  EXPECT_TRUE(visible().isEmpty());
  for (const char* id : {"a", "b", "c", "d"}) center->post(make(id));
  EXPECT_EQ(visible(), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(counting(), (QStringList{"a", "b", "c"}));

  clock->advance(3);
  center->dismiss("b", Reason::user());
  EXPECT_EQ(visible(), (QStringList{"a", "c", "d"}));
  // The fourth starts its full delay only now: a and c time out at 4 s, d at 7 s.
  clock->advance(1);
  EXPECT_EQ(visible(), (QStringList{"d"}));
  clock->advance(2.9);
  EXPECT_EQ(visible(), (QStringList{"d"}));
  clock->advance(0.1);
  EXPECT_TRUE(visible().isEmpty());
  ASSERT_EQ(reasons.size(), 4u);
  EXPECT_EQ(reasons[0], std::make_pair(QString("b"), Reason::user()));
  EXPECT_EQ(reasons[3], std::make_pair(QString("d"), Reason::timedOut()));
}

// A notice that asks to be told when it has been seen is told once it has stood in view that long on end: not while
// it waits beyond the visible three, afresh when pushed out of view and back, and never once gone.
TEST_F(AppNotificationCenterTest, ANoticeIsToldItWasSeenOnlyAfterStandingInViewLongEnough) {
  QStringList seen;
  const auto asking = [&](const QString& id, AppNotification::Priority priority = AppNotification::Priority::normal) {
    AppNotification n(id);
    n.message = id;
    n.priority = priority;
    n.seen = AppNotification::Seen{5, [&seen, id] { seen.append(id); }};
    return n;
  };
  for (const char* id : {"a", "b", "c", "d"}) center->post(asking(id));
  clock->advance(4);
  EXPECT_TRUE(seen.isEmpty());
  // c goes out of view at 4 s, and back in at 6 s: its five seconds start again then.
  center->post(make("urgent", AppNotification::Priority::high, 2));
  clock->advance(1);
  EXPECT_EQ(seen, (QStringList{"a", "b"}));
  clock->advance(1);
  EXPECT_EQ(center->visibleNotificationIDs(), (QStringList{"a", "b", "c"}));
  center->dismiss("b", Reason::user());
  clock->advance(4.9);
  EXPECT_EQ(seen, (QStringList{"a", "b"})) << "c's time out of view counted, or d's queued time";
  // d came into view at 6 s; gone before its time, it is never told.
  center->dismiss("d", Reason::programmatic());
  clock->advance(0.1);
  EXPECT_EQ(seen, (QStringList{"a", "b", "c"}));
  clock->advance(60);
  EXPECT_EQ(seen, (QStringList{"a", "b", "c"}));
  EXPECT_EQ(center->visibleNotificationIDs(), (QStringList{"a", "c"})) << "being seen dismissed a notice";
}

TEST_F(AppNotificationCenterTest, HigherPriorityPushesTheLastOutAndItsCountdownRestartsInFull) {
  for (const char* id : {"a", "b", "c"}) center->post(make(id));
  clock->advance(3);
  center->post(make("urgent", AppNotification::Priority::high));
  EXPECT_EQ(visible(), (QStringList{"urgent", "a", "b"}));
  EXPECT_EQ(counting(), (QStringList{"a", "b", "urgent"}));
  // a and b time out at 4 s; c comes back then with a fresh 4 s, although it had waited 3 s before.
  clock->advance(1);
  EXPECT_EQ(visible(), (QStringList{"urgent", "c"}));
  clock->advance(3.5);
  EXPECT_EQ(visible(), (QStringList{"c"}));  // urgent timed out at 7 s
  clock->advance(0.5);
  EXPECT_TRUE(visible().isEmpty());
}

TEST_F(AppNotificationCenterTest, RepostReplacesInPlaceWithoutDismissingAndRestartsTheDelay) {
  center->post(make("a"));
  center->post(make("b"));
  QSignalSpy changes(center.get(), &AppNotificationCenter::storedNotificationsChanged);
  // Re-posting every second keeps it on screen well past its 4 s delay.
  for (int i = 0; i < 6; ++i) {
    clock->advance(1);
    AppNotification update = make("a");
    update.message = QStringLiteral("update %1").arg(i);
    center->post(update);
  }
  EXPECT_EQ(visible(), (QStringList{"a"}));  // b timed out at 4 s
  EXPECT_EQ(center->visibleNotifications().first().message, QStringLiteral("update 5"));
  EXPECT_GE(changes.count(), 6);
  ASSERT_EQ(reasons.size(), 1u);
  EXPECT_EQ(reasons[0].first, QStringLiteral("b"));

  // A higher priority moves it ahead; a lower one moves it back behind its equals.
  center->post(make("c"));
  center->post(make("a", AppNotification::Priority::low));
  EXPECT_EQ(visible(), (QStringList{"c", "a"}));
  center->post(make("a", AppNotification::Priority::high));
  EXPECT_EQ(visible(), (QStringList{"a", "c"}));
  EXPECT_EQ(center->storedNotifications().size(), 2u);
}

TEST_F(AppNotificationCenterTest, ZeroNegativeInfiniteAndNotANumberDelaysDismissAtOnce) {
  const double delays[] = {0, -3, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
  for (double delay : delays) center->post(make(QString::number(delay), AppNotification::Priority::normal, delay));
  for (double d : clock->lastDelays) EXPECT_EQ(d, 0);
  clock->advance(0);
  EXPECT_TRUE(visible().isEmpty());
  EXPECT_EQ(reasons.size(), 4u);
  for (const auto& [id, reason] : reasons) EXPECT_EQ(reason, Reason::timedOut());
}

TEST_F(AppNotificationCenterTest, PersistentAndQueuedNotificationsNeverTimeOut) {
  AppNotification sticky("sticky");
  sticky.dismissal = AppNotification::Dismissal::persistent();
  center->post(sticky);
  center->post(make("b"));
  center->post(make("c"));
  center->post(make("queued"));
  EXPECT_EQ(counting(), (QStringList{"b", "c"}));
  clock->advance(4);
  EXPECT_EQ(visible(), (QStringList{"sticky", "queued"}));
  clock->advance(100);
  EXPECT_EQ(visible(), (QStringList{"sticky"}));
}

TEST_F(AppNotificationCenterTest, UnknownIdsDoNothing) {
  center->post(make("a"));
  QSignalSpy changes(center.get(), &AppNotificationCenter::storedNotificationsChanged);
  center->dismiss("missing", Reason::programmatic());
  center->performAction("missing", "x");
  center->performAction("a", "missing");
  EXPECT_EQ(changes.count(), 0);
  EXPECT_TRUE(reasons.empty());
  EXPECT_EQ(visible(), (QStringList{"a"}));
}

TEST_F(AppNotificationCenterTest, ActionsDismissFirstWhenAskedThenRunTheirHandler) {
  std::vector<QString> events;
  auto record = [&events](QString e) { return [&events, e] { events.push_back(e); }; };
  AppNotification n("n",
                    {{"keep", "Keep", AppNotification::Action::Role::secondary, false, record("keep handler")},
                     {"go", "Go", AppNotification::Action::Role::primary, true, record("go handler")},
                     {"go", "Duplicate", AppNotification::Action::Role::primary, false, record("duplicate")}},
                    true, [&events](const Reason& r) {
                      events.push_back(r == Reason::action("go") ? QStringLiteral("dismissed by go")
                                                                 : QStringLiteral("dismissed otherwise"));
                    });
  n.dismissal = AppNotification::Dismissal::automatic(4);
  center->post(n);
  clock->advance(2);
  center->performAction("n", "keep");
  EXPECT_EQ(events, (std::vector<QString>{"keep handler"}));
  EXPECT_EQ(visible(), (QStringList{"n"}));
  EXPECT_EQ(clock->pendingCount(), 1);  // an action that does not dismiss leaves the countdown running
  center->performAction("n", "go");
  EXPECT_EQ(events, (std::vector<QString>{"keep handler", "dismissed by go", "go handler"}));
  EXPECT_TRUE(visible().isEmpty());
  EXPECT_EQ(clock->pendingCount(), 0);
}

TEST_F(AppNotificationCenterTest, CallbacksMayPostAndDismissReentrantly) {
  AppNotification first("first", {}, true, [this](const Reason&) {
    center->post(make("follow-up"));
    center->dismiss("other", Reason::programmatic());
  });
  first.dismissal = AppNotification::Dismissal::automatic(1);
  center->post(first);
  center->post(make("other"));
  clock->advance(1);
  EXPECT_EQ(visible(), (QStringList{"follow-up"}));
  EXPECT_EQ(counting(), (QStringList{"follow-up"}));
}

TEST(AppNotificationPriority, MadeOnlyFromItsThreeValues) {
  EXPECT_EQ(AppNotification::priorityFromInt(0), AppNotification::Priority::low);
  EXPECT_EQ(AppNotification::priorityFromInt(2), AppNotification::Priority::high);
  EXPECT_EQ(AppNotification::priorityFromInt(3), std::nullopt);
  EXPECT_EQ(AppNotification::priorityFromInt(-1), std::nullopt);
}

}  // namespace
}  // namespace vorn
