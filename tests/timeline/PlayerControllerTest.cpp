#include "platform/MainThread.h"
#include "platform/audio/NullAudioOutput.h"
#include "timeline/monitor/PlayerController.h"
#include "timeline/monitor/PlayerDecodeThread.h"
#include "timeline/monitor/PreviewPlayerLayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace vorn {
namespace {

constexpr double kFrameRate = 30;
constexpr double kDuration = 2.0;

class FakeClock : public PlayerClock {
 public:
  double now() const override { return m_now.load(); }
  void advance(double seconds) { m_now = m_now.load() + seconds; }

 private:
  std::atomic<double> m_now{100.0};
};

// Holds the renders of a still until opened, to keep a seek in flight.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool closed = false;
  std::vector<double> stills;

  void pass(double seconds) {
    std::unique_lock lock(mutex);
    stills.push_back(seconds);
    changed.wait(lock, [this] { return !closed; });
  }
  void open() {
    {
      std::lock_guard lock(mutex);
      closed = false;
    }
    changed.notify_all();
  }
};

// Frame n is a picture whose red and green hold n, and whose blue holds the live timeline's track count.
class CountingFrameSource : public PlayerFrameSource {
 public:
  explicit CountingFrameSource(std::shared_ptr<Gate> gate) : m_gate(std::move(gate)) {}
  std::optional<QImage> frame(double seconds) override {
    if (m_gate) m_gate->pass(seconds);
    const int index = static_cast<int>(std::floor(seconds * kFrameRate + 1e-6));
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(index % 256, index / 256, m_liveTracks));
    return image;
  }
  void setLiveTimeline(const Timeline& timeline) override { m_liveTracks = static_cast<int>(timeline.tracks.size()); }

 private:
  std::shared_ptr<Gate> m_gate;
  int m_liveTracks = 0;
};

class CountingItem : public PlayerItem {
 public:
  CountingItem(std::shared_ptr<Gate> gate, bool fastForward) : m_gate(std::move(gate)), m_fastForward(fastForward) {}
  double duration() const override { return kDuration; }
  double frameRate() const override { return kFrameRate; }
  bool canPlayFastForward() const override { return m_fastForward; }
  std::unique_ptr<PlayerFrameSource> makeFrameSource() const override {
    return std::make_unique<CountingFrameSource>(m_gate);
  }

 private:
  std::shared_ptr<Gate> m_gate;
  bool m_fastForward;
};

int frameIndex(const QImage& image) {
  const QColor colour = image.pixelColor(0, 0);
  return colour.red() + colour.green() * 256;
}

template <typename Predicate>
bool waitUntil(Predicate predicate, int timeoutMs = 3000) {
  QElapsedTimer timer;
  timer.start();
  while (!predicate()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  return true;
}

class PlayerControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { makePlayer(); }

  void makePlayer(bool fastForward = true) {
    PlayerController::Options options;
    options.clock = clock;
    options.itemBuilder = [this, fastForward](const Timeline&, const AssetURLResolver&, const std::atomic<bool>&) {
      ++builds;
      return std::variant<std::shared_ptr<const PlayerItem>, QString>(
          std::make_shared<CountingItem>(gate, fastForward));
    };
    options.audioOutput = [this](const std::optional<QString>&) { return std::make_unique<NullAudioOutput>(clock); };
    player = std::make_unique<PlayerController>(options);
    player->onTimeUpdate = [this](double seconds) { updates.push_back(seconds); };
    player->onPlaybackEnd = [this] { ++ends; };
  }

  void build() {
    bool done = false;
    player->rebuild(Timeline{}, nullptr, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done && !player->isSeekInFlight(); }));
  }

  void settle() {
    ASSERT_TRUE(waitUntil([&] { return !player->isSeekInFlight(); }));
  }

  // Moves the clock on and waits for a time update at least that far on at the playback rate.
  void advance(double seconds) {
    // The clock runs once playback has its first pictures; until then no time is reported.
    const std::size_t running = updates.size();
    ASSERT_TRUE(waitUntil([&] { return updates.size() > running; }));
    const double target = std::min(player->currentTime() + seconds * player->playbackRate(), kDuration);
    const std::size_t before = updates.size();
    clock->advance(seconds);
    ASSERT_TRUE(waitUntil([&] { return updates.size() > before && updates.back() >= target - 1e-9; }));
  }

  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<Gate> gate = std::make_shared<Gate>();
  std::unique_ptr<PlayerController> player;
  std::vector<double> updates;
  int ends = 0;
  std::atomic<int> builds = 0;
};

TEST_F(PlayerControllerTest, PlaysToTheEndOnTheAudioClockAndReportsTheEnd) {
  build();
  ASSERT_TRUE(player->isReady());
  ASSERT_TRUE(player->play(1));
  EXPECT_TRUE(player->isPlaying());

  std::vector<int> shown;
  QObject::connect(player.get(), &PlayerController::frameReady,
                   [&](const QImage& image) { shown.push_back(frameIndex(image)); });
  // Time stands still while the clock does: the null device's clock is the master.
  const std::size_t before = updates.size();
  ASSERT_TRUE(waitUntil([&] { return updates.size() > before + 2; }));
  EXPECT_DOUBLE_EQ(updates.back(), 0.0);

  while (ends == 0 && clock->now() < 110) advance(1.0 / 30);
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(player->isPlaying());
  EXPECT_DOUBLE_EQ(updates.back(), kDuration);
  EXPECT_DOUBLE_EQ(player->currentTime(), kDuration);
  EXPECT_TRUE(std::is_sorted(updates.begin(), updates.end()));
  ASSERT_FALSE(shown.empty());
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
  EXPECT_GE(shown.back(), 55);

  // Nothing more happens once ended.
  clock->advance(1);
  const std::size_t after = updates.size();
  waitUntil([] { return false; }, 50);
  EXPECT_EQ(updates.size(), after);
  EXPECT_EQ(ends, 1);
}

TEST_F(PlayerControllerTest, FallingFarBehindTheClockSkipsAheadInsteadOfTrailing) {
  build();
  std::vector<int> shown;
  QObject::connect(player.get(), &PlayerController::frameReady,
                   [&](const QImage& image) { shown.push_back(frameIndex(image)); });
  ASSERT_TRUE(player->play(1));
  advance(0.1);
  // The decoder fills its queue on its own thread: let it reach the last frame it may queue before the clock jumps,
  // however busy the machine is.
  const int lastQueued = 3 + PlayerDecodeThread::kQueuedFrames;
  ASSERT_TRUE(waitUntil([&] {
    std::lock_guard lock(gate->mutex);
    return !gate->stills.empty() && std::floor(gate->stills.back() * kFrameRate + 1e-6) >= lastQueued;
  }));
  waitUntil([] { return false; }, 20);
  // Half a second passes at once: the queued frames are overdue and the decoder is far behind.
  // The newest picture queued shows at once; the frames between it and the clock are never made,
  // so the next frame due is on time.
  advance(0.5);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), lastQueued);
  advance(1.0 / 30);
  EXPECT_EQ(shown.back(), 19);
  EXPECT_GE(player->droppedFrames(), 14);
}

