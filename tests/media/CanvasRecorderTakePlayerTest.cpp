/*
 * Tests starting, stopping, finishing and failing playback of a recorded take without real sound
 * or real waiting. Time has two independent sources: the hand clock says how far the null output
 * has played, and the manual scheduler runs the player's timers. A test therefore sets the clock
 * first and then advances the scheduler, so that a tick due in that step sees the new position.
 * The fixture owns both and hands them to the players it makes.
 */
#include "media/recording/CanvasRecorderTakePlayer.h"
#include "mediasupport/TestAudio.h"
#include "platform/audio/NullAudioOutput.h"
#include "platform/audio/PlayerClock.h"
#include "support/ManualScheduler.h"
#include "support/TempDir.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using namespace std::chrono_literals;

// A clock the test moves by hand.
class HandClock : public PlayerClock {
 public:
  double now() const override { return seconds; }
  double seconds = 0;
};

// Collects the messages logged while it lives.
class TakePlayerLog {
 public:
  TakePlayerLog() {
    // The list is static and so outlives each log. Clearing it here keeps a message from an
    // earlier log from satisfying a later check, but also means two logs can't usefully live at
    // once.
    s_messages.clear();
    m_previous = qInstallMessageHandler(&TakePlayerLog::handle);
  }
  ~TakePlayerLog() { qInstallMessageHandler(m_previous); }
  const QStringList& messages() const { return s_messages; }

 private:
  // Qt takes a plain function pointer without a context argument, so the handler has to be static
  // and can only reach static storage.
  static void handle(QtMsgType, const QMessageLogContext&, const QString& message) { s_messages.append(message); }
  static inline QStringList s_messages;
  QtMessageHandler m_previous = nullptr;
};

// A take player on a manual scheduler whose null output follows a hand clock, over a 1 s take.
class CanvasRecorderTakePlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    take = dir.path(QStringLiteral("take.wav"));
    // 48000 mono samples at 48000 Hz last exactly 1 s, so seconds played and the progress fraction
    // are the same number in these tests.
    ASSERT_EQ(test::writeTestAudio(take, std::vector<float>(48000, 0.25f), 1, 48000), QString());
  }
  std::unique_ptr<CanvasRecorderTakePlayer> makePlayer() {
    // The factory captures the fixture and reads its clock when an output is made, so a player
    // must not outlive the fixture.
    return std::make_unique<CanvasRecorderTakePlayer>(
        CanvasRecorderTakePlayer::Environment{scheduler, [this] { return std::make_unique<NullAudioOutput>(clock); }});
  }

  test::TempDir dir;
  QString take;
  std::shared_ptr<test::ManualScheduler> scheduler = std::make_shared<test::ManualScheduler>();
  std::shared_ptr<HandClock> clock = std::make_shared<HandClock>();
};

TEST_F(CanvasRecorderTakePlayerTest, ToggleStartsFromTheBeginningAndStops) {
  auto player = makePlayer();
  player->toggle(take);
  EXPECT_TRUE(player->isPlaying());
  EXPECT_EQ(player->progress(), 0.0);
  clock->seconds = 0.25;
  scheduler->advance(50ms);
  EXPECT_NEAR(player->progress(), 0.25, 1e-6);

  // A press while playing stops, and does not restart.
  player->toggle(take);
  EXPECT_FALSE(player->isPlaying());
  EXPECT_EQ(player->progress(), 0.0);
  EXPECT_EQ(scheduler->pendingTimers(), 0u);

  // The next press plays from the start again.
  player->toggle(take);
  EXPECT_TRUE(player->isPlaying());
  // The clock is not rewound between plays: the second one begins at 0.25 s, so 0.35 s is 0.1 s
  // into the take.
  clock->seconds = 0.35;
  scheduler->advance(50ms);
  EXPECT_NEAR(player->progress(), 0.1, 1e-6);
}

TEST_F(CanvasRecorderTakePlayerTest, PlayingToTheEndResetsWithinOneTick) {
  auto player = makePlayer();
  QSignalSpy playing(player.get(), &CanvasRecorderTakePlayer::isPlayingChanged);
  player->toggle(take);
  // The last step is 19 * 0.05 = 0.95 s, the final tick before the end; a twentieth would reach
  // 1.0 s.
  for (int i = 1; i <= 19; ++i) {
    clock->seconds = i * 0.05;
    scheduler->advance(50ms);
    ASSERT_TRUE(player->isPlaying()) << i;
  }
  EXPECT_NEAR(player->progress(), 0.95, 1e-6);
  clock->seconds = 1.0;
  scheduler->advance(50ms);
  EXPECT_FALSE(player->isPlaying());
  EXPECT_EQ(player->progress(), 0.0);
  // One change for the start and one for the end.
  EXPECT_EQ(playing.count(), 2);
  EXPECT_EQ(scheduler->pendingTimers(), 0u);
}

TEST_F(CanvasRecorderTakePlayerTest, ProgressNeverPassesTheEnd) {
  // The output reports more time than the take lasts before the ticker sees the end.
  auto player = makePlayer();
  QList<double> seen;
  QObject::connect(player.get(), &CanvasRecorderTakePlayer::progressChanged, [&] { seen.append(player->progress()); });
  player->toggle(take);
  clock->seconds = 0.9;
  scheduler->advance(50ms);
  // Unclamped, 5 s into a 1 s take would give a progress of 5.
  clock->seconds = 5;
  scheduler->advance(50ms);
  for (const double value : seen) EXPECT_LE(value, 1.0);
  EXPECT_FALSE(player->isPlaying());
}

TEST_F(CanvasRecorderTakePlayerTest, AFileThatCannotPlayLeavesThePlayerIdle) {
  const QString notAudio = dir.write(QStringLiteral("notes.m4a"), "not audio at all");
  // Two ways to fail: no file at all, and a file that exists but holds no audio.
  for (const QString& path : {dir.path(QStringLiteral("missing.m4a")), notAudio}) {
    SCOPED_TRACE(path.toStdString());
    auto player = makePlayer();
    QSignalSpy playing(player.get(), &CanvasRecorderTakePlayer::isPlayingChanged);
    QSignalSpy progress(player.get(), &CanvasRecorderTakePlayer::progressChanged);
    TakePlayerLog log;
    player->toggle(path);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->progress(), 0.0);
    // Counting signals also catches a player that briefly reports playing and then falls back,
    // which the state checks above would miss.
    EXPECT_EQ(playing.count(), 0);
    EXPECT_EQ(progress.count(), 0);
    EXPECT_TRUE(log.messages().contains(QStringLiteral("Canvas recorder take failed to play")));
  }
}

TEST_F(CanvasRecorderTakePlayerTest, StopOnAnIdlePlayerNotifiesNothing) {
  auto player = makePlayer();
  QSignalSpy playing(player.get(), &CanvasRecorderTakePlayer::isPlayingChanged);
  QSignalSpy progress(player.get(), &CanvasRecorderTakePlayer::progressChanged);
  player->stop();
  EXPECT_EQ(playing.count(), 0);
  EXPECT_EQ(progress.count(), 0);
}

}  // namespace
}  // namespace vorn
