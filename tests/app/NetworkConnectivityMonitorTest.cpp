/*
 * Drives the connectivity monitor with a fake path source and a fake clock, then checks the texts
 * that tell of interrupted work. A path update goes through the captured handler into the event
 * loop, and only then changes the status. A loss waits out the debounce on the fake scheduler,
 * while a recovery shows at once. No test waits in real time.
 */
#include "FakeScheduler.h"
#include "app/NetworkActivityImpact.h"
#include "app/NetworkConnectivityMonitor.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <thread>

namespace vorn {
namespace {

using Status = NetworkConnectivityMonitor::Status;

// Hands the monitor's handler to the test, which plays the system's path updates.
class FakePathSource : public NetworkConnectivityMonitor::PathSource {
 public:
  explicit FakePathSource(std::function<void(bool)>* handler) : m_handler(handler) {}
  void start(std::function<void(bool)> handler) override { *m_handler = std::move(handler); }

 private:
  std::function<void(bool)>* m_handler;
};

// Member order matters: the path source writes through a pointer to handler, so handler is
// declared before the monitor and outlives it. The scheduler pointer is borrowed from the monitor,
// which owns the object, and is valid only while the monitor lives.
struct MonitorFixture {
  explicit MonitorFixture(double debounce = 3.0) {
    auto owned = std::make_unique<test::FakeScheduler>();
    // Taken before the move below, which leaves owned empty.
    scheduler = owned.get();
    monitor = std::make_unique<NetworkConnectivityMonitor>(debounce, std::make_unique<FakePathSource>(&handler),
                                                           std::move(owned));
    spy = std::make_unique<QSignalSpy>(monitor.get(), &NetworkConnectivityMonitor::statusChanged);
  }

  // One path update as the system delivers it: from the source, then applied on the main thread.
  void path(bool isSatisfied) {
    handler(isSatisfied);
    // Tests read the status right after path() returns, so the waiting update has to be delivered
    // here.
    QCoreApplication::processEvents();
  }
  // Holds the reported changes in order, without the initial checking, which the spy was attached
  // too late to see and which is read from status() instead.
  QList<Status> changes() const {
    QList<Status> result;
    for (const auto& args : *spy) result << args.first().value<Status>();
    return result;
  }