TEST_F(PlayerControllerTest, ExactSeekShowsTheFrameAskedFor) {
  build();
  struct Case {
    double seconds;
    int frame;
    double time;
  };
  const std::vector<Case> cases = {{0.5, 15, 0.5},       {1.2345, 37, 1.2345}, {0.0, 0, 0.0},
                                   {1.9999, 59, 1.9999}, {7.0, 59, kDuration}, {-3.0, 0, 0.0}};
  for (const Case& c : cases) {
    player->seek(c.seconds, PreviewSeekPrecision::exact);
    EXPECT_TRUE(player->isSeekInFlight());
    settle();
    EXPECT_EQ(frameIndex(player->currentFrame()), c.frame) << c.seconds;
    EXPECT_DOUBLE_EQ(player->currentTime(), c.time) << c.seconds;
  }

  // While playing, an exact seek holds the rate until its frame is in, then plays on from there.
  ASSERT_TRUE(player->play(1));
  advance(0.2);
  player->seek(1.0, PreviewSeekPrecision::exact);
  EXPECT_FALSE(player->isPlaying());
  EXPECT_EQ(player->rateToRestoreAfterSeek(), 1.0f);
  settle();
  EXPECT_EQ(frameIndex(player->currentFrame()), 30);
  EXPECT_TRUE(player->isPlaying());
  EXPECT_FALSE(player->rateToRestoreAfterSeek());
  advance(0.5);
  EXPECT_NEAR(player->currentTime(), 1.5, 1e-9);
}

TEST_F(PlayerControllerTest, CoarseSeekLandsWithinAQuarterSecond) {
  build();
  for (bool playing : {false, true}) {
    if (playing) {
      ASSERT_TRUE(player->play(1));
    }
    for (double target : {1.7, 0.3, 1.05}) {
      player->seek(target, PreviewSeekPrecision::coarse);
      settle();
      EXPECT_EQ(player->isPlaying(), playing);
      EXPECT_NEAR(player->currentTime(), target, PlayerController::kCoarseSeekTolerance);
      clock->advance(0.01);
      ASSERT_TRUE(waitUntil([&] { return !player->currentFrame().isNull(); }));
      const std::size_t shownBefore = static_cast<std::size_t>(player->presentedFrames());
      if (playing) {
        ASSERT_TRUE(waitUntil([&] { return player->presentedFrames() > static_cast<std::int64_t>(shownBefore); }));
      }
      EXPECT_NEAR(frameIndex(player->currentFrame()) / kFrameRate, target, PlayerController::kCoarseSeekTolerance)
          << target << (playing ? " playing" : " paused");
    }
  }
}

TEST_F(PlayerControllerTest, SeeksDuringASeekCollapseIntoTheLastOne) {
  build();
  gate->closed = true;
  player->seek(0.5, PreviewSeekPrecision::exact);
  player->seek(1.0, PreviewSeekPrecision::exact);
  player->seek(1.5, PreviewSeekPrecision::coarse);
  EXPECT_TRUE(player->isSeekInFlight());
  EXPECT_EQ(player->pendingSeekTime(), 1.5);
  gate->open();
  settle();
  EXPECT_FALSE(player->pendingSeekTime());
  EXPECT_EQ(frameIndex(player->currentFrame()), 45);
  std::lock_guard lock(gate->mutex);
  // The build's own still at 0, then 0.5 and 1.5; 1.0 was never rendered.
  EXPECT_EQ(gate->stills, (std::vector<double>{0.0, 0.5, 1.5}));
}

// While every view of the player has something drawn over its picture (the editor's paused still), a paused seek
// moves the time and draws nothing; the picture at the newest time is drawn once a view is uncovered, and a view
// that is not covered keeps every seek drawn.
TEST_F(PlayerControllerTest, SeeksUnderACoveredPictureMoveTheTimeAndTheUncoveredViewShowsTheLast) {
  build();
  auto covered = std::make_unique<PreviewPlayerLayer>(player.get());
  covered->setCovered(true);
  player->seek(0.5, PreviewSeekPrecision::exact);
  player->seek(1.0, PreviewSeekPrecision::coarse);
  EXPECT_FALSE(player->isSeekInFlight());
  EXPECT_DOUBLE_EQ(player->currentTime(), 1.0);
  EXPECT_EQ(frameIndex(player->currentFrame()), 0);
  covered->setCovered(false);
  settle();
  EXPECT_EQ(frameIndex(covered->image()), 30);

  // A second view that nothing covers: seeks are drawn.
  covered->setCovered(true);
  {
    PreviewPlayerLayer open(player.get());
    player->seek(1.5, PreviewSeekPrecision::exact);
    EXPECT_TRUE(player->isSeekInFlight());
    settle();
    EXPECT_EQ(frameIndex(open.image()), 45);
  }

  // A seek that waits behind one under way when the view is covered only moves the time too.
  gate->closed = true;
  covered->setCovered(false);
  player->seek(0.2, PreviewSeekPrecision::exact);
  covered->setCovered(true);
  player->seek(0.8, PreviewSeekPrecision::exact);
  gate->open();
  settle();
  EXPECT_DOUBLE_EQ(player->currentTime(), 0.8);
  EXPECT_EQ(frameIndex(player->currentFrame()), 6);
  {
    std::lock_guard lock(gate->mutex);
    // The build's still at 0, then 1.0 once uncovered, 1.5 and 0.2: never 0.5 or 0.8.
    EXPECT_EQ(gate->stills, (std::vector<double>{0.0, 1.0, 1.5, 0.2}));
  }

  // Playing from a covered seek plays from its time; the view that covered the picture going draws what it owed.
  ASSERT_TRUE(player->play(1));
  advance(0.1);
  EXPECT_NEAR(player->currentTime(), 0.9, 1e-9);
  player->pause();
  player->seek(1.9, PreviewSeekPrecision::exact);
  EXPECT_FALSE(player->isSeekInFlight());
  covered.reset();
  settle();
  EXPECT_EQ(frameIndex(player->currentFrame()), 57);
}

