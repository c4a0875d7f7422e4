#include "mediasupport/TestClip.h"
#include "platform/audio/NullAudioOutput.h"
#include "support/TempDir.h"
#include "support/TestUuid.h"
#include "timeline/monitor/PlayerController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>

namespace vorn {
namespace {

class ManualClock : public PlayerClock {
 public:
  double now() const override { return m_now.load(); }
  void advance(double seconds) { m_now = m_now.load() + seconds; }

 private:
  std::atomic<double> m_now{0};
};

template <typename Predicate>
bool waitUntil(Predicate predicate, int timeoutMs = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!predicate()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  return true;
}

using test::uuid;

// The player over the preview engine's real composition of a 2 s movie whose frames each have a
// colour of their own (12 frames per second), played on a 24 fps timeline.
TEST(CompositionPlaybackTest, PlaysAndSeeksTheBuiltComposition) {
  test::TempDir dir;
  const QString movie = dir.path(QStringLiteral("frames.mp4"));
  test::TestClipRecipe desc;
  desc.frameCount = 24;
  ASSERT_EQ(test::writeTestClip(movie, desc), QString());

  Clip clip;
  clip.id = uuid(1);
  clip.assetID = uuid(2);
  clip.kind = ClipKind::media;
  clip.mediaKind = CardKind::video;
  clip.startTime = 0;
  clip.duration = 2;
  clip.sourceDuration = 2;
  Track track;
  track.id = uuid(3);
  track.type = Track::TrackType::video;
  track.clips = {clip};
  Timeline timeline;
  timeline.tracks = {track};
  timeline.settings.resolution = {64, 48};
  timeline.settings.frameRate = FrameRate::fps24;

  auto clock = std::make_shared<ManualClock>();
  PlayerController::Options options;
  options.clock = clock;
  options.audioOutput = [clock](const std::optional<QString>&) { return std::make_unique<NullAudioOutput>(clock); };
  PlayerController player(options);
  std::vector<double> updates;
  int ends = 0;
  player.onTimeUpdate = [&](double seconds) { updates.push_back(seconds); };
  player.onPlaybackEnd = [&] { ++ends; };

  bool built = false;
  player.rebuild(
      timeline,
      [&](const QUuid& id) -> std::optional<QUrl> {
        if (id == clip.assetID) return QUrl::fromLocalFile(movie);
        return std::nullopt;
      },
      [&] { built = true; });
  ASSERT_TRUE(waitUntil([&] { return built && !player.isSeekInFlight(); }));
  ASSERT_TRUE(player.isReady());
  ASSERT_TRUE(player.hasCompletedFirstBuild());
  EXPECT_DOUBLE_EQ(player.duration(), 2.0);

  for (double seconds : {1.25, 0.5, 1.95}) {
    player.seek(seconds, PreviewSeekPrecision::exact);
    ASSERT_TRUE(waitUntil([&] { return !player.isSeekInFlight(); }));
    const QImage frame = player.currentFrame();
    ASSERT_EQ(frame.size(), QSize(64, 48));
    EXPECT_EQ(test::testClipIndexOf(frame.pixelColor(32, 24)), static_cast<int>(seconds * 12)) << seconds;
  }

  player.seek(0, PreviewSeekPrecision::exact);
  ASSERT_TRUE(waitUntil([&] { return !player.isSeekInFlight(); }));
  ASSERT_TRUE(player.play(1));
  const std::int64_t shownBefore = player.presentedFrames();
  while (ends == 0 && clock->now() < 5) {
    const std::size_t before = updates.size();
    clock->advance(1.0 / 24);
    ASSERT_TRUE(waitUntil([&] { return updates.size() > before; }));
  }
  EXPECT_EQ(ends, 1);
  EXPECT_DOUBLE_EQ(updates.back(), 2.0);
  EXPECT_GT(player.presentedFrames(), shownBefore + 10);
}

}  // namespace
}  // namespace vorn
