#include "media/CanvasPerfMonitor.h"
#include "platform/DisplayLink.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// A monitor whose display links are counted and never tick by themselves: the tests deliver target times.
struct PerfMonitorFixture {
  int linksMade = 0;
  CanvasPerfMonitor monitor{[this](std::function<void(double)> tick) -> std::unique_ptr<DisplayLink> {
    ++linksMade;
    // A manual link: only its existence matters here.
    (void)tick;
    return std::make_unique<DisplayLink>(DisplayLink::Delivery::manual, [](double, double) {});
  }};
};

TEST(CanvasPerfMonitor, TicksKeepOnlyPlausibleIntervalsAndAtMostTheWindow) {
  PerfMonitorFixture f;
  f.monitor.setEnabled(true);
  f.monitor.recordFrame(100.0);  // the first tick records no interval
  EXPECT_TRUE(f.monitor.frameIntervals().empty());

  // Rejected intervals: a second or more, none, backwards. Each still becomes the previous timestamp.
  struct Case {
    double next;
    bool kept;
  };
  const Case cases[] = {{101.0, false}, {101.0, false},  {100.5, false},
                        {100.51, true}, {101.51, false}, {101.52, true}};
  for (const Case& c : cases) {
    const auto before = f.monitor.frameIntervals().size();
    f.monitor.recordFrame(c.next);
    EXPECT_EQ(f.monitor.frameIntervals().size(), before + (c.kept ? 1 : 0)) << c.next;
  }
  ASSERT_EQ(f.monitor.frameIntervals().size(), 2u);
  EXPECT_NEAR(f.monitor.frameIntervals().back(), 0.01, 1e-9);

  // 480 more samples push the oldest out; the window holds the newest 480 in arrival order.
  double t = 200.0;
  f.monitor.recordFrame(t);
  for (int i = 0; i < 480; ++i) {
    t += 0.001 * (1 + i % 7);
    f.monitor.recordFrame(t);
  }
  ASSERT_EQ(f.monitor.frameIntervals().size(), 480u);
  EXPECT_NEAR(f.monitor.frameIntervals().front(), 0.001, 1e-9);
  f.monitor.recordFrame(t + 0.016);
  ASSERT_EQ(f.monitor.frameIntervals().size(), 480u);
  EXPECT_NEAR(f.monitor.frameIntervals().front(), 0.002, 1e-9);
  EXPECT_NEAR(f.monitor.frameIntervals().back(), 0.016, 1e-9);
}

TEST(CanvasPerfMonitor, FlushPublishesPercentilesOfTheSortedWindow) {
  {
    PerfMonitorFixture f;
    f.monitor.setEnabled(true);
    f.monitor.recordFrame(10.0);
    f.monitor.recordFrame(10.02);  // one sample of 20 ms
    f.monitor.flushStatistics(0.5);
    const auto& s = f.monitor.statistics();
    EXPECT_NEAR(s.fps, 50.0, 1e-6);
    EXPECT_NEAR(s.frameTimeMsP50, 20.0, 1e-6);
    EXPECT_NEAR(s.frameTimeMsP95, 20.0, 1e-6);
    EXPECT_NEAR(s.frameTimeMsP99, 20.0, 1e-6);
  }
  {
    // Twenty samples of 1..20 ms, fed out of order: p50 is the 11th smallest, p95 and p99 the largest.
    PerfMonitorFixture f;
    f.monitor.setEnabled(true);
    double t = 10.0;
    f.monitor.recordFrame(t);
    for (int i = 0; i < 20; ++i) {
      t += ((i * 7) % 20 + 1) / 1000.0;
      f.monitor.recordFrame(t);
    }
    f.monitor.flushStatistics(0.5);
    const auto& s = f.monitor.statistics();
    EXPECT_NEAR(s.frameTimeMsP50, 11.0, 1e-6);
    EXPECT_NEAR(s.frameTimeMsP95, 20.0, 1e-6);
    EXPECT_NEAR(s.frameTimeMsP99, 20.0, 1e-6);
    EXPECT_NEAR(s.fps, 1000.0 / 10.5, 1e-6);
    // The window keeps its samples across flushes.
    EXPECT_EQ(f.monitor.frameIntervals().size(), 20u);
  }
}

TEST(CanvasPerfMonitor, FlushTurnsCountersIntoRatesAndStartsThemAgain) {
  PerfMonitorFixture f;
  f.monitor.setEnabled(true);
  auto& c = f.monitor.counters();
  c.cardBodies = 30;
  c.boardBodies = 5;
  c.cullCacheHits = 3;
  c.cullCacheMisses = 1;
  f.monitor.recordCullQuery(2.0);
  f.monitor.recordCullQuery(0.5);
  // Without frame samples the frame values stay zero and the cull samples wait for a flush that has frames.
  f.monitor.flushStatistics(0.5);
  EXPECT_EQ(f.monitor.statistics().cardBodiesPerSecond, 60.0);
  EXPECT_EQ(f.monitor.statistics().boardBodiesPerSecond, 10.0);
  EXPECT_EQ(f.monitor.statistics().cullCacheHitRate, 0.75);
  EXPECT_EQ(f.monitor.statistics().cullQueryMsP95, 0.0);
  EXPECT_EQ(f.monitor.statistics().cullQueryMsLast, 0.5);
  EXPECT_EQ(f.monitor.counters().cardBodies, 0);
  EXPECT_EQ(f.monitor.counters().cullCacheHits, 0);

  f.monitor.recordFrame(5.0);
  f.monitor.recordFrame(5.016);
  f.monitor.flushStatistics(0.0);
  EXPECT_EQ(f.monitor.statistics().cullQueryMsP95, 2.0);
  EXPECT_EQ(f.monitor.statistics().cardBodiesPerSecond, 0.0);  // nothing counted, and no elapsed time
  EXPECT_EQ(f.monitor.statistics().cullCacheHitRate, 0.0);
}

