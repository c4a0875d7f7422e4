#include "render/frame/SweepProgressReporter.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using namespace std::chrono_literals;

// The reporter over a registry on a hand-moved clock; `item()` is the one sweep item, if any.
struct SweepReporterFixture {
  WorkActivityRegistry::Instant now{std::chrono::seconds(50)};
  WorkActivityRegistry registry{[this] { return now; }};
  WorkActivitySweepReporter reporter{&registry, QStringLiteral("Caching preview…")};

  std::optional<WorkActivityRegistry::Item> item() const {
    const auto items = registry.items();
    EXPECT_LE(items.size(), 1);
    if (items.isEmpty()) return std::nullopt;
    return items.first();
  }
};

TEST(WorkActivitySweepReporter, ShownProgressNeverGoesBackWithinARun) {
  SweepReporterFixture fx;
  fx.reporter.sweepStarted();
  ASSERT_TRUE(fx.item());
  EXPECT_EQ(fx.item()->fraction, 0.0);
  EXPECT_EQ(fx.item()->label, QStringLiteral("Caching preview…"));
  fx.reporter.sweepProgressed(0.3);
  EXPECT_EQ(fx.item()->fraction, 0.3);
  fx.reporter.sweepProgressed(0.2);
  EXPECT_EQ(fx.item()->fraction, 0.3);
}

TEST(WorkActivitySweepReporter, APausedRunResumesAsANewItemFromItsEarlierProgress) {
  SweepReporterFixture fx;
  fx.reporter.sweepStarted();
  fx.reporter.sweepProgressed(0.4);
  const auto before = *fx.item();
  fx.reporter.sweepPaused();
  EXPECT_FALSE(fx.item());  // at once, not on a later turn

  fx.now += 2s;
  fx.reporter.sweepResumed(3, 10);
  ASSERT_TRUE(fx.item());
  EXPECT_EQ(fx.item()->fraction, 0.4);
  EXPECT_NE(fx.item()->id, before.id);
  EXPECT_EQ(fx.item()->startedAt, fx.now);
  EXPECT_TRUE(fx.registry.visibleItems(fx.now + 119ms).isEmpty());

  // A total of 0 counts as no progress but never lowers what was shown.
  fx.reporter.sweepPaused();
  fx.reporter.sweepResumed(0, 0);
  EXPECT_EQ(fx.item()->fraction, 0.4);
}

TEST(WorkActivitySweepReporter, FinishingOrDroppingLeavesNothingAndStartsTheNextRunAtZero) {
  for (const bool finish : {true, false}) {
    SweepReporterFixture fx;
    QSignalSpy changes(&fx.registry, &WorkActivityRegistry::itemsChanged);
    fx.reporter.sweepStarted();
    fx.reporter.sweepProgressed(0.6);
    if (finish) {
      fx.reporter.sweepFinished();
    } else {
      fx.reporter.sweepDropped();
    }
    EXPECT_FALSE(fx.item()) << finish;
    // Begin, progress, (the final 1.0,) end.
    EXPECT_EQ(changes.size(), finish ? 4 : 3);
    fx.reporter.sweepResumed(1, 10);
    EXPECT_EQ(fx.item()->fraction, 0.1) << finish;
  }
}

}  // namespace
}  // namespace vorn
