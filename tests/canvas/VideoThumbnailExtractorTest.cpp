/*
 * Tests the extractor that turns video files into cached posters and single frames. Most cache and
 * queue tests swap the decoder for PosterGate or a lambda, so they control when a decode ends and
 * what it costs; the clip tests encode small files and decode them for real. Requests return
 * futures, are joined by asset and tier, and wait for one of a limited number of slots. Finished
 * posters go into a cache with a byte budget that drops the least recently used entry.
 */
#include "canvas/cards/VideoThumbnailExtractor.h"
#include "platform/media/RationalTime.h"
#include "platform/media/VideoFrameReader.h"

#include "mediasupport/TestClip.h"
#include "support/TempDir.h"

#include <QFile>
#include <QImage>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>

namespace vorn {
namespace {

constexpr std::int64_t kPosterMiB = 1024 * 1024;

// A poster decoder the test lets finish one at a time; it records the files in the order their decodes began.
class PosterGate {
 public:
  // The callable keeps a bare pointer to the gate, so the gate must outlive the decodes; the tests
  // declare it before the extractor for that reason.
  VideoThumbnailExtractor::PosterDecoder decoder(int width = 8, int height = 8) {
    return [this, width, height](const QString& path, QSize) -> std::optional<QImage> {
      std::unique_lock lock(m_mutex);
      m_started.append(path);
      // Decodes and waitForStarted() wait on the same condition variable for different things, so
      // each change wakes all waiters; waking just one could pick a thread whose condition is
      // still false.
      m_changed.notify_all();
      m_changed.wait(lock, [this] { return m_open > 0; });
      // Each decode uses up one permit. Permits add up like a semaphore's, so open() may be called
      // before the decode it is meant for has begun.
      --m_open;
      QImage image(width, height, QImage::Format_RGBA8888);
      image.fill(Qt::green);
      return image;
    };
  }
  void open(int count = 1) {
    std::lock_guard lock(m_mutex);
    m_open += count;
    m_changed.notify_all();
  }
  // Returns when that many decodes have begun, whether or not they have finished. It has no
  // timeout.
  void waitForStarted(int count) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_started.size() >= count; });
  }
  QStringList started() {
    std::lock_guard lock(m_mutex);
    return m_started;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  QStringList m_started;
  int m_open = 0;
};

// Slots and budget are passed as callables. Only the poster decoder is replaced, so frame()
// requests don't go through it and never appear in a PosterGate's list.
std::shared_ptr<VideoThumbnailExtractor> makeExtractor(VideoThumbnailExtractor::PosterDecoder decoder, int slots = 2,
                                                       std::int64_t budget = 64 * kPosterMiB) {
  VideoThumbnailExtractor::Options options;
  options.slotCount = [slots] { return slots; };
  options.byteBudget = [budget] { return budget; };
  options.posterDecoder = std::move(decoder);
  return VideoThumbnailExtractor::create(std::move(options));
}

QUrl videoURL(const QString& name) { return QUrl::fromLocalFile(QStringLiteral("/nowhere/") + name); }