TEST(CanvasPerfMonitor, TheFirstTickFlushesAtOnceThenEveryHalfSecond) {
  PerfMonitorFixture f;
  f.monitor.setEnabled(true);
  f.monitor.counters().cardBodies = 10;
  f.monitor.recordFrame(1000.0);  // elapsed is the whole timestamp
  EXPECT_NEAR(f.monitor.statistics().cardBodiesPerSecond, 0.01, 1e-12);
  f.monitor.counters().cardBodies = 10;
  f.monitor.recordFrame(1000.4);
  EXPECT_EQ(f.monitor.counters().cardBodies, 10);  // not yet
  f.monitor.recordFrame(1000.5);
  EXPECT_EQ(f.monitor.counters().cardBodies, 0);
  EXPECT_NEAR(f.monitor.statistics().cardBodiesPerSecond, 20.0, 1e-9);
}

TEST(CanvasPerfMonitor, DisablingZeroesMeasurementsButKeepsCardsAndAction) {
  PerfMonitorFixture f;
  f.monitor.setEnabled(true);
  f.monitor.setCardCounts(3, 9);
  f.monitor.setAdmissionCounts(2, 1);
  f.monitor.setLastInteraction(QStringLiteral("pan"));
  f.monitor.recordCullQuery(1.5);
  f.monitor.counters().hostBodies = 4;
  f.monitor.recordFrame(1.0);
  f.monitor.recordFrame(1.02);
  f.monitor.flushStatistics(0.5);
  ASSERT_GT(f.monitor.statistics().fps, 0);

  f.monitor.setEnabled(false);
  CanvasPerfMonitor::Statistics expected;
  expected.visibleCardCount = 3;
  expected.totalCardCount = 9;
  expected.lastInteraction = QStringLiteral("pan");
  EXPECT_EQ(f.monitor.statistics(), expected);
  EXPECT_TRUE(f.monitor.frameIntervals().empty());
  EXPECT_FALSE(f.monitor.hasDisplayLink());
  EXPECT_EQ(f.monitor.counters().hostBodies, 0);
}

TEST(CanvasPerfMonitor, EnablingTwiceKeepsTheLinkAndTogglingRestartsIt) {
  PerfMonitorFixture f;
  EXPECT_FALSE(f.monitor.hasDisplayLink());
  QSignalSpy enabled(&f.monitor, &CanvasPerfMonitor::isEnabledChanged);
  f.monitor.setEnabled(true);
  f.monitor.setEnabled(true);
  EXPECT_EQ(f.linksMade, 1);
  EXPECT_EQ(enabled.count(), 1);
  f.monitor.recordFrame(2.0);
  f.monitor.recordFrame(2.016);
  f.monitor.toggleEnabled();
  f.monitor.toggleEnabled();
  EXPECT_EQ(f.linksMade, 2);
  EXPECT_TRUE(f.monitor.hasDisplayLink());
  EXPECT_TRUE(f.monitor.frameIntervals().empty());  // every start begins from empty samples
  EXPECT_EQ(enabled.count(), 3);
}

TEST(CanvasPerfMonitor, EqualValuesNotifyNobodyAndTicksReachALiveMonitorOnly) {
  PerfMonitorFixture f;
  QSignalSpy changed(&f.monitor, &CanvasPerfMonitor::changed);
  f.monitor.setLastInteraction(QStringLiteral("idle"));
  f.monitor.setCardCounts(0, 0);
  EXPECT_EQ(changed.count(), 0);
  f.monitor.setLastInteraction(QStringLiteral("zoom"));
  EXPECT_EQ(changed.count(), 1);

  // The link's tick holds the monitor weakly.
  std::function<void(double)> tick;
  auto monitor = std::make_unique<CanvasPerfMonitor>([&tick](std::function<void(double)> t) {
    tick = std::move(t);
    auto link = std::make_unique<DisplayLink>(DisplayLink::Delivery::ownThread, [](double, double) {});
    link->stop();
    return link;
  });
  monitor->setEnabled(true);
  tick(3.0);
  tick(3.016);
  EXPECT_EQ(monitor->frameIntervals().size(), 1u);
  monitor.reset();
  tick(3.032);  // nothing to record into, and no crash
}

TEST(CanvasPerfMonitor, WithoutAScreenItIsEnabledWithoutSamples) {
  CanvasPerfMonitor monitor([](std::function<void(double)>) { return std::unique_ptr<DisplayLink>(); });
  monitor.setEnabled(true);
  EXPECT_TRUE(monitor.isEnabled());
  EXPECT_FALSE(monitor.hasDisplayLink());
  EXPECT_EQ(monitor.statistics().fps, 0.0);
}

}  // namespace
}  // namespace vorn