TEST_F(PlayerControllerTest, APreparedItemReplacesTheBuildAndReportsTheEndOfItsSeeks) {
  build();
  std::vector<double> finished;
  QObject::connect(player.get(), &PlayerController::seekFinished, [&](double seconds) { finished.push_back(seconds); });
  player->seek(1.5, PreviewSeekPrecision::exact);
  settle();
  ASSERT_TRUE(player->play(1));
  // A build still waiting when the item arrives never replaces it.
  player->rebuild(Timeline{}, nullptr, nullptr);
  player->setItem(std::make_shared<CountingItem>(nullptr, true));
  EXPECT_TRUE(player->isReady());
  EXPECT_FALSE(player->isPlaying());
  settle();
  waitUntil([] { return false; }, 30);
  EXPECT_EQ(builds.load(), 1);
  EXPECT_TRUE(player->isReady());
  // The item shows the picture where the player stood.
  EXPECT_EQ(frameIndex(player->currentFrame()), 45);
  // Seeks that ran into a later one report only the last (the still arrives on a later turn of
  // the event loop, so the second seek always finds the first in flight).
  player->seek(0.5, PreviewSeekPrecision::exact);
  player->seek(1.0, PreviewSeekPrecision::exact);
  settle();
  EXPECT_EQ(finished, (std::vector<double>{1.5, 1.5, 1.0}));

  player->setItem(nullptr);
  EXPECT_FALSE(player->isReady());
  EXPECT_FALSE(player->play(1));
}

TEST_F(PlayerControllerTest, RebuildDuringPlaybackKeepsTimeAndPlaysOn) {
  build();
  ASSERT_TRUE(player->play(1));
  for (int i = 0; i < 5; ++i) advance(0.1);
  EXPECT_NEAR(player->currentTime(), 0.5, 1e-9);

  bool done = false;
  player->rebuild(Timeline{}, nullptr, [&] { done = true; });
  EXPECT_FALSE(player->isReady());
  EXPECT_FALSE(player->isPlaying());
  ASSERT_TRUE(waitUntil([&] { return done && player->isPlaying(); }));
  EXPECT_EQ(builds.load(), 2);
  EXPECT_TRUE(player->isReady());
  EXPECT_NEAR(player->currentTime(), 0.5, 1e-9);
  EXPECT_EQ(frameIndex(player->currentFrame()), 15);
  advance(0.25);
  EXPECT_NEAR(player->currentTime(), 0.75, 1e-9);

  // A burst of rebuilds builds once, and a seek asked for meanwhile is where playback goes on.
  int completed = 0;
  player->rebuild(Timeline{}, nullptr, [&] { ++completed; });
  player->rebuild(Timeline{}, nullptr, [&] { ++completed; });
  player->seek(1.0, PreviewSeekPrecision::exact);
  ASSERT_TRUE(waitUntil([&] { return completed == 2 && player->isPlaying(); }));
  EXPECT_EQ(builds.load(), 3);
  EXPECT_NEAR(player->currentTime(), 1.0, 1e-9);
  EXPECT_EQ(frameIndex(player->currentFrame()), 30);
}

TEST_F(PlayerControllerTest, PlayAndSpeedRefuseWhatCannotPlay) {
  EXPECT_FALSE(player->play(1)) << "no item yet";
  makePlayer(/*fastForward=*/false);
  build();
  for (float rate : {0.0f, -1.0f, std::nanf(""), INFINITY, 3.0f}) {
    EXPECT_FALSE(player->play(rate)) << rate;
    player->setSpeed(rate);
  }
  EXPECT_EQ(player->playbackRate(), 1.0f);
  EXPECT_FALSE(player->isPlaying());

  EXPECT_TRUE(player->play(2));
  EXPECT_EQ(player->playbackRate(), 2.0f);
  advance(0.25);
  EXPECT_NEAR(player->currentTime(), 0.5, 1e-9);
  player->setSpeed(0.5f);
  advance(0.5);
  EXPECT_NEAR(player->currentTime(), 0.75, 1e-9);
  player->pause();
  clock->advance(1);
  EXPECT_NEAR(player->currentTime(), 0.75, 1e-9);
}

TEST_F(PlayerControllerTest, StillsAndTearDown) {
  std::optional<std::optional<QImage>> captured;
  player->captureFrame(1.0, [&](std::optional<QImage> image) { captured = std::move(image); });
  ASSERT_TRUE(captured.has_value());
  EXPECT_FALSE(captured->has_value()) << "no item, no still";

  build();
  player->seek(1.0, PreviewSeekPrecision::exact);
  settle();
  captured.reset();
  player->captureFrame(-2, [&](std::optional<QImage> image) { captured = std::move(image); });
  ASSERT_TRUE(waitUntil([&] { return captured.has_value(); }));
  ASSERT_TRUE(captured->has_value());
  EXPECT_EQ(frameIndex(**captured), 0);

  // A live frame renders the given timeline at the current time.
  Timeline live;
  live.tracks.resize(3);
  captured.reset();
  player->renderLiveFrame(live, [&](std::optional<QImage> image) { captured = std::move(image); });
  ASSERT_TRUE(waitUntil([&] { return captured.has_value(); }));
  ASSERT_TRUE(captured->has_value());
  EXPECT_EQ(frameIndex(**captured), 30);
  EXPECT_EQ((*captured)->pixelColor(0, 0).blue(), 3);

  PreviewPlayerLayer view(player.get());
  EXPECT_EQ(frameIndex(view.image()), 30);

  ASSERT_TRUE(player->play(1));
  player->tearDown();
  EXPECT_FALSE(player->isReady());
  EXPECT_FALSE(player->isPlaying());
  EXPECT_FALSE(player->play(1));
  captured.reset();
  player->captureFrame(0.5, [&](std::optional<QImage> image) { captured = std::move(image); });
  ASSERT_TRUE(captured.has_value());
  EXPECT_FALSE(captured->has_value());
}

