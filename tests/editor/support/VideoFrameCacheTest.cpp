#include "editor/VideoFrameCache.h"

#include "MediaCacheTesting.h"
#include "mediasupport/ChangingPicture.h"
#include "mediasupport/PictureDifference.h"
#include "mediasupport/TestClip.h"
#include "mediasupport/TestDng.h"
#include "platform/BackgroundPriority.h"
#include "platform/ProcessKeeps.h"
#include "platform/image/PictureReader.h"
#include "support/FileChange.h"
#include "support/QuietClock.h"
#include "support/TempDir.h"

#include <QFile>
#include <QImage>
#include <QSemaphore>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <set>
#include <thread>

namespace vorn {
namespace {

using test::runEventsUntil;

// A frame source that makes plain grey frames of a chosen size, or hands the work to another source, and can fail
// a file, fail chosen sample times and hold the first frame of a load until the test lets it go.
class ScriptedFrameSource final : public FilmstripFrameSource {
 public:
  std::shared_ptr<FilmstripFrameSource> inner;
  QSize frameSize{4, 10};
  std::atomic<bool> failOpen{false};
  std::atomic<int> opens{0};
  // Sample times (rounded to milliseconds) whose frame fails.
  std::set<long long> failingMilliseconds;
  // When set, each load waits for one release of it before its first frame.
  QSemaphore* gate = nullptr;
  // The nice value of the thread that reads the first frame, and of a thread it starts (as a decoder starts its own);
  // -100 until read.
  std::atomic<int> readerNiceness{-100};
  std::atomic<int> startedNiceness{-100};
  // How many frames the loads asked for.
  std::atomic<int> framesAsked{0};

  std::unique_ptr<Reader> openVideo(const QString& path) override {
    ++opens;
    if (failOpen) return nullptr;
    std::unique_ptr<Reader> wrapped;
    if (inner) {
      wrapped = inner->openVideo(path);
      if (!wrapped) return nullptr;
    }
    return std::make_unique<ScriptedReader>(*this, std::move(wrapped));
  }
  std::optional<QImage> stillThumbnail(const QString& path) override {
    return inner ? inner->stillThumbnail(path) : std::nullopt;
  }

 private:
  class ScriptedReader final : public Reader {
   public:
    ScriptedReader(ScriptedFrameSource& source, std::unique_ptr<Reader> inner)
        : m_source(source), m_inner(std::move(inner)) {}
    std::optional<QImage> frame(double seconds, const WorkStop& stop) override {
      ++m_source.framesAsked;
      if (m_first && m_source.gate) m_source.gate->acquire();
      if (m_first) {
        m_source.readerNiceness = currentThreadNiceness();
        std::thread started([this] { m_source.startedNiceness = currentThreadNiceness(); });
        started.join();
      }
      m_first = false;
      if (m_source.failingMilliseconds.contains(std::llround(seconds * 1000))) return std::nullopt;
      if (m_inner) return m_inner->frame(seconds, stop);
      QImage image(m_source.frameSize, QImage::Format_Grayscale8);
      image.fill(Qt::gray);
      return image;
    }

   private:
    ScriptedFrameSource& m_source;
    std::unique_ptr<Reader> m_inner;
    bool m_first = true;
  };
};

struct VideoFrameCacheTest : ::testing::Test {
  std::unique_ptr<HardwareProfile> profile = test::entryMachineProfile();
  std::shared_ptr<ScriptedFrameSource> source = std::make_shared<ScriptedFrameSource>();
  std::int64_t budget = std::numeric_limits<std::int64_t>::max();
  std::shared_ptr<VideoFrameCache> cache =
      VideoFrameCache::create({profile.get(), source, [this] { return budget; }, nullptr});

  struct Answer {
    bool arrived = false;
    std::optional<ClipFrames> frames;
  };

