/*
 * Checks how a coordinator splits one cache budget among registered caches by weight and passes on
 * hardware changes. The fixture chains fake signals into a profile and the profile into the
 * coordinator, and recording caches note what reaches them. Budgets and trims arrive through
 * queued main-thread tasks, so a test acts, drains the queue with runQueuedTasks and then reads
 * the notes. Registering a cache queues a budget by itself; tests that expect hardware changes to
 * be passed on call startObserving first.
 */
#include "media/CacheBudgetCoordinator.h"

#include "FakeHardwareSignals.h"
#include "media/HardwareProfile.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vorn {
namespace {

using test::FakeHardwareSignals;

// A cache that records what the coordinator asks of it.
class RecordingCache final : public VornCache {
 public:
  explicit RecordingCache(double weight, QString name = QStringLiteral("RecordingCache"))
      : m_weight(weight), m_name(std::move(name)) {}

  QString cacheName() const override { return m_name; }
  double budgetWeight() const override { return m_weight; }
  std::int64_t currentBytes() const override { return 0; }
  void applyBudget(std::int64_t bytes) override { budgets.push_back(bytes); }
  void trim(double fraction) override { trims.push_back(fraction); }
  void tearDown() override {
    // Leaving the registry is what keeps later requests away from this cache; the last test
    // depends on it.
    ++tearDowns;
    leaveRegistry();
  }

  std::vector<std::int64_t> budgets;
  std::vector<double> trims;
  int tearDowns = 0;

 private:
  double m_weight;
  QString m_name;
};

// Runs every queued main-thread task, including the ones those tasks queue.
void runQueuedTasks() {
  // These tests run no event loop of their own, so queued work waits until this call delivers it.
  for (int round = 0; round < 4; ++round) QCoreApplication::sendPostedEvents();
}

struct CoordinatorFixture {
  explicit CoordinatorFixture(std::uint64_t gib = 16, int performanceCores = 4)
      : source(FakeHardwareSignals::machine(gib, performanceCores)), profile(source), coordinator(profile) {}