// The composition of a large timeline takes a long time to build: the build runs off the main thread,
// which goes on answering while it runs; a newer rebuild cancels a build under way, and a player that goes
// ends its build instead of waiting for it.
TEST(PlayerControllerBuildThread, BuildsOffTheMainThreadAndCancelsBuildsNoLongerWanted) {
  struct Builds {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::thread::id> threads;
    int cancelledSeen = 0;
    bool released = false;
  };
  auto builds = std::make_shared<Builds>();
  auto clock = std::make_shared<FakeClock>();
  PlayerController::Options options;
  options.clock = clock;
  options.audioOutput = [clock](const std::optional<QString>&) { return std::make_unique<NullAudioOutput>(clock); };
  options.itemBuilder = [builds](const Timeline&, const AssetURLResolver& assetURL, const std::atomic<bool>& cancelled) {
    std::unique_lock lock(builds->mutex);
    builds->threads.push_back(std::this_thread::get_id());
    builds->changed.notify_all();
    // The resolver the build gets answers from what the editor's said before the build left the main thread.
    EXPECT_EQ(assetURL(QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-000000000001"))),
              QUrl::fromLocalFile(QStringLiteral("/media/one.mov")));
    // The player only sets the flag, so the wait looks at it now and then.
    while (!builds->released && !cancelled.load()) builds->changed.wait_for(lock, std::chrono::milliseconds(2));
    if (cancelled.load()) {
      ++builds->cancelledSeen;
      return std::variant<std::shared_ptr<const PlayerItem>, QString>(QStringLiteral("cancelled"));
    }
    return std::variant<std::shared_ptr<const PlayerItem>, QString>(std::make_shared<CountingItem>(nullptr, true));
  };
  auto player = std::make_unique<PlayerController>(options);
  Timeline timeline;
  timeline.tracks.resize(1);
  timeline.tracks[0].clips.resize(1);
  timeline.tracks[0].clips[0].assetID = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-000000000001"));
  const AssetURLResolver resolver = [](const QUuid&) {
    EXPECT_TRUE(isMainThread());
    return std::optional<QUrl>(QUrl::fromLocalFile(QStringLiteral("/media/one.mov")));
  };
  const auto buildsStarted = [&](std::size_t count) {
    return waitUntil([&] {
      std::lock_guard lock(builds->mutex);
      return builds->threads.size() >= count;
    });
  };

  int firstDone = 0;
  player->rebuild(timeline, resolver, [&] { ++firstDone; });
  ASSERT_TRUE(buildsStarted(1));
  // The main thread goes on while the build runs: a timer fires, the player is not ready yet.
  bool timerFired = false;
  QTimer::singleShot(0, [&] { timerFired = true; });
  ASSERT_TRUE(waitUntil([&] { return timerFired; }));
  EXPECT_FALSE(player->isReady());
  {
    std::lock_guard lock(builds->mutex);
    EXPECT_NE(builds->threads.front(), std::this_thread::get_id());
  }

  // A newer rebuild cancels the one under way, whose completion still comes.
  bool secondDone = false;
  player->rebuild(timeline, resolver, [&] { secondDone = true; });
  ASSERT_TRUE(buildsStarted(2));
  ASSERT_TRUE(waitUntil([&] { return firstDone == 1; }));
  {
    std::lock_guard lock(builds->mutex);
    EXPECT_EQ(builds->cancelledSeen, 1);
    builds->released = true;
  }
  builds->changed.notify_all();
  ASSERT_TRUE(waitUntil([&] { return secondDone && player->isReady(); }));
  EXPECT_DOUBLE_EQ(player->duration(), kDuration);

  // A player that goes during a build cancels it and does not wait for it to finish by itself.
  {
    std::lock_guard lock(builds->mutex);
    builds->released = false;
  }
  player->rebuild(timeline, resolver, nullptr);
  ASSERT_TRUE(buildsStarted(3));
  player.reset();
  std::lock_guard lock(builds->mutex);
  EXPECT_EQ(builds->cancelledSeen, 2);
}

// Builds whose item says which timeline and which file they were made from, and which can be held until released
// or cancelled, as a long build is.
struct MarkedBuilds {
  std::mutex mutex;
  std::condition_variable changed;
  bool hold = false;
  int started = 0;
  int cancelledSeen = 0;
  // Builds run to their end, by the start time of the timeline's first clip.
  std::map<double, int> finishedFor;
};

// An item whose duration is the start of its timeline's first clip plus 1, and 100 more when the build did not find
// the first clip's file where the tests put it.
class MarkedItem : public CountingItem {
 public:
  explicit MarkedItem(double duration) : CountingItem(nullptr, true), m_duration(duration) {}
  double duration() const override { return m_duration; }

 private:
  double m_duration;
};

const QUuid kMarkedAsset = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-0000000000aa"));
const QUrl kMarkedFile = QUrl::fromLocalFile(QStringLiteral("/media/harbour.mov"));

Timeline markedTimeline(double firstStart) {
  Timeline timeline;
  timeline.tracks.resize(1);
  timeline.tracks[0].clips.resize(2);
  timeline.tracks[0].clips[0].startTime = firstStart;
  timeline.tracks[0].clips[0].assetID = kMarkedAsset;
  timeline.tracks[0].clips[1].startTime = firstStart + 10;
  return timeline;
}

AssetURLResolver resolvingTo(QUrl file) {
  return [file](const QUuid& id) { return id == kMarkedAsset ? std::optional<QUrl>(file) : std::nullopt; };
}

std::unique_ptr<PlayerController> markedPlayer(const std::shared_ptr<MarkedBuilds>& builds,
                                               const std::shared_ptr<FakeClock>& clock) {
  PlayerController::Options options;
  options.clock = clock;
  options.audioOutput = [clock](const std::optional<QString>&) { return std::make_unique<NullAudioOutput>(clock); };
  options.itemBuilder = [builds](const Timeline& timeline, const AssetURLResolver& assetURL,
                                 const std::atomic<bool>& cancelled) {
    std::unique_lock lock(builds->mutex);
    ++builds->started;
    builds->changed.notify_all();
    while (builds->hold && !cancelled.load()) builds->changed.wait_for(lock, std::chrono::milliseconds(2));
    if (cancelled.load()) {
      ++builds->cancelledSeen;
      return std::variant<std::shared_ptr<const PlayerItem>, QString>(QStringLiteral("cancelled"));
    }
    const Clip& first = timeline.tracks[0].clips[0];
    ++builds->finishedFor[first.startTime];
    const double moved = assetURL(first.assetID) == kMarkedFile ? 0 : 100;
    return std::variant<std::shared_ptr<const PlayerItem>, QString>(
        std::make_shared<MarkedItem>(first.startTime + 1 + moved));
  };
  return std::make_unique<PlayerController>(options);
}

// An opened project's composition is built while the editor waits before its rebuild: the rebuild that follows
// takes that build when it asks for the very timeline and files, and builds its own for anything else; the player
// shows nothing of a prepared build before a rebuild takes it.
TEST(PlayerControllerPreparedBuild, ARebuildTakesThePreparedBuildOnlyForTheSameTimelineAndFiles) {
  struct Case {
    const char* name;
    Timeline rebuilt;
    QUrl file;
    // What the player then plays (the duration of MarkedItem), how many builds of the prepared timeline (start 5)
    // ran to their end, and how many builds ran in all.
    double duration;
    int preparedTimelineBuilds;
    int builds;
  };
  const Case cases[] = {
      {"the same timeline and file", markedTimeline(5), kMarkedFile, 6, 1, 1},
      {"a clip moved since", markedTimeline(7), kMarkedFile, 8, 1, 2},
      {"the same timeline, its file moved", markedTimeline(5), QUrl::fromLocalFile("/media/moved.mov"), 106, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto builds = std::make_shared<MarkedBuilds>();
    auto clock = std::make_shared<FakeClock>();
    auto player = markedPlayer(builds, clock);
    player->prepareRebuild(markedTimeline(5), resolvingTo(kMarkedFile), EditorPlayer::PreparedPicture::shown);
    ASSERT_TRUE(waitUntil([&] {
      std::lock_guard lock(builds->mutex);
      return builds->finishedFor[5] == 1;
    }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(player->isReady()) << "a prepared build shows nothing by itself";
    EXPECT_FALSE(player->hasCompletedFirstBuild());

    bool done = false;
    player->rebuild(c.rebuilt, resolvingTo(c.file), [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done && player->isReady(); }));
    EXPECT_DOUBLE_EQ(player->duration(), c.duration);
    std::lock_guard lock(builds->mutex);
    EXPECT_EQ(builds->finishedFor[5], c.preparedTimelineBuilds);
    EXPECT_EQ(builds->started, c.builds);
  }
}

// A prepared build no rebuild has taken is cancelled by what makes it unwanted, and the player that goes does not
// wait for it; one a rebuild has taken is cancelled by a newer rebuild, whose own build is what plays.
TEST(PlayerControllerPreparedBuild, APreparedBuildNoLongerWantedIsCancelled) {
  struct Case {
    const char* name;
    std::function<void(std::unique_ptr<PlayerController>&)> end;
    // The duration playing afterwards; 0 for none.
    double playing;
  };
  const Case cases[] = {
      {"the player goes", [](std::unique_ptr<PlayerController>& player) { player.reset(); }, 0},
      {"it tears down", [](std::unique_ptr<PlayerController>& player) { player->tearDown(); }, 0},
      {"an item made elsewhere plays",
       [](std::unique_ptr<PlayerController>& player) { player->setItem(std::make_shared<MarkedItem>(40)); }, 40},
      {"a newer preparation",
       [](std::unique_ptr<PlayerController>& player) {
         player->prepareRebuild(markedTimeline(9), resolvingTo(kMarkedFile), EditorPlayer::PreparedPicture::shown);
       },
       0},
      {"a newer rebuild after the one that took it",
       [](std::unique_ptr<PlayerController>& player) {
         player->rebuild(markedTimeline(5), resolvingTo(kMarkedFile), nullptr);
         QCoreApplication::processEvents();
         player->rebuild(markedTimeline(3), resolvingTo(kMarkedFile), nullptr);
       },
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto builds = std::make_shared<MarkedBuilds>();
    builds->hold = true;
    auto clock = std::make_shared<FakeClock>();
    auto player = markedPlayer(builds, clock);
    player->prepareRebuild(markedTimeline(5), resolvingTo(kMarkedFile), EditorPlayer::PreparedPicture::shown);
    ASSERT_TRUE(waitUntil([&] {
      std::lock_guard lock(builds->mutex);
      return builds->started == 1;
    }));
    c.end(player);
    ASSERT_TRUE(waitUntil([&] {
      std::lock_guard lock(builds->mutex);
      return builds->cancelledSeen == 1;
    })) << "the held build was never told it is no longer wanted";
    {
      std::lock_guard lock(builds->mutex);
      builds->hold = false;
    }
    builds->changed.notify_all();
    if (c.playing > 0) {
      ASSERT_TRUE(waitUntil([&] { return player->isReady() && player->duration() == c.playing; }));
    } else if (player) {
      QCoreApplication::processEvents();
      EXPECT_FALSE(player->isReady());
    }
    std::lock_guard lock(builds->mutex);
    EXPECT_EQ(builds->finishedFor[5], 0);
  }
}

// A long timeline: clip n of the first track starts at n / 10 and lasts 0.1 s, each drawing from a file of its own,
// with a dissolve from clip 10 into clip 11; a second track holds one clip of another file under all of them.
Timeline longTimeline(int clips) {
  Timeline timeline;
  timeline.settings.frameRate = FrameRate::fps30;
  timeline.tracks.resize(2);
  for (int n = 0; n < clips; ++n) {
    Clip clip;
    clip.id = QUuid::createUuid();
    clip.assetID = QUuid::createUuid();
    clip.startTime = n / 10.0;
    clip.duration = 0.1;
    clip.sourceDuration = 0.1;
    timeline.tracks[0].clips.append(clip);
  }
  if (clips > 11) {
    const QList<Clip>& laid = timeline.tracks[0].clips;
    timeline.tracks[0].transitions = {TimelineTransition{QUuid::createUuid(), laid[10].id, laid[11].id}};
  }
  Clip under;
  under.id = QUuid::createUuid();
  under.assetID = QUuid::createUuid();
  under.duration = clips / 10.0;
  under.sourceDuration = under.duration;
  timeline.tracks[1].type = Track::TrackType::audio;
  timeline.tracks[1].clips = {under};
  return timeline;
}

// Every asset has its file.
AssetURLResolver everyFile() {
  return [](const QUuid& id) { return std::optional<QUrl>(QUrl::fromLocalFile(id.toString(QUuid::WithoutBraces))); };
}

// Frame n of an item built from a timeline of c clips is filled with red n and blue c; the item lasts the timeline.
class ClipCountSource : public PlayerFrameSource {
 public:
  explicit ClipCountSource(int clips) : m_clips(clips) {}
  std::optional<QImage> frame(double seconds) override {
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(static_cast<int>(std::floor(seconds * kFrameRate + 1e-6)) % 256, 0, m_clips % 256));
    return image;
  }

 private:
  int m_clips;
};

class ClipCountItem : public PlayerItem {
 public:
  explicit ClipCountItem(const Timeline& timeline)
      : m_duration(timeline.duration()), m_clips(static_cast<int>(timeline.allClips().size())) {}
  double duration() const override { return m_duration; }
  double frameRate() const override { return kFrameRate; }
  std::unique_ptr<PlayerFrameSource> makeFrameSource() const override {
    return std::make_unique<ClipCountSource>(m_clips);
  }

 private:
  double m_duration;
  int m_clips;
};

// The timelines builds were asked for; a build of a timeline of `wholeClips` clips or more is held while `hold` is.
struct LookBuilds {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Timeline> asked;
  bool hold = false;
  qsizetype wholeClips = 0;

  std::size_t count() {
    std::lock_guard lock(mutex);
    return asked.size();
  }
  void release() {
    {
      std::lock_guard lock(mutex);
      hold = false;
    }
    changed.notify_all();
  }
};

std::unique_ptr<PlayerController> lookPlayer(const std::shared_ptr<LookBuilds>& builds,
                                             const std::shared_ptr<FakeClock>& clock) {
  PlayerController::Options options;
  options.clock = clock;
  options.audioOutput = [clock](const std::optional<QString>&) { return std::make_unique<NullAudioOutput>(clock); };
  options.itemBuilder = [builds](const Timeline& timeline, const AssetURLResolver&, const std::atomic<bool>& cancelled) {
    std::unique_lock lock(builds->mutex);
    builds->asked.push_back(timeline);
    builds->changed.notify_all();
    while (builds->hold && timeline.allClips().size() >= builds->wholeClips && !cancelled.load()) {
      builds->changed.wait_for(lock, std::chrono::milliseconds(2));
    }
    return std::variant<std::shared_ptr<const PlayerItem>, QString>(std::make_shared<ClipCountItem>(timeline));
  };
  return std::make_unique<PlayerController>(options);
}

// Opening a long timeline, the player shows the picture at the playhead from a build of the clips there alone while
// the whole timeline builds on; until the whole is in, the player is not ready: it plays nothing, lasts no time and
// answers no stills, and a seek meanwhile only moves the time. The whole then shows there and plays to its own end.
TEST(PlayerControllerFirstLook, ALongTimelineShowsThePictureAtThePlayheadBeforeItsWholeBuild) {
  auto builds = std::make_shared<LookBuilds>();
  builds->hold = true;
  builds->wholeClips = 41;
  auto clock = std::make_shared<FakeClock>();
  auto player = lookPlayer(builds, clock);
  std::vector<double> updates;
  int ends = 0;
  player->onTimeUpdate = [&](double seconds) { updates.push_back(seconds); };
  player->onPlaybackEnd = [&] { ++ends; };
  const Timeline whole = longTimeline(40);
  player->seek(1.05, PreviewSeekPrecision::exact);
  bool done = false;
  player->rebuild(whole, everyFile(), [&] { done = true; });

  ASSERT_TRUE(waitUntil([&] { return !player->currentFrame().isNull() && builds->count() == 2; }));
  {
    std::lock_guard lock(builds->mutex);
    const Timeline& look = builds->asked.front();
    ASSERT_EQ(look.tracks.size(), 2);
    // The clip under the playhead, the one its dissolve blends into, and the clip under both.
    const QList<Clip>& laid = whole.tracks[0].clips;
    EXPECT_EQ(look.tracks[0].clips, (QList<Clip>{laid[10], laid[11]}));
    EXPECT_EQ(look.tracks[0].transitions, whole.tracks[0].transitions);
    EXPECT_EQ(look.tracks[1].clips, whole.tracks[1].clips);
    EXPECT_EQ(look.settings, whole.settings);
  }
  EXPECT_EQ(player->currentFrame().pixelColor(0, 0), QColor(31, 0, 3));
  EXPECT_FALSE(done);
  EXPECT_FALSE(player->isReady());
  EXPECT_FALSE(player->hasCompletedFirstBuild());
  EXPECT_FALSE(player->isSeekInFlight());
  EXPECT_DOUBLE_EQ(player->duration(), 0);
  EXPECT_FALSE(player->play(1));
  EXPECT_FALSE(player->isPlaying());
  std::optional<std::optional<QImage>> still;
  player->captureFrame(1.05, [&](std::optional<QImage> image) { still = std::move(image); });
  ASSERT_TRUE(still);
  EXPECT_FALSE(*still);
  player->seek(2.5, PreviewSeekPrecision::exact);
  EXPECT_DOUBLE_EQ(player->currentTime(), 2.5);
  EXPECT_FALSE(player->isSeekInFlight());
  QCoreApplication::processEvents();
  EXPECT_EQ(player->currentFrame().pixelColor(0, 0), QColor(31, 0, 3));

  builds->release();
  ASSERT_TRUE(waitUntil([&] { return done && player->isReady() && !player->isSeekInFlight(); }));
  EXPECT_EQ(player->currentFrame().pixelColor(0, 0), QColor(75, 0, 41));
  EXPECT_DOUBLE_EQ(player->currentTime(), 2.5);
  EXPECT_DOUBLE_EQ(player->duration(), 4.0);
  EXPECT_EQ(builds->count(), 2);

  ASSERT_TRUE(player->play(1));
  while (ends == 0 && clock->now() < 110) {
    const std::size_t before = updates.size();
    clock->advance(1.0 / 30);
    ASSERT_TRUE(waitUntil([&] { return updates.size() > before || ends > 0; }));
  }
  EXPECT_EQ(ends, 1);
  EXPECT_DOUBLE_EQ(updates.back(), 4.0);
  EXPECT_EQ(player->currentFrame().pixelColor(0, 0).blue(), 41);
}

// A project read while the editor waits to load it is prepared with its first picture held: the picture is drawn
// then, but shows only once the load asks for that very timeline (by preparing it again or rebuilding it), at once
// and without building again; a load of anything else never shows it.
TEST(PlayerControllerFirstLook, AHeldFirstLookShowsOnlyWhenTheLoadAsksForItsTimeline) {
  struct Case {
    const char* name;
    bool sameTimeline;
    bool byRebuild;
  };
  const Case cases[] = {
      {"the load prepares the same timeline", true, false},
      {"the load rebuilds the same timeline", true, true},
      {"the load prepares another timeline", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto builds = std::make_shared<LookBuilds>();
    builds->hold = true;
    builds->wholeClips = 41;
    auto clock = std::make_shared<FakeClock>();
    auto player = lookPlayer(builds, clock);
    const Timeline read = longTimeline(40);
    player->seek(1.05, PreviewSeekPrecision::exact);
    player->prepareRebuild(read, everyFile(), EditorPlayer::PreparedPicture::held);
    // The first look is drawn before the whole build begins; its picture reaches the main thread in a later turn.
    ASSERT_TRUE(waitUntil([&] { return builds->count() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(player->currentFrame().isNull()) << "a held first look showed before the load asked for it";

    const Timeline loaded = c.sameTimeline ? read : longTimeline(40);
    bool done = false;
    if (c.byRebuild) {
      player->rebuild(loaded, everyFile(), [&] { done = true; });
      QCoreApplication::processEvents();
    } else {
      player->prepareRebuild(loaded, everyFile(), EditorPlayer::PreparedPicture::shown);
    }
    if (c.sameTimeline) {
      EXPECT_EQ(player->currentFrame().pixelColor(0, 0), QColor(31, 0, 3));
      EXPECT_EQ(builds->count(), 2u) << "the load built again what the preparation had";
    } else {
      EXPECT_TRUE(player->currentFrame().isNull()) << "the picture of another timeline showed";
      ASSERT_TRUE(waitUntil([&] { return !player->currentFrame().isNull(); }));
      EXPECT_EQ(builds->count(), 4u);
    }
    EXPECT_FALSE(player->isReady());
    builds->release();
    if (c.byRebuild) {
      ASSERT_TRUE(waitUntil([&] { return done && player->isReady(); }));
    }
  }
}

// The picture of a project being opened, drawn from the clips at the playhead read before the rest of its document
// (a timeline holding only those), shows at once, or, held, once the load asks for that timeline. It stands for the
// first look of a later preparation or build whose picture there comes from the same clips and files, which then
// builds no first look of its own; one whose picture there comes from other clips or other files, or a failed load,
// takes it off the screen at once. Once the whole timeline has reached the player, an opening's look comes too late.
TEST(PlayerControllerFirstLook, AnOpeningsLookShowsUntilTheLoadOpensOtherClipsOrFails) {
  enum class Then { loadSame, loadOtherClips, loadOtherFiles, loadFails };
  struct Case {
    const char* name;
    bool held;
    Then then;
    bool byRebuild;
  };
  const Case cases[] = {
      {"the read-ahead and the load prepare the same timeline", false, Then::loadSame, false},
      {"the load rebuilds the same timeline", false, Then::loadSame, true},
      {"held, until the load prepares the same timeline", true, Then::loadSame, false},
      {"the load opens other clips there", false, Then::loadOtherClips, false},
      {"the load opens the same clips from other files", false, Then::loadOtherFiles, false},
      {"the load fails", false, Then::loadFails, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto builds = std::make_shared<LookBuilds>();
    builds->hold = true;
    builds->wholeClips = 41;
    auto clock = std::make_shared<FakeClock>();
    auto player = lookPlayer(builds, clock);
    const Timeline whole = longTimeline(40);
    // As the document's reading gives it: the clips at the playhead alone.
    Timeline opening = whole;
    opening.tracks[0].clips = {whole.tracks[0].clips[10], whole.tracks[0].clips[11]};
    player->seek(1.05, PreviewSeekPrecision::exact);
    player->showOpeningLook(opening, everyFile(), 1.05,
                            c.held ? EditorPlayer::PreparedPicture::held : EditorPlayer::PreparedPicture::shown);
    ASSERT_TRUE(waitUntil([&] { return builds->count() == 1; }));
    if (c.held) {
      QCoreApplication::processEvents();
      EXPECT_TRUE(player->currentFrame().isNull()) << "a held opening's look showed before the load asked for it";
    } else {
      ASSERT_TRUE(waitUntil([&] { return !player->currentFrame().isNull(); }));
      EXPECT_EQ(player->currentFrame().pixelColor(0, 0), QColor(31, 0, 3));
    }
    {
      std::lock_guard lock(builds->mutex);
      EXPECT_EQ(builds->asked.front().tracks[0].clips, opening.tracks[0].clips);
      EXPECT_EQ(builds->asked.front().tracks[1].clips, whole.tracks[1].clips);
    }

    if (c.then == Then::loadFails) {
      player->dropOpeningLook();
      EXPECT_TRUE(player->currentFrame().isNull()) << "the picture of a project that failed to load stayed";
      continue;
    }
    // The read-ahead of the whole document, then the load.
    Timeline loaded = whole;
    if (c.then == Then::loadOtherClips) loaded.tracks[0].clips[10].sourceStartTime = 0.5;
    const AssetURLResolver files = c.then == Then::loadOtherFiles ? AssetURLResolver([](const QUuid& id) {
      return std::optional<QUrl>(QUrl::fromLocalFile(QStringLiteral("/moved/") + id.toString(QUuid::WithoutBraces)));
    })
                                                                  : everyFile();
    player->prepareRebuild(loaded, files, EditorPlayer::PreparedPicture::held);
    if (c.then != Then::loadSame) {
      EXPECT_TRUE(player->currentFrame().isNull()) << "the picture of clips the load did not open stayed";
      // Its own first look is drawn, and held until the load asks for it.
      ASSERT_TRUE(waitUntil([&] { return builds->count() == 3; }));
      QCoreApplication::processEvents();
      EXPECT_TRUE(player->currentFrame().isNull());
    } else {
      ASSERT_TRUE(waitUntil([&] { return builds->count() == 2; }));
      QCoreApplication::processEvents();
      EXPECT_EQ(player->currentFrame().isNull(), c.held);
    }
    bool done = false;
    if (c.byRebuild) {
      player->rebuild(loaded, files, [&] { done = true; });
      QCoreApplication::processEvents();
    } else {
      player->prepareRebuild(loaded, files, EditorPlayer::PreparedPicture::shown);
    }
    ASSERT_TRUE(waitUntil([&] { return !player->currentFrame().isNull(); }));
    EXPECT_EQ(player->currentFrame().pixelColor(0, 0), QColor(31, 0, 3));
    EXPECT_EQ(builds->count(), c.then == Then::loadSame ? 2u : 3u) << "a first look was built again";
    EXPECT_FALSE(player->isReady());
    // An opening's look that comes after the whole timeline has reached the player is not drawn.
    player->showOpeningLook(opening, everyFile(), 1.05, EditorPlayer::PreparedPicture::shown);
    builds->release();
    if (c.byRebuild) {
      ASSERT_TRUE(waitUntil([&] { return done && player->isReady(); }));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(builds->count(), c.then == Then::loadSame ? 2u : 3u);
  }
}

// Only a build with no whole picture on screen, of a timeline of many files, with clips at the playhead, makes a
// first look; the prepared build of an opened project makes it too, before any rebuild takes it.
TEST(PlayerControllerFirstLook, OnlyALongTimelineWithNothingWholeOnScreenBuildsAFirstLook) {
  struct Case {
    const char* name;
    int clips;
    double playhead;
    bool prepared;
    // Rebuilds of the same timeline in turn, each waited for; the builds asked for in all.
    int rebuilds;
    std::size_t builds;
  };
  const Case cases[] = {
      {"a long timeline", 40, 1.05, false, 1, 2},
      {"a long timeline opened", 40, 1.05, true, 1, 2},
      {"a timeline of a few files", 10, 0.55, false, 1, 1},
      {"the playhead past every clip", 40, 9, false, 1, 1},
      {"an edit of a long timeline on screen", 40, 1.05, false, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto builds = std::make_shared<LookBuilds>();
    auto clock = std::make_shared<FakeClock>();
    auto player = lookPlayer(builds, clock);
    const Timeline timeline = longTimeline(c.clips);
    player->seek(c.playhead, PreviewSeekPrecision::exact);
    if (c.prepared) {
      player->prepareRebuild(timeline, everyFile(), EditorPlayer::PreparedPicture::shown);
      ASSERT_TRUE(waitUntil([&] { return !player->currentFrame().isNull(); }));
      EXPECT_FALSE(player->isReady());
    }
    for (int r = 0; r < c.rebuilds; ++r) {
      bool done = false;
      player->rebuild(timeline, everyFile(), [&] { done = true; });
      ASSERT_TRUE(waitUntil([&] { return done && player->isReady() && !player->isSeekInFlight(); }));
      EXPECT_EQ(player->currentFrame().pixelColor(0, 0).blue(), c.clips + 1);
    }
    EXPECT_EQ(builds->count(), c.builds);
  }
}

// The one picture drawn before the whole timeline is built (a long timeline's first look, an opening's look) comes
// from the item's still source, which may spend threads on it; the pictures of the whole build, and what plays, from
// its playback source.
TEST(PlayerControllerFirstLook, TheFirstLookIsDrawnByTheItemsStillSource) {
  // Its still source draws the picture its playback source draws with green 1.
  class StillMarkedItem : public ClipCountItem {
   public:
    using ClipCountItem::ClipCountItem;
    std::unique_ptr<PlayerFrameSource> makeStillSource() const override {
      class Marked : public PlayerFrameSource {
       public:
        explicit Marked(std::unique_ptr<PlayerFrameSource> plain) : m_plain(std::move(plain)) {}
        std::optional<QImage> frame(double seconds) override {
          std::optional<QImage> image = m_plain->frame(seconds);
          if (image) {
            QColor colour = image->pixelColor(0, 0);
            colour.setGreen(1);
            image->fill(colour);
          }
          return image;
        }

       private:
        std::unique_ptr<PlayerFrameSource> m_plain;
      };
      return std::make_unique<Marked>(makeFrameSource());
    }
  };
  for (const bool opening : {false, true}) {
    SCOPED_TRACE(opening ? "an opening's look" : "a long timeline's first look");
    auto builds = std::make_shared<LookBuilds>();
    builds->hold = true;
    builds->wholeClips = 41;
    auto clock = std::make_shared<FakeClock>();
    PlayerController::Options options;
    options.clock = clock;
    options.audioOutput = [clock](const std::optional<QString>&) { return std::make_unique<NullAudioOutput>(clock); };
    options.itemBuilder = [builds](const Timeline& timeline, const AssetURLResolver&,
                                   const std::atomic<bool>& cancelled) {
      std::unique_lock lock(builds->mutex);
      builds->asked.push_back(timeline);
      builds->changed.notify_all();
      while (builds->hold && timeline.allClips().size() >= builds->wholeClips && !cancelled.load()) {
        builds->changed.wait_for(lock, std::chrono::milliseconds(2));
      }
      return std::variant<std::shared_ptr<const PlayerItem>, QString>(std::make_shared<StillMarkedItem>(timeline));
    };
    PlayerController player(options);
    const Timeline whole = longTimeline(40);
    player.seek(1.05, PreviewSeekPrecision::exact);
    if (opening) {
      Timeline read = whole;
      read.tracks[0].clips = {whole.tracks[0].clips[10], whole.tracks[0].clips[11]};
      player.showOpeningLook(read, everyFile(), 1.05, EditorPlayer::PreparedPicture::shown);
      ASSERT_TRUE(waitUntil([&] { return !player.currentFrame().isNull(); }));
    }
    bool done = false;
    player.rebuild(whole, everyFile(), [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return !player.currentFrame().isNull(); }));
    EXPECT_EQ(player.currentFrame().pixelColor(0, 0), QColor(31, 1, 3));
    builds->release();
    ASSERT_TRUE(waitUntil([&] { return done && player.isReady() && !player.isSeekInFlight(); }));
    EXPECT_EQ(player.currentFrame().pixelColor(0, 0), QColor(31, 0, 41));
  }
}

// While an opening's look is being drawn for the screen, a caller can wait for it: it hears once the picture is
// shown, or once the look is taken away before; a held look, or none, has no one wait.
TEST(PlayerControllerFirstLook, AWaitForAnOpeningsLookEndsOnceItIsShownOrTakenAway) {
  enum class Then { shown, dropped, held, none };
  for (const Then then : {Then::shown, Then::dropped, Then::held, Then::none}) {
    SCOPED_TRACE(static_cast<int>(then));
    auto builds = std::make_shared<LookBuilds>();
    builds->hold = true;
    builds->wholeClips = 1;
    auto clock = std::make_shared<FakeClock>();
    auto player = lookPlayer(builds, clock);
    const Timeline whole = longTimeline(40);
    Timeline opening = whole;
    opening.tracks[0].clips = {whole.tracks[0].clips[10], whole.tracks[0].clips[11]};
    player->seek(1.05, PreviewSeekPrecision::exact);
    if (then != Then::none) {
      player->showOpeningLook(
          opening, everyFile(), 1.05,
          then == Then::held ? EditorPlayer::PreparedPicture::held : EditorPlayer::PreparedPicture::shown);
      ASSERT_TRUE(waitUntil([&] { return builds->count() == 1; }));
    }
    int heard = 0;
    QImage shownWhenHeard;
    const bool waits = player->afterOpeningLook([&] {
      ++heard;
      shownWhenHeard = player->currentFrame();
    });
    EXPECT_EQ(waits, then == Then::shown || then == Then::dropped);
    QCoreApplication::processEvents();
    EXPECT_EQ(heard, 0) << "heard before the picture was drawn";
    if (then == Then::dropped) player->dropOpeningLook();
    builds->release();
    if (waits) {
      ASSERT_TRUE(waitUntil([&] { return heard > 0; }));
      EXPECT_EQ(shownWhenHeard.isNull(), then == Then::dropped);
    }
    // Drawn for good: the player has nothing left to draw for anyone.
    QCoreApplication::processEvents();
    EXPECT_EQ(heard, waits ? 1 : 0);
    EXPECT_FALSE(player->afterOpeningLook([] {}));
  }
}

}  // namespace
}  // namespace vorn