TEST(VideoThumbnailExtractorTest, TiersAndPosterSizes) {
  EXPECT_EQ(videoThumbnailTierFromRawValue(0), VideoThumbnailTier::standard);
  EXPECT_EQ(videoThumbnailTierFromRawValue(1), VideoThumbnailTier::full);
  EXPECT_EQ(videoThumbnailTierFromRawValue(2), std::nullopt);
  EXPECT_EQ(videoThumbnailTierFromRawValue(-1), std::nullopt);
  // The tighter side sets the scale: 1080 × 1920 at standard shrinks by 480 / 1920 = 0.25 to 270 ×
  // 480. Fractions end on whole pixels: 1920 × 1080 works out at 853.33 wide and is expected as
  // 854, and 2000 × 500 at 213.5 high is expected as 214.
  const struct {
    QSize natural;
    VideoThumbnailTier tier;
    QSize poster;
  } cases[] = {
      {{1920, 1080}, VideoThumbnailTier::standard, {854, 480}},
      {{1080, 1920}, VideoThumbnailTier::standard, {270, 480}},
      {{1920, 1080}, VideoThumbnailTier::full, {1280, 720}},
      {{3840, 2160}, VideoThumbnailTier::full, {1280, 720}},
      {{640, 360}, VideoThumbnailTier::standard, {640, 360}},  // never enlarged
      {{1000, 1000}, VideoThumbnailTier::standard, {480, 480}},
      {{2000, 500}, VideoThumbnailTier::standard, {854, 214}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(videoPosterSize(c.natural, videoThumbnailMaxSize(c.tier)), c.poster)
        << c.natural.width() << "x" << c.natural.height();
  }
  // A default QSize sets no limit, so the natural size comes back.
  EXPECT_EQ(videoPosterSize(QSize(1920, 1080), QSize()), QSize(1920, 1080));
}

TEST(VideoThumbnailExtractorTest, JoinedRequestsShareOneExtractionAndTiersDoNot) {
  PosterGate gate;
  auto extractor = makeExtractor(gate.decoder());
  const QUuid asset = QUuid::createUuid();
  auto first = extractor->thumbnail(videoURL("a.mp4"), asset, VideoThumbnailTier::standard);
  // Another URL for the same asset and tier is the same poster.
  auto second = extractor->thumbnail(videoURL("moved.mp4"), asset, VideoThumbnailTier::standard);
  // One permit has to serve both futures; if the second request had started its own decode, one of
  // the waits below would hang.
  gate.open();
  first.waitForFinished();
  second.waitForFinished();
  ASSERT_TRUE(first.result().has_value());
  ASSERT_TRUE(second.result().has_value());
  // Copies of a QImage share their cache key as long as they share pixels, so equal keys show that
  // both callers got the same image and not two alike.
  EXPECT_EQ(first.result()->cacheKey(), second.result()->cacheKey());
  EXPECT_EQ(gate.started().size(), 1);
  EXPECT_EQ(extractor->entryCount(), 1);

  auto full = extractor->thumbnail(videoURL("a.mp4"), asset, VideoThumbnailTier::full);
  // The tier is part of the key, so the same asset needs a second decode and a second permit.
  gate.open();
  full.waitForFinished();
  EXPECT_TRUE(full.result().has_value());
  EXPECT_EQ(gate.started().size(), 2);
  EXPECT_EQ(extractor->entryCount(), 2);
  EXPECT_TRUE(extractor->contains(asset, VideoThumbnailTier::standard));
  EXPECT_TRUE(extractor->contains(asset, VideoThumbnailTier::full));
}

TEST(VideoThumbnailExtractorTest, RemoveAllDuringExtractionAnswersNothingToEveryCaller) {
  PosterGate gate;
  auto extractor = makeExtractor(gate.decoder());
  const QUuid asset = QUuid::createUuid();
  auto first = extractor->thumbnail(videoURL("a.mp4"), asset, VideoThumbnailTier::standard);
  // The clear has to come while the decode is running, so the test waits until it has begun.
  gate.waitForStarted(1);
  extractor->removeAll();
  EXPECT_EQ(extractor->clearGeneration(), 1u);
  // Made after the clear while the stale extraction still runs: it joins it and gets nothing too.
  auto joined = extractor->thumbnail(videoURL("a.mp4"), asset, VideoThumbnailTier::standard);
  gate.open();
  first.waitForFinished();
  joined.waitForFinished();
  EXPECT_FALSE(first.result().has_value());
  EXPECT_FALSE(joined.result().has_value());
  EXPECT_EQ(extractor->entryCount(), 0);
  EXPECT_EQ(extractor->currentBytes(), 0);
  // The stale extraction has finished by now, so this request starts a decode of its own, the
  // second one recorded, and its poster is kept.
  auto fresh = extractor->thumbnail(videoURL("a.mp4"), asset, VideoThumbnailTier::standard);
  gate.open();
  fresh.waitForFinished();
  EXPECT_TRUE(fresh.result().has_value());
  EXPECT_EQ(gate.started().size(), 2);
}

TEST(VideoThumbnailExtractorTest, EntryTierServesWaitingExtractionsInArrivalOrder) {
  PosterGate gate;
  // A single slot makes the order visible: the first request holds it, and the two posters and the
  // frame behind it make up the three that wait.
  auto extractor = makeExtractor(gate.decoder(), 1);
  auto first = extractor->thumbnail(videoURL("1.mp4"), QUuid::createUuid(), VideoThumbnailTier::standard);
  gate.waitForStarted(1);
  auto second = extractor->thumbnail(videoURL("2.mp4"), QUuid::createUuid(), VideoThumbnailTier::standard);
  auto third = extractor->thumbnail(videoURL("3.mp4"), QUuid::createUuid(), VideoThumbnailTier::standard);
  auto frame = extractor->frame(videoURL("4.mp4"), 2.0, QSize());
  EXPECT_EQ(extractor->activeExtractions(), 1);
  EXPECT_EQ(extractor->waitingExtractions(), 3);
  EXPECT_EQ(gate.started().size(), 1);
  gate.open();
  // Finishing the first decode frees the slot for the second, which then blocks for lack of a
  // permit, so the count stays at two until open(2).
  gate.waitForStarted(2);
  EXPECT_EQ(gate.started().size(), 2);
  gate.open(2);
  first.waitForFinished();
  second.waitForFinished();
  third.waitForFinished();
  EXPECT_EQ(gate.started(), (QStringList{QStringLiteral("/nowhere/1.mp4"), QStringLiteral("/nowhere/2.mp4"),
                                         QStringLiteral("/nowhere/3.mp4")}));
  // The frame takes the slot last, so it has to finish before the active count can be 0. Its
  // result is not checked, as the file does not exist.
  frame.waitForFinished();
  EXPECT_EQ(extractor->activeExtractions(), 0);
}

TEST(VideoThumbnailExtractorTest, ByteBudgetEvictsLeastRecentlyUsedAndHitsAdvanceTheClock) {
  // 100 × 100 RGBA posters cost 40,000 bytes; the budget holds two.
  auto extractor = makeExtractor(
      [](const QString&, QSize) {
        QImage image(100, 100, QImage::Format_RGBA8888);
        image.fill(Qt::blue);
        return std::optional<QImage>(image);
      },
      2, 80000);
  const QUuid a = QUuid::createUuid();
  const QUuid b = QUuid::createUuid();
  const QUuid c = QUuid::createUuid();
  // Waits for each request before the next, so that accesses are numbered in a known order.
  const auto request = [&](const QUuid& asset) {
    auto future = extractor->thumbnail(videoURL("x.mp4"), asset, VideoThumbnailTier::standard);
    future.waitForFinished();
    return future.result();
  };
  ASSERT_TRUE(request(a));
  ASSERT_TRUE(request(b));
  EXPECT_EQ(extractor->accessClock(), 2u);
  ASSERT_TRUE(request(a));  // a hit: a becomes the newest
  EXPECT_EQ(extractor->accessClock(), 3u);
  EXPECT_EQ(extractor->lastAccess(a, VideoThumbnailTier::standard), 3u);
  // The accesses now stand at a = 3 and b = 2. Adding c would bring the total to 120,000 bytes
  // against 80,000, so b, the oldest, goes.
  ASSERT_TRUE(request(c));
  EXPECT_TRUE(extractor->contains(a, VideoThumbnailTier::standard));
  EXPECT_FALSE(extractor->contains(b, VideoThumbnailTier::standard));
  EXPECT_TRUE(extractor->contains(c, VideoThumbnailTier::standard));
  EXPECT_EQ(extractor->currentBytes(), 80000);

  // Trimming to 0.5 leaves both entries in place, although they fill the whole budget. Trimming to
  // 0 acts as a full clear: it also sets the access clock back to 0 and raises the clear
  // generation.
  extractor->trim(0.5);
  EXPECT_EQ(extractor->entryCount(), 2);
  extractor->trim(0);
  EXPECT_EQ(extractor->entryCount(), 0);
  EXPECT_EQ(extractor->currentBytes(), 0);
  EXPECT_EQ(extractor->accessClock(), 0u);
  EXPECT_EQ(extractor->clearGeneration(), 1u);
}

TEST(VideoThumbnailExtractorTest, PosterLargerThanTheBudgetReachesTheCallerButIsNotKept) {
  auto extractor = makeExtractor(
      [](const QString&, QSize) {
        QImage image(100, 100, QImage::Format_RGBA8888);
        image.fill(Qt::blue);
        return std::optional<QImage>(image);
      },
      2, 1000);
  auto future = extractor->thumbnail(videoURL("x.mp4"), QUuid::createUuid(), VideoThumbnailTier::standard);
  future.waitForFinished();
  EXPECT_TRUE(future.result().has_value());
  EXPECT_EQ(extractor->entryCount(), 0);
  EXPECT_EQ(extractor->currentBytes(), 0);
}

TEST(VideoThumbnailExtractorTest, FramesAtTimesThatAreNotFiniteGiveNothing) {
  // Decoders run on other threads, so the counter is atomic.
  std::atomic<int> decodes = 0;
  VideoThumbnailExtractor::Options options;
  options.frameDecoder = [&decodes](const QString&, double, QSize) {
    ++decodes;
    return std::optional<QImage>(QImage(4, 4, QImage::Format_RGBA8888));
  };
  auto extractor = VideoThumbnailExtractor::create(std::move(options));
  for (const double seconds : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity()}) {
    auto future = extractor->frame(videoURL("a.mp4"), seconds, QSize());
    future.waitForFinished();
    EXPECT_FALSE(future.result().has_value()) << seconds;
  }
  // Times that are not finite are turned away before decoding, and they leave no slot taken.
  EXPECT_EQ(decodes.load(), 0);
  EXPECT_EQ(extractor->activeExtractions(), 0);
  EXPECT_FALSE(VideoThumbnailExtractor::extractFrame(QStringLiteral("/nowhere/a.mp4"),
                                                     std::numeric_limits<double>::quiet_NaN(), QSize()));
}

