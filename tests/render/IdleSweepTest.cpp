#include "FrameServerFakes.h"
#include "render/frame/IdleActivityMonitor.h"
#include "render/frame/IdleSweepCoordinator.h"
#include "support/HeldFinish.h"

#include <QCoreApplication>
#include <QPromise>

#include <gtest/gtest.h>

#include <deque>

namespace vorn {
namespace {

using Kind = SweepFrameOutcome::Kind;
using Frames = QList<std::int64_t>;

void settle() {
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

class RecordingReporter : public SweepProgressReporter {
 public:
  void sweepStarted() override { events.append(QStringLiteral("started")); }
  void sweepResumed(std::int64_t completed, std::int64_t planned) override {
    events.append(QStringLiteral("resumed %1/%2").arg(completed).arg(planned));
  }
  void sweepProgressed(double) override {}
  void sweepFinished() override { events.append(QStringLiteral("finished")); }
  void sweepDropped() override { events.append(QStringLiteral("dropped")); }
  void sweepPaused() override { events.append(QStringLiteral("paused")); }
  QStringList events;
};

// A sweep over a 20-frame plan whose frame renders the test completes one by one.
struct SweepFixture {
  RenderPlan plan = test::makeTestPlan(20);
  std::uint64_t generation = 1;
  std::int64_t playhead = 10;
  FrameServerDiskCache::Budget budget{1'000'000'000'000, 0, true};
  QSet<std::int64_t> cached;
  Frames requested;
  std::deque<std::shared_ptr<QPromise<SweepFrameOutcome>>> pending;
  std::shared_ptr<RecordingReporter> reporter = std::make_shared<RecordingReporter>();
  std::unique_ptr<IdleSweepCoordinator> coordinator;

  // When set, the plan, the budget and the cached tests are answered by a thread still finishing them.
  test::HeldFinish* held = nullptr;

  template <typename T>
  QFuture<T> answer(T value) {
    if (!held) return QtFuture::makeReadyFuture(std::move(value));
    QFuture<T> finished = held->finished(std::move(value));
    held->letGoLater();
    return finished;
  }

  SweepFixture() {
    IdleSweepCoordinator::Closures closures;
    closures.planProvider = [this] { return answer(plan); };
    closures.planGeneration = [this] { return generation; };
    closures.playheadFrame = [this] { return playhead; };
    closures.quality = [] { return PreviewQuality::half; };
    closures.budget = [this] { return answer(std::optional(budget)); };
    closures.isFrameCached = [this](std::int64_t frame, PreviewQuality) { return answer(cached.contains(frame)); };
    closures.renderSweepFrame = [this](std::int64_t frame, PreviewQuality) {
      requested.append(frame);
      auto promise = std::make_shared<QPromise<SweepFrameOutcome>>();
      promise->start();
      pending.push_back(promise);
      return promise->future();
    };
    coordinator = std::make_unique<IdleSweepCoordinator>(std::move(closures), reporter);
  }

  // Completes the oldest outstanding render and lets the coordinator go on.
  void complete(SweepFrameOutcome outcome = SweepFrameOutcome::rendered(1000)) {
    ASSERT_FALSE(pending.empty());
    auto promise = pending.front();
    pending.pop_front();
    promise->addResult(outcome);
    promise->finish();
    settle();
  }
};

TEST(IdleSweepTest, PlayheadOrderTakesTwoForwardForEachBackward) {
  const auto every = [](std::int64_t) { return true; };
  EXPECT_EQ(SweepPlayheadOrder::all(10, 20, every),
            Frames({10, 11, 9, 12, 13, 8, 14, 15, 7, 16, 17, 6, 18, 19, 5, 4, 3, 2, 1, 0}));
  EXPECT_EQ(SweepPlayheadOrder::all(25, 5, every), Frames({4, 3, 2, 1, 0}));  // playhead past the end
  EXPECT_EQ(SweepPlayheadOrder::all(0, 4, every), Frames({0, 1, 2, 3}));
  EXPECT_EQ(SweepPlayheadOrder::all(3, 10, [](std::int64_t f) { return f % 2 == 0; }), Frames({4, 6, 2, 8, 0}));
  EXPECT_TRUE(SweepPlayheadOrder::all(3, 0, every).isEmpty());
}

// Every answer the sweep plans with (the budget, the plan, whether each frame is kept) comes from a thread that has
// marked it finished and stands before going on, as one preempted under load: each is heard once, and the pass
// plans every frame once.
TEST(IdleSweepTest, AnswersFinishedJustAsTheSweepTakesThemAreHeardOnce) {
  test::HeldFinish held;
  for (int sweep = 0; sweep < 6; ++sweep) {
    SCOPED_TRACE(sweep);
    SweepFixture fx;
    fx.held = &held;
    fx.cached = {12};
    fx.coordinator->start();
    settle();
    held.letGo();
    settle();
    ASSERT_EQ(fx.coordinator->phase(), IdleSweepCoordinator::Phase::running);
    EXPECT_EQ(fx.coordinator->pass()->planned, 19);
    EXPECT_EQ(fx.requested, Frames({10}));
    EXPECT_EQ(fx.reporter->events, QStringList{QStringLiteral("started")});
  }
}

TEST(IdleSweepTest, FillsFramesAroundThePlayheadInOrderAndPausesWhenThePlayheadMoves) {
  SweepFixture fx;
  fx.cached = {12};
  fx.coordinator->start();
  settle();
  ASSERT_EQ(fx.coordinator->phase(), IdleSweepCoordinator::Phase::running);
  EXPECT_EQ(fx.coordinator->pass()->planned, 19);

  fx.complete();
  fx.complete();
  fx.complete();
  EXPECT_EQ(fx.requested, Frames({10, 11, 9, 13}));  // 12 was cached when planned

  // The user moves the playhead: the sweep pauses and the render still out is thrown away.
  fx.coordinator->pause();
  fx.playhead = 2;
  fx.complete();
  EXPECT_EQ(fx.requested.size(), 4);
  EXPECT_EQ(fx.coordinator->phase(), IdleSweepCoordinator::Phase::paused);
  EXPECT_EQ(fx.coordinator->pass()->completed, 3);

  // Idle again: the rest continues from the frames nearest the new playhead.
  fx.coordinator->start();
  settle();
  fx.complete();
  fx.complete();
  EXPECT_EQ(fx.requested.mid(4, 3), Frames({2, 3, 1}));
  EXPECT_EQ(fx.reporter->events, QStringList({"started", "paused", "resumed 3/19"}));
}

// A render cannot be called back: one still out when the user acts finishes on its own, and the sweep
// starts no other render until it has, whether the pass resumes or a new one is planned meanwhile. So
// the same frame is never drawn twice at once, and the resumed pass finds the frame the old render
// stored.
TEST(IdleSweepTest, ARenderLeftOutByAPauseEndsBeforeTheNextOneStarts) {
  SweepFixture fx;
  fx.coordinator->start();
  settle();
  fx.complete();
  EXPECT_EQ(fx.requested, Frames({10, 11}));

  // Activity without a playhead move (a card played), then idle again while 11 is still drawing.
  fx.coordinator->pause();
  fx.coordinator->start();
  settle();
  EXPECT_EQ(fx.coordinator->phase(), IdleSweepCoordinator::Phase::running);
  EXPECT_TRUE(fx.coordinator->isRenderInFlight());
  EXPECT_EQ(fx.requested, Frames({10, 11}));
  // The old render's result does not count; the resumed pass asks for 11 again, which the frame
  // server then finds cached.
  fx.complete();
  EXPECT_EQ(fx.requested, Frames({10, 11, 11}));
  EXPECT_EQ(fx.coordinator->pass()->completed, 1);
  fx.complete(SweepFrameOutcome::of(Kind::skippedCached));
  EXPECT_EQ(fx.requested, Frames({10, 11, 11, 12}));

  // The plan changes while 12 draws and a new pass is planned: it too waits for 12.
  fx.generation = 2;
  fx.coordinator->planDidChange();
  fx.coordinator->start();
  settle();
  EXPECT_EQ(fx.coordinator->phase(), IdleSweepCoordinator::Phase::running);
  EXPECT_EQ(fx.requested.size(), 4);
  fx.complete();
  EXPECT_EQ(fx.requested, Frames({10, 11, 11, 12, 10}));
  EXPECT_EQ(fx.coordinator->pass()->completed, 0);

  // Stopped while a render is out: its end starts nothing.
  fx.coordinator->stop();
  fx.complete();
  EXPECT_EQ(fx.requested.size(), 5);
  EXPECT_FALSE(fx.coordinator->isRenderInFlight());

  // A render given up without a result ends the loop like a cancelled one; the pass goes on at the
  // next idle moment instead of waiting for it forever.
  fx.coordinator->start();
  settle();
  ASSERT_EQ(fx.requested.size(), 6);
  fx.pending.clear();
  settle();
  EXPECT_FALSE(fx.coordinator->isRenderInFlight());
  fx.coordinator->pause();
  fx.coordinator->start();
  settle();
  EXPECT_EQ(fx.requested, Frames({10, 11, 11, 12, 10, 10, 10}));
  EXPECT_EQ(fx.reporter->events, QStringList({"started", "paused", "resumed 1/20", "dropped", "started", "started",
                                              "paused", "resumed 0/20"}));
}

TEST(IdleSweepTest, RunsToTheEndSkippingFramesCachedMeanwhile) {
  SweepFixture fx;
  fx.plan = test::makeTestPlan(3);
  fx.playhead = 0;
  fx.coordinator->start();
  settle();
  fx.complete(SweepFrameOutcome::rendered(2'000'000));
  fx.complete(SweepFrameOutcome::of(Kind::skippedCached));
  fx.complete(SweepFrameOutcome::rendered(0));
  EXPECT_EQ(fx.requested, Frames({0, 1, 2}));
  EXPECT_EQ(fx.coordinator->phase(), IdleSweepCoordinator::Phase::idle);
  EXPECT_EQ(fx.coordinator->meanFrameBytes(), 2'000'000);  // a 0-byte frame does not count
  EXPECT_EQ(fx.reporter->events, QStringList({"started", "finished"}));
}

TEST(IdleSweepTest, PassIsSizedByTheDiskHeadroom) {
  const struct {
    std::int64_t cap;
    std::int64_t used;
    qsizetype frames;
  } cases[] = {{100'000'000, 70'000'000, 2},  // headroom 10 MB at the starting 4 MB mean
               {100'000'000, 77'000'000, 0},  // headroom 3 MB: no pass
               {100'000'000, 90'000'000, 0}};
  for (const auto& c : cases) {
    SweepFixture fx;
    fx.budget = {c.cap, c.used, true};
    fx.coordinator->start();
    settle();
    const qsizetype planned = fx.coordinator->pass() ? fx.coordinator->pass()->planned : 0;
    EXPECT_EQ(planned, c.frames) << c.used;
  }
  SweepFixture disabled;
  disabled.budget = {0, 0, false};
  disabled.coordinator->start();
  settle();
  EXPECT_EQ(disabled.coordinator->phase(), IdleSweepCoordinator::Phase::idle);
  EXPECT_TRUE(disabled.requested.isEmpty());
}

TEST(IdleSweepTest, APlanChangeDropsThePassAndAnEqualPlanKeepsIt) {
  SweepFixture fx;
  fx.coordinator->start();
  settle();
  fx.complete();
  fx.coordinator->planDidChange();
  EXPECT_EQ(fx.coordinator->phase(), IdleSweepCoordinator::Phase::running);
  fx.generation = 2;
  fx.coordinator->planDidChange();
  EXPECT_EQ(fx.coordinator->phase(), IdleSweepCoordinator::Phase::idle);
  fx.complete();  // the stale render's result is ignored
  EXPECT_EQ(fx.requested.size(), 2);
  EXPECT_EQ(fx.reporter->events, QStringList({"started", "dropped"}));
}

TEST(IdleSweepTest, MonitorCallsIdleTwoSecondsAfterTheLastActivityUnlessBusy) {
  bool busy = false;
  int idles = 0;
  std::map<std::uint64_t, std::function<void()>> timers;
  std::uint64_t nextID = 1;
  IdleActivityMonitor::Timer timer;
  timer.start = [&](std::chrono::milliseconds delay, std::function<void()> callback) {
    EXPECT_EQ(delay, std::chrono::milliseconds(2000));
    timers[nextID] = std::move(callback);
    return nextID++;
  };
  timer.cancel = [&](std::uint64_t id) { timers.erase(id); };
  IdleActivityMonitor monitor([&] { return busy; }, [&] { ++idles; }, timer);

  busy = true;
  monitor.noteActivity();
  EXPECT_TRUE(timers.empty());
  busy = false;
  monitor.noteActivity();
  monitor.noteActivity();  // pushes the idle moment back: only the newest timer remains
  ASSERT_EQ(timers.size(), 1u);
  auto fire = timers.begin()->second;
  timers.clear();
  fire();
  EXPECT_EQ(idles, 1);

  // Activity noted while a preview render runs starts the wait once the render ends; so does a timer
  // that found the editor busy. Without noted activity the end of busy work arms nothing.
  monitor.noteBusyEnded();
  EXPECT_TRUE(timers.empty());
  busy = true;
  monitor.noteActivity();
  monitor.noteBusyEnded();  // still busy
  EXPECT_TRUE(timers.empty());
  busy = false;
  monitor.noteBusyEnded();
  ASSERT_EQ(timers.size(), 1u);
  fire = timers.begin()->second;
  timers.clear();
  busy = true;
  fire();
  EXPECT_EQ(idles, 1);
  busy = false;
  monitor.noteBusyEnded();
  ASSERT_EQ(timers.size(), 1u);
  fire = timers.begin()->second;
  timers.clear();
  fire();
  EXPECT_EQ(idles, 2);
  monitor.noteBusyEnded();
  EXPECT_TRUE(timers.empty());

  // Once cancelled (the editor closed), nothing noted earlier arms it again.
  busy = true;
  monitor.noteActivity();
  monitor.cancel();
  busy = false;
  monitor.noteBusyEnded();
  EXPECT_TRUE(timers.empty());
}

}  // namespace
}  // namespace vorn
