/*
 * Drives WorkActivityRegistry through begin, update, end and dropped tickets, and checks what it
 * lists, when an entry becomes visible and how often itemsChanged fires. All tests but the last
 * run on a clock they set by hand, so ages are exact and nothing sleeps. A dropped ticket hides
 * its entry at once, but the removal and its signal wait for the event loop, so the tests count
 * signals on both sides of processEvents.
 */
#include "platform/WorkActivityRegistry.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace vorn {
namespace {

using namespace std::chrono_literals;

// A registry on a hand-moved clock.
struct ManualClockRegistry {
  WorkActivityRegistry::Instant now{std::chrono::seconds(1000)};
  // The lambda reads now at each call, so a test moves the clock by assigning to it. now is
  // declared first so that it has its value before the registry can ask for the time.
  WorkActivityRegistry registry{[this] { return now; }};
  QSignalSpy changes{&registry, &WorkActivityRegistry::itemsChanged};
};

QStringList labels(const QList<WorkActivityRegistry::Item>& items) {
  QStringList result;
  for (const auto& item : items) result << item.label;
  return result;
}

TEST(WorkActivityRegistry, WorkIsRevealedOnlyOnceItIsOldEnough) {
  ManualClockRegistry fx;
  const auto start = fx.now;
  auto ticket = fx.registry.begin(QStringLiteral("Rendering"), 0.25);
  ASSERT_EQ(fx.registry.items().size(), 1);
  EXPECT_EQ(fx.registry.items().first().startedAt, start);
  EXPECT_EQ(fx.registry.items().first().id, ticket->id());

  EXPECT_TRUE(fx.registry.visibleItems(start + 119ms).isEmpty());
  // An entry comes of age exactly 120ms after its begin, with the bound included: at 119ms it is
  // hidden and 120ms is announced, at 120ms it shows and nothing is left to announce.
  EXPECT_EQ(fx.registry.nextRevealInstant(start + 119ms), start + 120ms);
  EXPECT_EQ(labels(fx.registry.visibleItems(start + 120ms)), QStringList{QStringLiteral("Rendering")});
  EXPECT_EQ(fx.registry.nextRevealInstant(start + 120ms), std::nullopt);
  EXPECT_EQ(fx.registry.nextRevealInstant(start + 5s), std::nullopt);

  // A second, younger item is the next to come of age.
  fx.now = start + 50ms;
  auto second = fx.registry.begin(QStringLiteral("Captions"));
  // The second item began at 50ms and is due at 170ms. At 60ms both are hidden, so the earlier
  // 120ms wins; at 120ms the first is already out, which leaves 170ms.
  EXPECT_EQ(fx.registry.nextRevealInstant(start + 60ms), start + 120ms);
  EXPECT_EQ(fx.registry.nextRevealInstant(start + 120ms), start + 170ms);
  EXPECT_EQ(labels(fx.registry.visibleItems(start + 150ms)), QStringList{QStringLiteral("Rendering")});
}

TEST(WorkActivityRegistry, OnlyRealChangesNotify) {
  ManualClockRegistry fx;
  auto ticket = fx.registry.begin(QStringLiteral("Export"));
  EXPECT_EQ(fx.changes.size(), 1);
  const struct {
    std::optional<double> fraction;
    int notifications;
  } steps[] = {{std::nullopt, 1}, {0.5, 2}, {0.5, 2}, {std::nullopt, 3}, {0.0, 4}, {0.0, 4}};
  // Counts are running totals that start at 1 for the begin. Repeating a value adds nothing, while
  // going from no fraction to 0.0 does count, because unknown progress and zero progress are
  // different states.
  for (const auto& step : steps) {
    fx.registry.update(*ticket, step.fraction);
    EXPECT_EQ(fx.changes.size(), step.notifications);
    EXPECT_EQ(fx.registry.items().first().fraction, step.fraction);
  }

  fx.registry.end(*ticket);
  EXPECT_EQ(fx.changes.size(), 5);
  EXPECT_TRUE(fx.registry.items().isEmpty());
  // Once gone, an update changes nothing; an end still notifies.
  fx.registry.update(*ticket, 0.9);
  EXPECT_EQ(fx.changes.size(), 5);
  fx.registry.end(*ticket);
  EXPECT_EQ(fx.changes.size(), 6);
  EXPECT_TRUE(fx.registry.items().isEmpty());
}

TEST(WorkActivityRegistry, EndingTheMiddleItemKeepsTheOthersInOrder) {
  ManualClockRegistry fx;
  auto a = fx.registry.begin(QStringLiteral("A"));
  auto b = fx.registry.begin(QStringLiteral("B"));
  auto c = fx.registry.begin(QStringLiteral("C"));
  fx.registry.end(*b);
  EXPECT_EQ(labels(fx.registry.items()), (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
}

TEST(WorkActivityRegistry, ADroppedTicketLeavesAtOnceAndItsEntryOnTheNextTurn) {
  ManualClockRegistry fx;
  auto kept = fx.registry.begin(QStringLiteral("Kept"));
  fx.registry.begin(QStringLiteral("Dropped"));  // the ticket is dropped at once
  EXPECT_EQ(labels(fx.registry.items()), QStringList{QStringLiteral("Kept")});
  EXPECT_EQ(labels(fx.registry.visibleItems(fx.now + 1s)), QStringList{QStringLiteral("Kept")});
  EXPECT_EQ(fx.registry.nextRevealInstant(fx.now), fx.now + 120ms);  // only the kept item's
  // Both signals come from the two begins; the drop has not signalled yet.
  EXPECT_EQ(fx.changes.size(), 2);
  QCoreApplication::processEvents();
  EXPECT_EQ(fx.changes.size(), 3);  // the prune
  QCoreApplication::processEvents();
  EXPECT_EQ(fx.changes.size(), 3);

  // A ticket ended before it is dropped leaves nothing for the prune to remove.
  auto ended = fx.registry.begin(QStringLiteral("Ended"));
  fx.registry.end(*ended);
  // Taken after the explicit end, so that the end's own signal is not mistaken for one from the
  // drop.
  const qsizetype before = fx.changes.size();
  ended.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(fx.changes.size(), before);
}

TEST(WorkActivityRegistry, ATicketDroppedOnAWorkerThreadIsPrunedOnTheMainThread) {
  ManualClockRegistry fx;
  auto ticket = fx.registry.begin(QStringLiteral("Captions"));
  Qt::HANDLE pruneThread = nullptr;
  // Connected after begin, so that begin's own signal cannot set pruneThread.
  QObject::connect(&fx.registry, &WorkActivityRegistry::itemsChanged, &fx.registry,
                   [&] { pruneThread = QThread::currentThreadId(); });
  // The move leaves the worker with the only reference, so the ticket really dies on that thread,
  // and join makes sure it has done so before the checks.
  std::thread worker([held = std::move(ticket)]() mutable { held.reset(); });
  worker.join();
  EXPECT_EQ(pruneThread, nullptr);  // nothing touched the registry on the worker
  EXPECT_TRUE(fx.registry.items().isEmpty());
  QCoreApplication::processEvents();
  EXPECT_EQ(pruneThread, QThread::currentThreadId());
}

TEST(WorkActivityRegistry, APendingPruneOutlivingItsRegistryDoesNothing) {
  std::shared_ptr<WorkTicket> ticket;
  {
    // The inner scope destroys the registry while the ticket lives on outside it, so the drop
    // below happens with no registry left.
    WorkActivityRegistry registry;
    ticket = registry.begin(QStringLiteral("Orphan"));
  }
  std::thread worker([held = std::move(ticket)]() mutable { held.reset(); });
  worker.join();
  QCoreApplication::processEvents();  // must not reach the destroyed registry
}

}  // namespace
}  // namespace vorn