// Clips encoded for the tests below; each frame is one solid colour that names its index.
class VideoPosterClipTest : public ::testing::Test {
 protected:
  QString writeClip(const QString& name, const test::TestClipRecipe& clip) {
    const QString path = m_dir.path(name);
    const QString error = test::writeTestClip(path, clip);
    // EXPECT is used because an ASSERT can't appear in a function that returns a value; after a
    // failure the path is still returned.
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return path;
  }
  QString dirPath(const QString& name) const { return m_dir.path(name); }

 private:
  // GoogleTest builds a new fixture for each test, so clips with the same name in different tests
  // don't collide.
  test::TempDir m_dir;
};

TEST_F(VideoPosterClipTest, PosterIsTheFrameAtOneSecondFittedToTheTier) {
  test::TestClipRecipe clip;
  clip.size = QSize(192, 108);
  // 24 frames at 12 per second last two seconds, so frame 12 begins at 12 / 12 = 1.0 s.
  clip.frameCount = 24;
  clip.framesPerSecond = 12;
  const QString path = writeClip(QStringLiteral("clip.mp4"), clip);
  const std::optional<QImage> poster = VideoThumbnailExtractor::extractPoster(path, QSize(96, 54));
  ASSERT_TRUE(poster.has_value());
  EXPECT_EQ(poster->size(), QSize(96, 54));
  // Frame 12 is on screen at 1.0 s.
  EXPECT_EQ(test::testClipIndexOf(poster->pixelColor(48, 27)), 12);
  // The same picture VideoFrameReader gives for 1.0 s at that size.
  auto reader = VideoFrameReader::open(path);
  ASSERT_TRUE(reader);
  auto frame = reader.value()->frame(RationalTime::fromSeconds(1.0), QSize(96, 54));
  ASSERT_TRUE(frame);
  // QImage equality also compares the format, so both sides are converted to the same one first.
  EXPECT_EQ(poster->convertToFormat(QImage::Format_RGBA8888),
            frame.value().image.convertToFormat(QImage::Format_RGBA8888));
}