  // Asks for the frames and returns the answer slot, filled when the reply comes.
  std::shared_ptr<Answer> ask(const QString& file, double time, double pixelsPerSecond = 25, double duration = 60) {
    auto answer = std::make_shared<Answer>();
    cache->frames(QUrl::fromLocalFile(file), duration, pixelsPerSecond, time, nullptr,
                  [answer](std::optional<ClipFrames> frames) {
                    answer->arrived = true;
                    answer->frames = std::move(frames);
                  });
    return answer;
  }
  std::optional<ClipFrames> fetch(const QString& file, double time, double pixelsPerSecond = 25, double duration = 60) {
    auto answer = ask(file, time, pixelsPerSecond, duration);
    runEventsUntil([&] { return answer->arrived; });
    return answer->frames;
  }
};

TEST(VideoFrameCacheKeys, ZoomPicksTheTierAndTimePicksTheChunk) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct TierCase {
    double pixelsPerSecond;
    double tier;
  };
  for (const TierCase& c :
       {TierCase{25, 0.25}, {25.01, 0.5}, {50, 0.5}, {100, 1}, {200, 2}, {400, 4}, {400.01, 8}, {nan, 8}, {-5, 0.25}}) {
    EXPECT_EQ(VideoFrameCache::tierFor(c.pixelsPerSecond), c.tier) << c.pixelsPerSecond;
  }
  struct ChunkCase {
    double time;
    double duration;
    std::int64_t chunk;
  };
  for (const ChunkCase& c : {ChunkCase{9.99, 60, 0},
                             {10, 60, 1},
                             {-3, 60, 0},
                             {nan, 60, 0},
                             {35, 60, 3},
                             // Times no chunk number can hold take the last chunk that starts before the end.
                             {inf, 60, 5},
                             {1e300, 45, 4},
                             {inf, 0, 0},
                             {inf, nan, 0}}) {
    EXPECT_EQ(VideoFrameCache::chunkIndexFor(c.time, c.duration), c.chunk) << c.time << " of " << c.duration;
  }
}

// A filmstrip is decoded while the monitor decodes the same movie for a person dragging the playhead: its reader, and
// the threads the reader starts, run below the nice value of the rest of the application, so that they give way.
TEST_F(VideoFrameCacheTest, FilmstripsAreReadBelowTheApplicationsOwnPriority) {
  const int application = currentThreadNiceness();
  ASSERT_TRUE(fetch(QStringLiteral("/clips/a.mov"), 0));
  EXPECT_GT(source->readerNiceness.load(), application);
  EXPECT_EQ(source->startedNiceness.load(), source->readerNiceness.load());
  EXPECT_EQ(currentThreadNiceness(), application) << "the main thread was lowered";
}

TEST_F(VideoFrameCacheTest, AnInfiniteTimeLoadsTheLastChunkInsteadOfOverflowing) {
  const auto frames = fetch(QStringLiteral("/clips/a.mov"), std::numeric_limits<double>::infinity(), 25, 45);
  ASSERT_TRUE(frames);
  // Chunk 4 covers 40 to 45 s: at 0.25 fps one sample, at 42 s.
  EXPECT_EQ(frames->images.size(), 1);
  EXPECT_DOUBLE_EQ(frames->localStartTime, 42);
}

TEST_F(VideoFrameCacheTest, AChunkAtOrPastTheDurationAnswersNothingAtOnceWithoutLoading) {
  for (const double duration : {30.0, 25.0}) {
    auto answer = ask(QStringLiteral("/clips/a.mov"), 31, 25, duration);
    EXPECT_TRUE(answer->arrived);
    EXPECT_FALSE(answer->frames);
  }
  EXPECT_EQ(source->opens, 0);
  EXPECT_FALSE(cache->isLoading({QUrl::fromLocalFile(QStringLiteral("/clips/a.mov")), 0.25, 3}));
}

TEST_F(VideoFrameCacheTest, RequestsMadeWhileALoadRunsShareItAndOnlyLaterHitsRenewTheAge) {
  QSemaphore gate;
  source->gate = &gate;
  auto first = ask(QStringLiteral("/clips/a.mov"), 1);
  auto second = ask(QStringLiteral("/clips/a.mov"), 9);
  gate.release(4);
  runEventsUntil([&] { return first->arrived && second->arrived; });
  EXPECT_EQ(source->opens, 1);
  ASSERT_TRUE(first->frames && second->frames);
  // 0.25 fps over 0 to 20 s: 2, 6, 10, 14 and 18 s.
  EXPECT_EQ(first->frames->images.size(), 5);
  EXPECT_EQ(second->frames->images.size(), 5);
  EXPECT_DOUBLE_EQ(first->frames->localStartTime, 2);

  ASSERT_TRUE(fetch(QStringLiteral("/clips/b.mov"), 1));
  const VideoFrameCache::CacheKey a{QUrl::fromLocalFile(QStringLiteral("/clips/a.mov")), 0.25, 0};
  const VideoFrameCache::CacheKey b{QUrl::fromLocalFile(QStringLiteral("/clips/b.mov")), 0.25, 0};
  EXPECT_EQ(cache->keysByAge(), (QList<VideoFrameCache::CacheKey>{a, b}));
  auto hit = ask(QStringLiteral("/clips/a.mov"), 5);
  EXPECT_TRUE(hit->arrived);
  EXPECT_EQ(cache->keysByAge(), (QList<VideoFrameCache::CacheKey>{b, a}));
}

TEST_F(VideoFrameCacheTest, AClearWhileRequestsWaitAnswersNothingAndStoresNothing) {
  QSemaphore gate;
  source->gate = &gate;
  auto first = ask(QStringLiteral("/clips/a.mov"), 1);
  auto second = ask(QStringLiteral("/clips/a.mov"), 2);
  cache->removeAll();
  gate.release();
  runEventsUntil([&] { return first->arrived && second->arrived; });
  EXPECT_FALSE(first->frames);
  EXPECT_FALSE(second->frames);
  EXPECT_EQ(cache->heldCount(), 0);
  EXPECT_EQ(cache->totalBytes(), 0);

  // The next request loads afresh.
  source->gate = nullptr;
  EXPECT_TRUE(fetch(QStringLiteral("/clips/a.mov"), 1));
}

// The display goes away while a long movie's filmstrip is read: nothing tears the cache down on that road, and the
// process's end waits for its pool. The load stops at its next frame as the work ends, as a clear stops it; it went on
// through every frame of its span (of seconds each for a 4K movie) and held the end past its bound.
TEST_F(VideoFrameCacheTest, ALoadUnderWayStopsAsTheWorkEnds) {
  QSemaphore gate;
  source->gate = &gate;
  auto answer = ask(QStringLiteral("/clips/a.mov"), 1);
  // Its first frame under way.
  runEventsUntil([&] { return source->framesAsked.load() == 1; });
  {
    const processkeeps::WorkEnding ending;
    gate.release();
    runEventsUntil([&] { return answer->arrived; });
  }
  EXPECT_FALSE(answer->frames);
  EXPECT_EQ(source->framesAsked.load(), 1) << "the load read on past the end's beginning";
  EXPECT_EQ(cache->heldCount(), 0);
}

TEST_F(VideoFrameCacheTest, AFailingKeyLogsOncePerStreak) {
  test::MediaLogCapture log;
  const QString file = QStringLiteral("/clips/broken.mov");
  const QString line = QStringLiteral("VideoFrameCache extraction unavailable url=broken.mov fps=0.250000 chunk=0");
  source->failOpen = true;
  EXPECT_FALSE(fetch(file, 1));
  EXPECT_FALSE(fetch(file, 2));
  EXPECT_EQ(source->opens, 2) << "a failed key is tried again";
  EXPECT_EQ(log.linesContaining(line).size(), 1);

  source->failOpen = false;
  EXPECT_TRUE(fetch(file, 1));
  budget = 0;
  cache->trimToBudget();
  ASSERT_EQ(cache->heldCount(), 0);
  source->failOpen = true;
  EXPECT_FALSE(fetch(file, 1));
  EXPECT_EQ(log.linesContaining(line).size(), 2);
}

TEST_F(VideoFrameCacheTest, EvictsTheOldestOnlyWhenTheBytesExceedTheBudget) {
  // Five 4 x 10 grey frames a chunk: 200 bytes.
  ASSERT_TRUE(fetch(QStringLiteral("/clips/a.mov"), 1));
  ASSERT_TRUE(fetch(QStringLiteral("/clips/b.mov"), 1));
  ASSERT_EQ(cache->totalBytes(), 400);

  budget = 400;
  cache->trimToBudget();
  EXPECT_EQ(cache->heldCount(), 2);

  budget = 399;
  cache->trimToBudget();
  ASSERT_EQ(cache->heldCount(), 1);
  EXPECT_TRUE(cache->heldFrames({QUrl::fromLocalFile(QStringLiteral("/clips/b.mov")), 0.25, 0}));
  EXPECT_EQ(cache->totalBytes(), 200);

  // A fraction of 0 or less empties the cache; any other trims to the budget.
  cache->trim(0.5);
  EXPECT_EQ(cache->heldCount(), 1);
  cache->trim(0);
  EXPECT_EQ(cache->heldCount(), 0);
  EXPECT_EQ(cache->currentBytes(), 0);
}

// A still (a JPEG named in capitals, a camera's raw file) repeats one thumbnail, the picture reader's, along its strip
// and never opens as a movie. A DNG was read by FFmpeg as a movie of its sensor's undeveloped mosaic.
TEST_F(VideoFrameCacheTest, AStillRepeatsOneThumbnailOfItsPictureAndIsChargedPerSlot) {
  test::TempDir dir;
  QImage scene(400, 300, QImage::Format_RGB32);
  for (int y = 0; y < scene.height(); ++y) {
    for (int x = 0; x < scene.width(); ++x) scene.setPixel(x, y, qRgb(255, 230 - y / 2, x * 255 / 400));
  }
  QFile dng(dir.path(QStringLiteral("SHOT.DNG")));
  ASSERT_TRUE(dng.open(QIODevice::WriteOnly));
  dng.write(test::testDng(scene));
  dng.close();
  const QString jpeg = dir.path(QStringLiteral("photo.JPG"));
  ASSERT_TRUE(scene.save(jpeg, "JPG"));
  source->inner = FilmstripFrameSource::standard();

  for (const QString& file : {jpeg, dng.fileName()}) {
    SCOPED_TRACE(file.toStdString());
    cache->removeAll();
    const auto frames = fetch(file, 0, 100, 20);
    ASSERT_TRUE(frames);
    EXPECT_EQ(source->opens, 0) << "a still never opens as video";
    ASSERT_EQ(frames->images.size(), 20);
    const QImage& thumbnail = frames->images.front();
    EXPECT_EQ(thumbnail.size(), QSize(128, 96));
    PictureReader reader(file);
    const QImage picture = reader.read().scaled(thumbnail.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_GE(test::picturePSNR(thumbnail.convertToFormat(QImage::Format_RGB32),
                                picture.convertToFormat(QImage::Format_RGB32)),
              35.0);
    for (const QImage& image : frames->images) EXPECT_EQ(image.cacheKey(), thumbnail.cacheKey());
    EXPECT_EQ(cache->totalBytes(), 20LL * thumbnail.height() * thumbnail.bytesPerLine());
  }
}

TEST_F(VideoFrameCacheTest, AFailedFrameIsFilledSoLaterFramesKeepTheirTimes) {
  test::TempDir dir;
  const QString file = dir.path(QStringLiteral("colours.mkv"));
  test::TestClipRecipe desc;
  desc.codec = QStringLiteral("ffv1");
  desc.framesPerSecond = 2;
  desc.frameCount = 40;
  desc.bFrames = 0;
  ASSERT_EQ(test::writeTestClip(file, desc), QString());
  source->inner = FilmstripFrameSource::standard();
  // At 1 fps the samples fall at 0.5, 1.5, ... 19.5 s; the fourth (3.5 s) fails.
  source->failingMilliseconds = {3500};

  const auto frames = fetch(file, 0, 100, 20);
  ASSERT_TRUE(frames);
  ASSERT_EQ(frames->images.size(), 20);
  for (int i = 0; i < 20; ++i) {
    const double time = frames->localStartTime + i / frames->fps;
    // The failed slot shows its earlier neighbour; every other slot the frame of its own time.
    const double shownTime = i == 3 ? time - 1 : time;
    const QImage& image = frames->images[i];
    const QColor colour = image.pixelColor(image.width() / 2, image.height() / 2);
    EXPECT_EQ(test::testClipIndexOf(colour), static_cast<int>(std::floor(shownTime * 2)) % 27) << "slot " << i;
  }
}

// A lane's filmstrip is of its file as it is now, whichever kind of file it is and however it changed: touched,
// another file renamed over it, written anew in place. Once the watch of the files has found the change, the frames
// of the earlier state have gone back, before the lane asks again; the lane that asks then is given the new
// pictures, and the cache holds those alone. The frames were kept by file name, zoom and time: the lane showed the
// file as it was first read until the application started again.
TEST_F(VideoFrameCacheTest, AFilmstripIsOfItsFileAsItIsNowAfterEachKindOfChange) {
  const QSize size(128, 96);
  source->inner = FilmstripFrameSource::standard();
  for (const auto& kind : test::kChangingPictureKinds) {
    SCOPED_TRACE(kind.name);
    test::TempDir dir;
    const QString path = dir.write(QStringLiteral("clip.") + test::changingPictureSuffix(kind.kind),
                                   test::changingPictureBytes(kind.kind, size, 0));
    test::QuietWatch w;
    cache = VideoFrameCache::create({profile.get(), source, [this] { return budget; }, nullptr, &w.watch});
    // Every frame of the strip shows the version.
    const auto shown = [&]() -> std::optional<int> {
      const std::optional<ClipFrames> frames = fetch(path, 0, 800, 2);
      if (!frames || frames->images.isEmpty()) return std::nullopt;
      const int first = test::shownPictureVersion(frames->images.front());
      for (const QImage& image : frames->images) {
        if (test::shownPictureVersion(image) != first) return -1;
      }
      return first;
    };
    ASSERT_EQ(shown(), 0);
    const std::int64_t oneState = cache->totalBytes();
    ASSERT_GT(oneState, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.watch.isLooking(); }, test::kHangMilliseconds));
    int version = 0;
    for (const auto& c : test::kEachFileChangeInTurn) {
      SCOPED_TRACE(c.name);
      if (c.change != test::FileChange::touched) ++version;
      ASSERT_EQ(test::changeFile(path, c.change, test::changingPictureBytes(kind.kind, size, version), 10), QString());
      ASSERT_TRUE(w.heardWithin()) << "the change was not found";
      EXPECT_EQ(cache->totalBytes(), 0) << "the earlier state's frames are still held";
      EXPECT_EQ(shown(), version % 2);
      EXPECT_EQ(cache->totalBytes(), oneState);
    }
    // Before its watch goes.
    cache.reset();
  }
}

TEST_F(VideoFrameCacheTest, AFileWithoutAnyDecodableFrameGivesNothing) {
  source->failingMilliseconds = {2000, 6000, 10000, 14000, 18000};
  EXPECT_FALSE(fetch(QStringLiteral("/clips/a.mov"), 1));
  EXPECT_EQ(cache->heldCount(), 0);
}

}  // namespace
}  // namespace vorn