  // Declaration order matters: the profile is built from the source and the coordinator from the
  // profile, and destruction runs in reverse.
  std::shared_ptr<FakeHardwareSignals> source;
  HardwareProfile profile;
  CacheBudgetCoordinator coordinator;
};

TEST(CacheBudgetCoordinator, SharesTheTotalBudgetByWeight) {
  CoordinatorFixture f;
  auto images = std::make_shared<RecordingCache>(2, QStringLiteral("ImageThumbnailCache"));
  auto videos = std::make_shared<RecordingCache>(2, QStringLiteral("VideoThumbnailExtractor"));
  f.coordinator.registerCache(images);
  f.coordinator.registerCache(videos);
  EXPECT_DOUBLE_EQ(f.coordinator.totalWeight(), 4);
  // Weight 2 of 4 gets half of the total: 2,061,584,302 × 2 / 4 = 1,030,792,151.
  EXPECT_EQ(f.coordinator.budgetShare(*images), 1030792151);
  EXPECT_EQ(f.coordinator.budgetShare(*videos), 1030792151);
  runQueuedTasks();
  // Each registration queued one budget, computed with the caches registered by then.
  EXPECT_EQ(images->budgets, std::vector<std::int64_t>{2061584302});
  // The first cache was alone when it registered and so got the whole total. The arrival of the
  // second does not send it a smaller budget.
  EXPECT_EQ(videos->budgets, std::vector<std::int64_t>{1030792151});
  EXPECT_TRUE(images->trims.empty());
}

TEST(CacheBudgetCoordinator, ASmallShareIsRaisedToTheFloor) {
  // An entry machine under critical heat has the 96 MiB minimum in all.
  CoordinatorFixture f(8);
  f.source->thermal = ThermalState::critical;
  f.profile.handleThermalStateChange(ThermalState::critical);
  ASSERT_EQ(f.profile.totalCacheBudgetBytes(), 100663296);
  auto small = std::make_shared<RecordingCache>(1);
  auto large = std::make_shared<RecordingCache>(20);
  f.coordinator.registerCache(small);
  f.coordinator.registerCache(large);
  // 100,663,296 / 21 is about 4.8 million, below the floor of 8,388,608 bytes (8 MiB). The large
  // share stays 20/21 of the total, cut to whole bytes, so shares can add up to more than the
  // total once one is raised.
  EXPECT_EQ(f.coordinator.budgetShare(*small), 8388608);
  EXPECT_EQ(f.coordinator.budgetShare(*large), 95869805);
  // Without weight there is nothing to share by: the whole budget.
  auto weightless = std::make_shared<RecordingCache>(0);
  EXPECT_EQ(f.coordinator.budgetShare(*weightless), 100663296);
}

TEST(CacheBudgetCoordinator, RegisteringTwiceKeepsOneEntryAndSendsOneBudget) {
  CoordinatorFixture f;
  auto cache = std::make_shared<RecordingCache>(1);
  f.coordinator.registerCache(cache);
  f.coordinator.registerCache(cache);
  EXPECT_EQ(f.coordinator.registeredCount(), 1);
  runQueuedTasks();
  EXPECT_EQ(cache->budgets.size(), 1u);
}

TEST(CacheBudgetCoordinator, EverySignalAsksEachCacheOnceForBudgetAndTrim) {
  struct Case {
    const char* name;
    std::function<void(HardwareProfile&)> signal;
  };
  const Case cases[] = {
      {"memory warning", [](HardwareProfile& p) { p.handleMemoryPressureEvent(MemoryPressureLevel::warning); }},
      {"memory critical", [](HardwareProfile& p) { p.handleMemoryPressureEvent(MemoryPressureLevel::critical); }},
      {"memory back to normal", [](HardwareProfile& p) { p.handleMemoryPressureEvent(MemoryPressureLevel::nominal); }},
      {"thermal change", [](HardwareProfile& p) { p.handleThermalStateChange(ThermalState::serious); }},
      {"low power on", [](HardwareProfile& p) { p.handleLowPowerModeChange(true); }},
  };
  for (const Case& c : cases) {
    CoordinatorFixture f;
    f.coordinator.startObserving();
    // Observing twice must not double the requests; the single entries expected below would show
    // it.
    f.coordinator.startObserving();
    auto first = std::make_shared<RecordingCache>(1);
    auto second = std::make_shared<RecordingCache>(3);
    f.coordinator.registerCache(first);
    f.coordinator.registerCache(second);
    runQueuedTasks();
    // Registration budgets are delivered and cleared first, so what is recorded from here on comes
    // from the signal.
    first->budgets.clear();
    second->budgets.clear();

    c.signal(f.profile);
    runQueuedTasks();
    const std::int64_t total = f.profile.totalCacheBudgetBytes();
    // The total is read after the signal because the signal can change it. Weight 1 of 4 gets a
    // quarter, but no less than 8 MiB.
    EXPECT_EQ(first->budgets, std::vector<std::int64_t>{std::max<std::int64_t>(total / 4, 8388608)}) << c.name;
    EXPECT_EQ(second->budgets.size(), 1u) << c.name;
    EXPECT_EQ(first->trims, std::vector<double>{1.0}) << c.name;
    EXPECT_EQ(second->trims, std::vector<double>{1.0}) << c.name;
  }
}

TEST(CacheBudgetCoordinator, AnUnregisteredCacheHearsNothingMore) {
  CoordinatorFixture f;
  f.coordinator.startObserving();
  auto kept = std::make_shared<RecordingCache>(1);
  auto gone = std::make_shared<RecordingCache>(5);
  f.coordinator.registerCache(kept);
  f.coordinator.registerCache(gone);
  // A request queued before the cache left is dropped as well.
  f.coordinator.unregisterCache(gone.get());
  EXPECT_DOUBLE_EQ(f.coordinator.totalWeight(), 1);
  f.profile.handleLowPowerModeChange(true);
  runQueuedTasks();
  EXPECT_TRUE(gone->budgets.empty());
  EXPECT_TRUE(gone->trims.empty());
  // One budget comes from registering and one from the low power change, which also brings the
  // single trim.
  EXPECT_EQ(kept->budgets.size(), 2u);
  EXPECT_EQ(kept->trims.size(), 1u);
  // Unregistering what is not there changes nothing.
  f.coordinator.unregisterCache(gone.get());
  EXPECT_EQ(f.coordinator.registeredCount(), 1);
}

TEST(CacheBudgetCoordinator, WithoutCachesABudgetChangeDoesNothing) {
  CoordinatorFixture f;
  f.coordinator.startObserving();
  // With no cache registered the total weight is 0, so a change must get through without a share
  // to work out.
  f.profile.handleMemoryPressureEvent(MemoryPressureLevel::critical);
  runQueuedTasks();
  EXPECT_EQ(f.coordinator.registeredCount(), 0);
  EXPECT_DOUBLE_EQ(f.coordinator.totalWeight(), 0);
}

TEST(CacheBudgetCoordinator, ATornDownCacheLeavesTheProcessRegistry) {
  CacheBudgetCoordinator& shared = CacheBudgetCoordinator::shared();
  auto cache = std::make_shared<RecordingCache>(1);
  // The shared coordinator outlives this test, so the cache has to leave it. tearDown does that
  // before the queued budget runs, and that budget is dropped.
  shared.registerCache(cache);
  EXPECT_TRUE(shared.isRegistered(cache.get()));
  cache->tearDown();
  EXPECT_FALSE(shared.isRegistered(cache.get()));
  runQueuedTasks();
  EXPECT_TRUE(cache->budgets.empty());
}

}  // namespace
}  // namespace vorn