TEST_F(VideoPosterClipTest, PortraitClipsAndShortClips) {
  test::TestClipRecipe portrait;
  portrait.size = QSize(64, 48);
  // The quarter turn makes the 64 × 48 clip 48 × 64 on screen. That fits within 854 × 480 and is
  // not enlarged; within 24 × 24 it shrinks by 24 / 64 = 0.375 to 18 × 24.
  portrait.rotation = 90;
  const QString turned = writeClip(QStringLiteral("portrait.mp4"), portrait);
  const std::optional<QImage> upright = VideoThumbnailExtractor::extractPoster(turned, QSize(854, 480));
  ASSERT_TRUE(upright.has_value());
  EXPECT_EQ(upright->size(), QSize(48, 64));
  EXPECT_EQ(VideoThumbnailExtractor::extractPoster(turned, QSize(24, 24))->size(), QSize(18, 24));

  // Half a second long: the poster is its last frame.
  test::TestClipRecipe brief;
  // Six frames at 12 per second end at 0.5 s, before the one-second mark, so the poster falls back
  // to the last frame, index 5.
  brief.frameCount = 6;
  brief.framesPerSecond = 12;
  const QString shortClip = writeClip(QStringLiteral("short.mp4"), brief);
  const std::optional<QImage> last = VideoThumbnailExtractor::extractPoster(shortClip, QSize(854, 480));
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(test::testClipIndexOf(last->pixelColor(32, 24)), 5);
}

