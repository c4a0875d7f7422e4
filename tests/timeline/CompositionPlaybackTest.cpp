#include "mediasupport/TestClip.h"
#include "model/Modifier.h"
#include "platform/image/ImageRenderer.h"
#include "platform/audio/NullAudioOutput.h"
#include "render/preview/CompositionMediaFiles.h"
#include "support/TempDir.h"
#include "support/TestUuid.h"
#include "timeline/monitor/CompositionPlayerItem.h"
#include "timeline/monitor/PlayerController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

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

// The first picture of a timeline of many files is built from the files at the playhead alone: it shows while the
// build of the whole timeline is held, having read a few files rather than all of them, and is the picture the whole
// timeline's item then shows there; the whole plays on to its own end and shows the files the first look left out.
TEST(CompositionPlaybackTest, TheFirstPictureOfManyFilesWaitsOnlyForTheFilesAtThePlayhead) {
  CompositionMediaFiles::forgetRemembered();
  test::TempDir dir;
  const QString movie = dir.path(QStringLiteral("frames.mp4"));
  test::TestClipRecipe desc;
  desc.frameCount = 24;
  ASSERT_EQ(test::writeTestClip(movie, desc), QString());

  // Clip k lasts a quarter second from k / 4 and plays its own copy of the movie from (k % 8) / 4.
  constexpr int kClips = 20;
  Track track;
  track.id = uuid(3);
  track.type = Track::TrackType::video;
  QHash<QUuid, QString> files;
  for (int k = 0; k < kClips; ++k) {
    Clip clip;
    clip.id = uuid(100 + k);
    clip.assetID = uuid(200 + k);
    clip.kind = ClipKind::media;
    clip.mediaKind = CardKind::video;
    clip.startTime = k * 0.25;
    clip.duration = 0.25;
    clip.sourceStartTime = (k % 8) * 0.25;
    clip.sourceDuration = 0.25;
    track.clips.append(clip);
    const QString copy = dir.path(QStringLiteral("copy-%1.mp4").arg(k));
    ASSERT_TRUE(QFile::copy(movie, copy));
    files.insert(clip.assetID, copy);
  }
  Timeline timeline;
  timeline.tracks = {track};
  timeline.settings.resolution = {64, 48};
  timeline.settings.frameRate = FrameRate::fps24;
  const auto frameAt = [](double seconds) {
    const int k = static_cast<int>(seconds * 4);
    return static_cast<int>(((k % 8) * 0.25 + seconds - k * 0.25) * 12 + 1e-6);
  };

  struct Hold {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = true;
  };
  auto hold = std::make_shared<Hold>();
  auto clock = std::make_shared<ManualClock>();
  PlayerController::Options options;
  options.clock = clock;
  options.audioOutput = [clock](const std::optional<QString>&) { return std::make_unique<NullAudioOutput>(clock); };
  options.itemBuilder = [hold](const Timeline& built, const AssetURLResolver& assetURL,
                               const std::atomic<bool>& cancelled) {
    if (built.tracks[0].clips.size() == kClips) {
      std::unique_lock lock(hold->mutex);
      while (hold->held && !cancelled.load()) hold->changed.wait_for(lock, std::chrono::milliseconds(2));
    }
    return CompositionPlayerItem::build(built, assetURL, cancelled);
  };
  PlayerController player(options);
  std::vector<double> updates;
  int ends = 0;
  player.onTimeUpdate = [&](double seconds) { updates.push_back(seconds); };
  player.onPlaybackEnd = [&] { ++ends; };

  const std::int64_t readBefore = CompositionMediaFiles::filesRead();
  player.seek(1.3, PreviewSeekPrecision::exact);
  bool built = false;
  player.rebuild(
      timeline, [&](const QUuid& id) -> std::optional<QUrl> { return QUrl::fromLocalFile(files.value(id)); },
      [&] { built = true; });
  ASSERT_TRUE(waitUntil([&] { return !player.currentFrame().isNull(); }));
  const std::int64_t readForFirst = CompositionMediaFiles::filesRead() - readBefore;
  const QImage first = player.currentFrame();
  ASSERT_EQ(first.size(), QSize(64, 48));
  EXPECT_EQ(test::testClipIndexOf(first.pixelColor(32, 24)), frameAt(1.3));
  EXPECT_FALSE(player.isReady());
  EXPECT_FALSE(player.play(1));
  // The clip at the playhead's file, its still-picture header, and the blank movie under the rest.
  EXPECT_LE(readForFirst, 4);

  {
    std::lock_guard lock(hold->mutex);
    hold->held = false;
  }
  hold->changed.notify_all();
  ASSERT_TRUE(waitUntil([&] { return built && player.isReady() && !player.isSeekInFlight(); }));
  EXPECT_GE(CompositionMediaFiles::filesRead() - readBefore, kClips);
  EXPECT_DOUBLE_EQ(player.duration(), kClips * 0.25);
  EXPECT_DOUBLE_EQ(player.currentTime(), 1.3);
  EXPECT_EQ(player.currentFrame(), first);

  for (double seconds : {3.15, 0.15, 4.8}) {
    player.seek(seconds, PreviewSeekPrecision::exact);
    ASSERT_TRUE(waitUntil([&] { return !player.isSeekInFlight(); }));
    EXPECT_EQ(test::testClipIndexOf(player.currentFrame().pixelColor(32, 24)), frameAt(seconds)) << seconds;
  }
  player.seek(4, PreviewSeekPrecision::exact);
  ASSERT_TRUE(waitUntil([&] { return !player.isSeekInFlight(); }));
  ASSERT_TRUE(player.play(1));
  while (ends == 0 && clock->now() < 5) {
    const std::size_t before = updates.size();
    clock->advance(1.0 / 24);
    ASSERT_TRUE(waitUntil([&] { return updates.size() > before || ends > 0; }));
  }
  EXPECT_EQ(ends, 1);
  EXPECT_DOUBLE_EQ(updates.back(), kClips * 0.25);
  CompositionMediaFiles::forgetRemembered();
}

