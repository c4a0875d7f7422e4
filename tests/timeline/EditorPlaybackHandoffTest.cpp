/*
 * Runs the fixture's EditorState on a real PlayerController and checks that the transport and the
 * player agree from play to the end. Time comes from one stepped clock, shared by the player and
 * its null audio output, so playback moves only when the test advances it. The item builder skips
 * media and returns a grey, picture-only item. Results arrive through the Qt event loop, so each
 * stage is polled for before the next begins.
 */
#include "editor/EditorStateFixture.h"
#include "platform/audio/NullAudioOutput.h"
#include "support/TestUuid.h"
#include "timeline/monitor/PlayerController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace vorn::test {
namespace {

class SteppedClock : public PlayerClock {
 public:
  double now() const override { return m_now.load(); }
  // The load and the store are separate atomic steps, so only one thread may advance the clock;
  // other threads may read now() meanwhile.
  void advance(double seconds) { m_now = m_now.load() + seconds; }

 private:
  std::atomic<double> m_now{0};
};

class GreyFrames : public PlayerFrameSource {
 public:
  std::optional<QImage> frame(double) override {
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::gray);
    return image;
  }
};

// A picture-only item as long as the timeline it was built from.
class TimelineLengthItem : public PlayerItem {
 public:
  explicit TimelineLengthItem(double duration) : m_duration(duration) {}
  double duration() const override { return m_duration; }
  double frameRate() const override { return 30; }
  std::unique_ptr<PlayerFrameSource> makeFrameSource() const override { return std::make_unique<GreyFrames>(); }

 private:
  double m_duration;
};

// Runs the event loop between checks, since a sleeping main thread would never receive queued
// results. A predicate that already holds returns true before any event is processed; a timeout
// returns false, for the caller to assert on.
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

// The editor's transport driving the real player: the composition rebuild after an edit, play, the
// playhead following the player's clock, and the end of playback stopping the transport.
class EditorPlaybackHandoffTest : public EditorStateFixture {};

TEST_F(EditorPlaybackHandoffTest, TransportPlaysThroughTheRealPlayerToTheEnd) {
  auto clock = std::make_shared<SteppedClock>();
  PlayerController::Options options;
  options.clock = clock;
  options.audioOutput = [clock](const std::optional<QString>&) { return std::make_unique<NullAudioOutput>(clock); };
  options.itemBuilder = [](const Timeline& timeline, const AssetURLResolver&, const std::atomic<bool>&) {
    return std::variant<std::shared_ptr<const PlayerItem>, QString>(
        std::make_shared<TimelineLengthItem>(timeline.duration()));
  };
  auto realPlayer = std::make_shared<PlayerController>(options);

  EditorState::Environment env = environment();
  env.player = realPlayer;
  editor = std::make_unique<EditorState>(stubFor(sampleProject(), false), EditorWorkspaceSectionStore{settings}, env);
  scheduler->settle();

  Clip clip;
  clip.id = uuid(40);
  clip.assetID = uuid(41);
  clip.startTime = 0;
  clip.duration = clip.sourceDuration = 1.5;
  Track track;
  track.id = uuid(42);
  track.type = Track::TrackType::video;
  track.clips = {clip};
  Timeline timeline;
  timeline.tracks = {track};
  editor->timelineState().replaceTimeline(timeline);
  // This is the scheduler's time, not the player's: the stepped clock stays at 0.
  scheduler->advance(1s);
  ASSERT_TRUE(waitUntil([&] { return realPlayer->isReady() && !realPlayer->isSeekInFlight(); }));
  EXPECT_DOUBLE_EQ(realPlayer->duration(), 1.5);

  TimelineState& transport = editor->timelineState();
  transport.play();
  ASSERT_TRUE(transport.isPlaying());
  ASSERT_TRUE(realPlayer->isPlaying());
  // The time must hold at 0 while pictures are presented, and the clock moves only after that, so
  // the next 0.5 s count from the start.
  ASSERT_TRUE(waitUntil([&] { return realPlayer->currentTime() == 0 && realPlayer->presentedFrames() > 1; }));

  clock->advance(0.5);
  ASSERT_TRUE(waitUntil([&] { return std::abs(transport.playheadTime() - 0.5) < 1e-9; }));

  // The clock reaches 0.5 + 2 = 2.5, a second past the 1.5 s timeline, so the playhead has to stop
  // at 1.5 and not follow the clock.
  clock->advance(2);
  ASSERT_TRUE(waitUntil([&] { return !transport.isPlaying(); }));
  EXPECT_FALSE(realPlayer->isPlaying());
  EXPECT_DOUBLE_EQ(transport.playheadTime(), 1.5);
  editor->close();
  scheduler->settle();
}

}  // namespace
}  // namespace vorn::test