TEST_F(VideoPosterClipTest, BadFilesGiveNoPosterAndGiveTheirSlotBack) {
  test::TestClipRecipe clip;
  const QString good = writeClip(QStringLiteral("good.mp4"), clip);
  QFile source(good);
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  const QByteArray bytes = source.readAll();
  // The file is closed when the lambda returns, so its content is on disk before an extraction
  // opens it.
  const auto write = [&](const QString& name, const QByteArray& content) {
    QFile file(dirPath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return file.fileName();
  };
  const QStringList bad = {
      dirPath(QStringLiteral("missing.mp4")),
      write(QStringLiteral("truncated.mp4"), bytes.left(bytes.size() / 3)),
      write(QStringLiteral("header-only.mp4"), bytes.left(64)),
      write(QStringLiteral("text.mp4"), QByteArray("not a video at all\n")),
      write(QStringLiteral("empty.mp4"), QByteArray()),
      write(QStringLiteral("noise.mov"), QByteArray(4096, '\x5a')),
  };
  auto extractor = makeExtractor(&VideoThumbnailExtractor::extractPoster, 1);
  // Ten rounds go through the six bad files and then repeat the first four. With a single slot, a
  // failure that kept it would leave the next round waiting for good. The new asset id each time
  // rules out joined requests.
  for (int round = 0; round < 10; ++round) {
    const QString& path = bad.at(round % bad.size());
    auto future = extractor->thumbnail(QUrl::fromLocalFile(path), QUuid::createUuid(), VideoThumbnailTier::standard);
    future.waitForFinished();
    EXPECT_FALSE(future.result().has_value()) << path.toStdString();
  }
  EXPECT_EQ(extractor->activeExtractions(), 0);
  EXPECT_EQ(extractor->waitingExtractions(), 0);
  EXPECT_EQ(extractor->entryCount(), 0);
  // The one slot of the entry tier is free: a good request runs at once.
  auto future = extractor->thumbnail(QUrl::fromLocalFile(good), QUuid::createUuid(), VideoThumbnailTier::standard);
  EXPECT_EQ(extractor->waitingExtractions(), 0);
  future.waitForFinished();
  EXPECT_TRUE(future.result().has_value());
}

TEST_F(VideoPosterClipTest, FrameRequestsKeepTheNaturalSizeWhenAskedForNone) {
  test::TestClipRecipe clip;
  const QString path = writeClip(QStringLiteral("clip.mp4"), clip);
  auto extractor = makeExtractor(&VideoThumbnailExtractor::extractPoster);
  // 0.5 s falls on frame 6 of this clip. The invalid size keeps the natural 64 × 48, and frames,
  // unlike posters, are not cached.
  auto natural = extractor->frame(QUrl::fromLocalFile(path), 0.5, QSize());
  natural.waitForFinished();
  ASSERT_TRUE(natural.result().has_value());
  EXPECT_EQ(natural.result()->size(), QSize(64, 48));
  EXPECT_EQ(test::testClipIndexOf(natural.result()->pixelColor(32, 24)), 6);
  EXPECT_EQ(extractor->entryCount(), 0);
}

}  // namespace
}  // namespace vorn