// The still source draws the very picture playback draws at the same time, pixel for pixel: for a stack of tracks
// whose files repeat (each decoded once, beside the others), under a clip drawn plainly or through opacity and
// brightness, at the movie's own size (its pictures converted only where they show) and scaled down.
TEST(CompositionPlaybackTest, TheStillSourceDrawsThePicturePlaybackDraws) {
  test::TempDir dir;
  test::TestClipRecipe desc;
  desc.size = QSize(64, 36);
  desc.framesPerSecond = 30;
  desc.frameCount = 60;
  desc.keyframeInterval = 60;
  QStringList movies;
  for (int f = 0; f < 2; ++f) {
    movies.append(dir.path(QStringLiteral("movie-%1.mp4").arg(f)));
    desc.pixel = [f](int index, int x, int) { return QColor((index * 7 + x) % 256, f ? 200 : 40, (index * 13) % 256); };
    ASSERT_EQ(test::writeTestClip(movies.last(), desc), QString());
  }
  for (const bool modified : {false, true}) {
    for (const QSize render : {QSize(64, 36), QSize(32, 18)}) {
      SCOPED_TRACE(QStringLiteral("%1, %2x%3")
                       .arg(modified ? QStringLiteral("modified top clip") : QStringLiteral("plain top clip"))
                       .arg(render.width())
                       .arg(render.height())
                       .toStdString());
      Timeline timeline;
      timeline.settings.resolution = {render.width(), render.height()};
      timeline.settings.frameRate = FrameRate::fps30;
      for (int t = 0; t < 4; ++t) {
        Clip clip;
        clip.id = uuid(100 + t);
        clip.assetID = uuid(t % 2 + 1);
        clip.kind = ClipKind::media;
        clip.mediaKind = CardKind::video;
        clip.startTime = 0;
        clip.duration = 1;
        clip.sourceStartTime = 0.5;
        clip.sourceDuration = 1;
        Track track;
        track.id = uuid(200 + t);
        track.type = Track::TrackType::video;
        track.clips = {clip};
        timeline.tracks.append(track);
      }
      if (modified) {
        Clip& top = timeline.tracks[0].clips[0];
        Clip::setBaseModifierValue(top.modifiers, Clip::kOpacityKindID, Clip::kOpacityParameter, 0.6);
        Modifier adjust;
        adjust.id = uuid(300);
        adjust.kindID = QStringLiteral("image.brightnessContrast");
        adjust.parameters.setValue(QStringLiteral("brightness"), ModifierValue::makeDouble(-0.2));
        top.modifiers.append(adjust);
      }
      const auto built = CompositionPlayerItem::build(
          timeline,
          [&](const QUuid& id) { return std::optional<QUrl>(QUrl::fromLocalFile(movies.value(id == uuid(1) ? 0 : 1))); },
          std::atomic<bool>(false));
      const auto* item = std::get_if<std::shared_ptr<const PlayerItem>>(&built);
      ASSERT_TRUE(item && *item);
      std::unique_ptr<PlayerFrameSource> still = (*item)->makeStillSource();
      std::unique_ptr<PlayerFrameSource> playback = (*item)->makeFrameSource();
      ASSERT_TRUE(still && playback);
      for (const double seconds : {0.0, 0.4, 0.1}) {
        SCOPED_TRACE(seconds);
        const std::optional<QImage> drawn = still->frame(seconds);
        const std::optional<QImage> played = playback->frame(seconds);
        ASSERT_TRUE(drawn && played);
        EXPECT_EQ(drawn->size(), render);
        EXPECT_EQ(drawn->convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  played->convertToFormat(QImage::Format_ARGB32_Premultiplied));
      }
    }
  }
}