  std::function<void(bool)> handler;
  test::FakeScheduler* scheduler = nullptr;
  std::unique_ptr<NetworkConnectivityMonitor> monitor;
  std::unique_ptr<QSignalSpy> spy;
};

TEST(NetworkConnectivityMonitor, AFirstLossShowsOnlyAfterTheDebounce) {
  MonitorFixture fx;
  EXPECT_EQ(fx.monitor->status(), Status::checking);
  fx.path(false);
  fx.scheduler->advance(2.999);
  EXPECT_EQ(fx.monitor->status(), Status::checking);
  // Completes the 3.0 seconds: at 2.999 the loss was still held back.
  fx.scheduler->advance(0.001);
  EXPECT_EQ(fx.monitor->status(), Status::offline);
  EXPECT_EQ(fx.changes(), QList<Status>{Status::offline});
}

TEST(NetworkConnectivityMonitor, ARecoveryWithinTheDebounceIsReportedAtOnceAndTheLossNever) {
  MonitorFixture fx;
  fx.path(true);
  fx.path(false);
  fx.scheduler->advance(1.0);
  fx.path(true);
  // Runs far past the moment the loss would have shown, 3.0 seconds after it, to prove that the
  // recovery at 1.0 called it off.
  fx.scheduler->advance(10.0);
  EXPECT_EQ(fx.monitor->status(), Status::online);
  EXPECT_EQ(fx.changes(), QList<Status>{Status::online});
  // Back offline for good, then online again at once.
  fx.path(false);
  fx.scheduler->advance(3.0);
  fx.path(true);
  EXPECT_EQ(fx.changes(), (QList<Status>{Status::online, Status::offline, Status::online}));
}

TEST(NetworkConnectivityMonitor, ASecondLossDoesNotRestartTheDebounce) {
  MonitorFixture fx;
  fx.path(true);
  fx.path(false);
  fx.scheduler->advance(2.0);
  fx.path(false);
  // 2.0 + 1.0 reaches 3.0 seconds from the first loss. Had the second loss restarted the wait,
  // offline would come only at 5.0 and the check below would fail.
  fx.scheduler->advance(1.0);
  EXPECT_EQ(fx.monitor->status(), Status::offline);
  fx.path(false);  // already offline
  fx.scheduler->advance(5.0);
  EXPECT_EQ(fx.changes(), (QList<Status>{Status::online, Status::offline}));
}

TEST(NetworkConnectivityMonitor, ASatisfiedPathWhileOnlineChangesNothing) {
  MonitorFixture fx;
  fx.path(true);
  fx.path(true);
  EXPECT_EQ(fx.changes(), QList<Status>{Status::online});
}

TEST(NetworkConnectivityMonitor, WithoutADebounceALossShowsAtOnce) {
  MonitorFixture fx(0.0);
  fx.path(false);
  EXPECT_EQ(fx.monitor->status(), Status::offline);
  // The loss was applied directly, so no timer is left that could report it a second time.
  EXPECT_EQ(fx.scheduler->pendingCount(), 0);
}

TEST(NetworkConnectivityMonitor, UpdatesFromTheSourceThreadApplyOnlyOnTheMainThread) {
  MonitorFixture fx;
  std::thread source([&] { fx.handler(true); });
  // The join proves that the handler has returned, so a status still at checking means the update
  // waits for this thread's event loop.
  source.join();
  EXPECT_EQ(fx.monitor->status(), Status::checking);
  QCoreApplication::processEvents();
  EXPECT_EQ(fx.monitor->status(), Status::online);

  // An update still on its way when the monitor goes is dropped.
  fx.handler(false);
  fx.spy.reset();
  // The update sent above is still undelivered here, so the processEvents() below would reach a
  // destroyed monitor if it were not dropped.
  fx.monitor.reset();
  QCoreApplication::processEvents();
}

TEST(NetworkConnectivityMonitor, WithoutMonitoringTheStatusStaysChecking) {
  // A null path source means that no update ever arrives, so the status has nothing to move it
  // from checking.
  NetworkConnectivityMonitor monitor(3.0, nullptr, std::make_unique<test::FakeScheduler>());
  QCoreApplication::processEvents();
  EXPECT_EQ(monitor.status(), Status::checking);
}

TEST(NetworkActivityImpact, NoticeTextsNameTheInterruptedWork) {
  // Each row pairs the counts with both texts. A negative count reads like zero, 1 drops the
  // number ("Your generation"), and 3 spells it out. With a download as well, the recovery text
  // says "can continue" instead of "reconnecting".
  const struct {
    int generations;
    bool download;
    const char* offline;
    const char* recovery;
  } cases[] = {
      {0, false, "Local editing is still available.", "Back online."},
      {-2, false, "Local editing is still available.", "Back online."},
      {0, true, "Local editing is still available. The Vorn Assets download is waiting for a connection.",
       "Back online. The Vorn Assets download can continue."},
      {1, false, "Local editing is still available. Your generation is waiting to reconnect.",
       "Back online. Your generation is reconnecting."},
      {3, false, "Local editing is still available. Your 3 generations are waiting to reconnect.",
       "Back online. Your 3 generations are reconnecting."},
      {1, true,
       "Local editing is still available. Your generation and the Vorn Assets download are waiting to reconnect.",
       "Back online. Your generation and the Vorn Assets download can continue."},
      {3, true,
       "Local editing is still available. Your 3 generations and the Vorn Assets download are waiting to reconnect.",
       "Back online. Your 3 generations and the Vorn Assets download can continue."},
  };
  for (const auto& c : cases) {
    const NetworkActivityImpact impact{c.generations, c.download};
    EXPECT_EQ(impact.offlineMessage(), QString::fromUtf8(c.offline)) << c.generations << c.download;
    EXPECT_EQ(impact.recoveryMessage(), QString::fromUtf8(c.recovery)) << c.generations << c.download;
  }
}

}  // namespace
}  // namespace vorn