// Three small clips fitted to a 1080p timeline, each on a track of its own, as playback draws them: each clip it shows
// is scaled up once per frame (not once per band of the frame, nor once per thread), its rows resampled once each,
// and the clips an opaque one covers not at all. The count is of passes, whatever the machine's cores.
TEST(CompositionPlaybackTest, PlaybackScalesEachShownSmallClipOncePerFrame) {
  test::TempDir dir;
  test::TestClipRecipe desc;
  desc.size = QSize(320, 180);
  desc.framesPerSecond = 30;
  desc.frameCount = 12;
  desc.keyframeInterval = 12;
  QStringList movies;
  for (int f = 0; f < 3; ++f) {
    movies.append(dir.path(QStringLiteral("small-%1.mp4").arg(f)));
    desc.pixel = [f](int index, int x, int y) { return QColor((index * 9 + x) % 256, (y + f * 60) % 256, 90); };
    ASSERT_EQ(test::writeTestClip(movies.last(), desc), QString());
  }
  for (const bool translucentTop : {false, true}) {
    SCOPED_TRACE(translucentTop ? "translucent top clip" : "opaque top clip");
    Timeline timeline;
    timeline.settings.resolution = {1920, 1080};
    timeline.settings.frameRate = FrameRate::fps30;
    for (int t = 0; t < 3; ++t) {
      Clip clip;
      clip.id = uuid(100 + t);
      clip.assetID = uuid(t + 1);
      clip.kind = ClipKind::media;
      clip.mediaKind = CardKind::video;
      clip.startTime = 0;
      clip.duration = clip.sourceDuration = 0.4;
      Track track;
      track.id = uuid(200 + t);
      track.type = Track::TrackType::video;
      track.clips = {clip};
      timeline.tracks.append(track);
    }
    if (translucentTop) {
      Clip::setBaseModifierValue(timeline.tracks[0].clips[0].modifiers, Clip::kOpacityKindID,
                                 Clip::kOpacityParameter, 0.6);
    }
    const auto built = CompositionPlayerItem::build(
        timeline,
        [&](const QUuid& id) -> std::optional<QUrl> {
          for (int f = 0; f < 3; ++f) {
            if (id == uuid(f + 1)) return QUrl::fromLocalFile(movies.at(f));
          }
          return std::nullopt;
        },
        std::atomic<bool>(false));
    const auto* item = std::get_if<std::shared_ptr<const PlayerItem>>(&built);
    ASSERT_TRUE(item && *item);
    std::unique_ptr<PlayerFrameSource> playback = (*item)->makeFrameSource();
    ASSERT_TRUE(playback);
    // The clip under a translucent top one shows through it and covers the third.
    const int shown = translucentTop ? 2 : 1;
    for (int frame = 0; frame < 6; ++frame) {
      SCOPED_TRACE(frame);
      ResamplingCount count;
      const std::optional<QImage> image = playback->frame(frame / 30.0);
      ASSERT_TRUE(image);
      ASSERT_EQ(image->size(), QSize(1920, 1080));
      // Each shown clip's 180 rows and the transparent row beyond each edge at the frame's 1920 columns, with room
      // for the rows read again where two threads' runs of bands meet and for the few columns at the frame's edges
      // where the clips under an opaque one show through its soft edge; drawn band by band on its own, a clip's
      // rows would be resampled four times over.
      EXPECT_LE(count.pixels(), std::int64_t(shown) * 182 * 1920 * 3 / 2);
      EXPECT_GT(count.pixels(), std::int64_t(shown) * 180 * 1920);
      // An opaque top clip goes from its resampled rows straight to the frame's bytes: only its soft edges, three
      // pixels wide, are drawn in floats and converted, not every pixel of the frame a second time.
      if (!translucentTop) {
        EXPECT_LE(count.convertedPixels(), 1920 * 1080 - 1914 * 1074);
      }
    }
  }
}

}  // namespace
}  // namespace vorn
