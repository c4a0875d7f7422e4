/*
 * Tests the thumbnail cache from two sides: how it keeps track of requests, and what pictures its
 * decoder makes. Most of the request tests give a private cache a decoder that is held at a gate,
 * act on the cache while a decode is held, and then let it end, so the order of events is fixed
 * and not left to timing. The picture tests write files into a temporary folder, call the static
 * size and decode functions on them, and compare sizes and pixels with a reference. The last test
 * goes through the shared cache with its real decoder.
 */
#include "canvas/cards/ImageThumbnailCache.h"
#include "mediasupport/PictureDifference.h"
#include "mediasupport/TestPicture.h"
#include "platform/WorkPools.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDeadlineTimer>
#include <QImage>
#include <QImageWriter>
#include <QSemaphore>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace vorn {
namespace {

constexpr std::int64_t kMiB = 1024 * 1024;

// A decoder the test lets finish: every decode waits until the test opens the gate for it.
class GatedDecoder {
 public:
  // The returned function keeps a pointer to this gate, so the gate must outlive the decodes that
  // use it; the tests declare it before the cache. Path and requested size are ignored: the
  // picture is a square of 4-byte pixels, 8 × 8 × 4 = 256 bytes by default.
  ImageThumbnailCache::Decoder decoder(int edge = 8) {
    return [this, edge](const QString&, int) -> std::optional<QImage> {
      std::unique_lock lock(m_mutex);
      // Counted and announced before the wait, so that a test can see a decode running while it is
      // still held. Counted afterwards, waitForStarted would block until the gate had been opened.
      ++m_started;
      m_changed.notify_all();
      m_changed.wait(lock, [this] { return m_open > 0; });
      --m_open;
      QImage image(edge, edge, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::red);
      return image;
    };
  }
  // Permits add up and are kept, so one given before a decode starts lets it straight through.
  // They belong to no particular decode: each one that passes uses up one, and with two waiting,
  // open() lets go whichever takes the lock first.
  void open(int count = 1) {
    std::lock_guard lock(m_mutex);
    m_open += count;
    m_changed.notify_all();
  }
  // The count is a running total since the gate was made, not the number of decodes in progress,
  // so later steps of a test have to include the earlier starts.
  void waitForStarted(int count) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_started >= count; });
  }
  int started() {
    std::lock_guard lock(m_mutex);
    return m_started;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_started = 0;
  int m_open = 0;
};

// The default budget is far above what a handful of 256-byte pictures needs, so a test that wants
// eviction has to pass a smaller one.
std::shared_ptr<ImageThumbnailCache> makeCache(ImageThumbnailCache::Decoder decoder, int slots = 2,
                                               std::int64_t budget = 64 * kMiB) {
  ImageThumbnailCache::Options options;
  options.slotLimit = slots;
  options.byteBudget = [budget] { return budget; };
  options.decoder = std::move(decoder);
  return ImageThumbnailCache::create(std::move(options));
}

const QUrl kURL = QUrl::fromLocalFile(QStringLiteral("/nowhere/picture.jpg"));

TEST(ImageThumbnailCacheTest, JoinedRequestsShareOneDecode) {
  GatedDecoder gate;
  auto cache = makeCache(gate.decoder());
  const QUuid asset = QUuid::createUuid();
  // Both requests are made while the gate is shut, so the second cannot be answered from a stored
  // result. The single permit has to serve both: a second decode would find none left, and the
  // waits below would not end.
  auto first = cache->thumbnail(kURL, asset, std::nullopt, 512);
  auto second = cache->thumbnail(kURL, asset, std::nullopt, 512);
  gate.open();
  first.waitForFinished();
  second.waitForFinished();
  ASSERT_TRUE(first.result().has_value());
  ASSERT_TRUE(second.result().has_value());
  // Copies of a QImage that share their pixels have the same cacheKey, so this shows one picture
  // given to both, not two that look alike.
  EXPECT_EQ(first.result()->cacheKey(), second.result()->cacheKey());
  EXPECT_EQ(gate.started(), 1);
  EXPECT_TRUE(cache->contains(asset, std::nullopt, 512));
  // A request differing only in size decodes on its own.
  auto larger = cache->thumbnail(kURL, asset, std::nullopt, 1024);
  gate.open();
  larger.waitForFinished();
  EXPECT_EQ(gate.started(), 2);
}

TEST(ImageThumbnailCacheTest, RemoveAllDuringDecodeAnswersNothingToEveryWaiter) {
  GatedDecoder gate;
  auto cache = makeCache(gate.decoder());
  const QUuid asset = QUuid::createUuid();
  auto first = cache->thumbnail(kURL, asset, std::nullopt, 512);
  // The clear has to meet a decode that is already running; without this wait it could come before
  // the decoder was even called.
  gate.waitForStarted(1);
  cache->removeAll();
  // Made after the clear while the stale decode still runs: it joins that decode and gets nothing too.
  auto joined = cache->thumbnail(kURL, asset, std::nullopt, 512);
  gate.open();
  first.waitForFinished();
  joined.waitForFinished();
  EXPECT_FALSE(first.result().has_value());
  EXPECT_FALSE(joined.result().has_value());
  EXPECT_EQ(cache->entryCount(), 0);
  EXPECT_EQ(cache->currentBytes(), 0);
  // The first request after the decode ended starts a fresh one.
  auto fresh = cache->thumbnail(kURL, asset, std::nullopt, 512);
  gate.open();
  fresh.waitForFinished();
  EXPECT_TRUE(fresh.result().has_value());
  EXPECT_EQ(gate.started(), 2);
}

TEST(ImageThumbnailCacheTest, InvalidateDuringDecodeKeepsItsResult) {
  GatedDecoder gate;
  auto cache = makeCache(gate.decoder());
  const QUuid asset = QUuid::createUuid();
  auto request = cache->thumbnail(kURL, asset, std::nullopt, 512);
  gate.waitForStarted(1);
  // Unlike removeAll, invalidating the asset in mid-decode does not discard the result: it reaches
  // the caller and is stored. The second call below finds a stored entry and removes it with its
  // bytes.
  cache->invalidate(asset);
  gate.open();
  request.waitForFinished();
  EXPECT_TRUE(request.result().has_value());
  EXPECT_TRUE(cache->contains(asset, std::nullopt, 512));
  cache->invalidate(asset);
  EXPECT_EQ(cache->entryCount(), 0);
  EXPECT_EQ(cache->currentBytes(), 0);
}

TEST(ImageThumbnailCacheTest, ByteBudgetEvictsLeastRecentlyUsed) {
  GatedDecoder gate;
  // One picture takes 2048 × 2048 × 4 bytes = 16 MiB, the whole budget. The first therefore just
  // fits, and storing the second has to push it out.
  auto cache = makeCache(gate.decoder(2048), 2, 16 * kMiB);
  const QUuid a = QUuid::createUuid();
  const QUuid b = QUuid::createUuid();
  gate.open(2);
  cache->thumbnail(kURL, a, std::nullopt, 2048).waitForFinished();
  EXPECT_TRUE(cache->contains(a, std::nullopt, 2048)) << "exactly the budget stays";
  EXPECT_EQ(cache->currentBytes(), 16 * kMiB);
  cache->thumbnail(kURL, b, std::nullopt, 2048).waitForFinished();
  EXPECT_FALSE(cache->contains(a, std::nullopt, 2048));
  EXPECT_TRUE(cache->contains(b, std::nullopt, 2048));
  EXPECT_EQ(cache->currentBytes(), 16 * kMiB);
  // The one entry left outlives trim(0.5) even though it fills the whole budget by itself; trim(0)
  // removes it too.
  cache->trim(0.5);
  EXPECT_EQ(cache->entryCount(), 1);
  cache->trim(0);
  EXPECT_EQ(cache->entryCount(), 0);
}

TEST(ImageThumbnailCacheTest, ThumbnailLargerThanBudgetReachesCallerButIsNotKept) {
  GatedDecoder gate;
  // The picture takes 64 × 64 × 4 = 16384 bytes against a budget of 1024, so it could not fit even
  // in an empty cache.
  auto cache = makeCache(gate.decoder(64), 2, 1024);
  const QUuid asset = QUuid::createUuid();
  gate.open();
  auto request = cache->thumbnail(kURL, asset, std::nullopt, 512);
  request.waitForFinished();
  EXPECT_TRUE(request.result().has_value());
  EXPECT_EQ(cache->entryCount(), 0);
}

TEST(ImageThumbnailCacheTest, EntryTierRunsTwoDecodesAndQueuesTheThird) {
  GatedDecoder gate;
  auto cache = makeCache(gate.decoder(), 2);
  auto first = cache->thumbnail(kURL, QUuid::createUuid(), std::nullopt, 512);
  auto second = cache->thumbnail(kURL, QUuid::createUuid(), std::nullopt, 512);
  auto third = cache->thumbnail(kURL, QUuid::createUuid(), std::nullopt, 512);
  gate.waitForStarted(2);
  EXPECT_EQ(cache->activeDecodes(), 2);
  EXPECT_EQ(cache->queuedDecodes(), 1);
  EXPECT_EQ(gate.started(), 2);
  // One permit ends one of the two held decodes, and its slot goes to the third. Two decodes are
  // then held again, hence the two permits further down.
  gate.open();
  gate.waitForStarted(3);
  EXPECT_EQ(cache->queuedDecodes(), 0);
  gate.open(2);
  first.waitForFinished();
  second.waitForFinished();
  third.waitForFinished();
  EXPECT_TRUE(third.result().has_value());
  EXPECT_EQ(cache->entryCount(), 3);
}

// A decode that waits on a long call made elsewhere (a large picture's decode, handed on for seconds) gives its slot
// to the next decode meanwhile: a small picture's thumbnail asked after it comes at once on a machine of one slot, and
// the slot is the long one's again once its call ends. The small one waited for the large one's whole decode.
TEST(ImageThumbnailCacheTest, ADecodeWaitingOnALongCallGivesItsSlotToTheNext) {
  struct Held {
    QSemaphore started;
    QSemaphore release;
  };
  const auto held = std::make_shared<Held>();
  // A failed ASSERT returns from the test at once, and this destructor then still lets the long
  // call end and waits for the pools, so no blocked work is carried into later tests. After a
  // normal run its release only adds a permit that nobody takes. The semaphores are shared because
  // the decode uses them from another thread.
  struct LetGo {
    std::shared_ptr<Held> held;
    ~LetGo() {
      held->release.release();
      workpools::waitForDone(test::kHangMilliseconds);
    }
  } letGo{held};
  const QUrl large = QUrl::fromLocalFile(QStringLiteral("/nowhere/large.heic"));
  auto cache = makeCache(
      [held, large](const QString& path, int) -> std::optional<QImage> {
        if (path == large.toLocalFile()) {
          workpools::callLeftRunningAtTheEnd([held] {
            held->started.release();
            held->release.acquire();
          });
        }
        QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::red);
        return image;
      },
      1);
  auto waiting = cache->thumbnail(large, QUuid::createUuid(), std::nullopt, 512);
  ASSERT_TRUE(held->started.tryAcquire(1, test::kHangMilliseconds));
  auto small = cache->thumbnail(kURL, QUuid::createUuid(), std::nullopt, 512);
  // Polled against a deadline because waitForFinished would hang here, and not fail, if the slot
  // were not handed on.
  const QDeadlineTimer giveUp(test::kHangMilliseconds);
  while (!small.isFinished() && !giveUp.hasExpired()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(small.isFinished()) << "the small picture's thumbnail waited for the large one's decode";
  EXPECT_TRUE(small.result().has_value());
  // The small decode has ended, and the large one is not counted as active while it is inside its
  // long call.
  EXPECT_EQ(cache->activeDecodes(), 0);
  held->release.release();
  waiting.waitForFinished();
  EXPECT_TRUE(waiting.result().has_value());
  EXPECT_EQ(cache->activeDecodes(), 0);
  EXPECT_EQ(cache->entryCount(), 2);
}

// A JPEG whose EXIF block asks for orientation 6 (turned a quarter clockwise).
QByteArray jpegWithOrientation6(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::blue);
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  const QByteArray tiff = QByteArray::fromHex(
      "4d4d002a00000008"
      "0001"
      "011200030000000100060000"
      "00000000");
  const QByteArray payload = QByteArray("Exif", 4) + QByteArray(2, '\0') + tiff;
  QByteArray segment = QByteArray::fromHex("ffe1");
  // A JPEG segment's length counts its own two bytes but not the marker. The payload here is 4 + 2
  // + 26 = 32 bytes, so the length is 34, written high byte first as 00 22.
  const int length = static_cast<int>(payload.size()) + 2;
  segment.append(static_cast<char>(length >> 8));
  segment.append(static_cast<char>(length & 0xff));
  segment.append(payload);
  // The segment goes right after the two-byte start marker, ahead of the segments the image writer
  // made.
  return jpeg.left(2) + segment + jpeg.mid(2);
}

TEST(ImageThumbnailCacheTest, ReaderAppliesOrientationAndDownsamples) {
  test::TempDir dir;
  const QString rotated = dir.write(QStringLiteral("rotated.jpg"), jpegWithOrientation6(40, 20));
  // The file stores 40 × 20, and the quarter turn makes it 20 × 40. The limit applies to the
  // longer side of the turned picture: 10 / 40 is a quarter, which gives 5 × 10 below.
  EXPECT_EQ(ImageThumbnailCache::naturalSize(QUrl::fromLocalFile(rotated)).result(), QSize(20, 40));
  const std::optional<QImage> turned = ImageThumbnailCache::decodeThumbnail(rotated, 10);
  ASSERT_TRUE(turned.has_value());
  EXPECT_EQ(turned->size(), QSize(5, 10));

  QImage wide(400, 100, QImage::Format_RGB32);
  wide.fill(Qt::green);
  const QString widePath = dir.path(QStringLiteral("wide.png"));
  ASSERT_TRUE(wide.save(widePath));
  const std::optional<QImage> small = ImageThumbnailCache::decodeThumbnail(widePath, 100);
  ASSERT_TRUE(small.has_value());
  EXPECT_EQ(small->size(), QSize(100, 25));
  EXPECT_EQ(ImageThumbnailCache::decodeThumbnail(widePath, 1000)->size(), QSize(400, 100)) << "never enlarged";

  EXPECT_FALSE(ImageThumbnailCache::naturalSize(QUrl::fromLocalFile(dir.path(QStringLiteral("missing.png")))).result());
  EXPECT_FALSE(ImageThumbnailCache::decodeThumbnail(dir.write(QStringLiteral("junk.png"), "not an image"), 100));
}

// A card shows a Display P3 picture (PNG, JPEG or HEIC with its profile, AVIF with its colour box) in its colours,
// as a colour-managed decode has them, at full size and reduced, where it showed its numbers as sRGB's (26 dB off).
TEST(ImageThumbnailCacheTest, APictureWithAProfileGivesAThumbnailInItsColours) {
  using test::TestPictureFormat;
  test::TempDir dir;
  const QSize size(96, 64);
  // The same pixel numbers go into a file with the colour information and one without, so a decode
  // that ignored that information would give both the same picture and miss the reference.
  const QImage numbers = test::vividTestPicture(size);
  const struct {
    TestPictureFormat format;
    test::TestPictureColour colour;
  } cases[] = {
      {TestPictureFormat::png8, {QColorSpace(QColorSpace::DisplayP3), 0, 0}},
      {TestPictureFormat::jpeg, {QColorSpace(QColorSpace::DisplayP3), 0, 0}},
      {TestPictureFormat::heic8, {QColorSpace(QColorSpace::DisplayP3), 0, 0}},
      {TestPictureFormat::avif, {{}, 12, 13}},
  };
  for (const auto& c : cases) {
    const QString path = dir.path(QStringLiteral("p3.") + test::testPictureSuffix(c.format));
    SCOPED_TRACE(path.toStdString());
    ASSERT_EQ(test::writeTestPicture(path, numbers, c.format, 1, c.colour), QString());
    const QString plain = dir.path(QStringLiteral("plain.") + test::testPictureSuffix(c.format));
    ASSERT_EQ(test::writeTestPicture(plain, numbers, c.format), QString());
    // The same reduction of the picture without its profile, taken to the working space from its primaries.
    const auto reference = [&plain](int maxPixels) {
      return test::primariesConverted(*ImageThumbnailCache::decodeThumbnail(plain, maxPixels), test::kDisplayP3Red,
                                      test::kDisplayP3Green, test::kDisplayP3Blue, test::TestCurve::srgb)
          .convertToFormat(QImage::Format_ARGB32);
    };
    const std::optional<QImage> whole = ImageThumbnailCache::decodeThumbnail(path, 512);
    ASSERT_TRUE(whole.has_value());
    EXPECT_GE(test::picturePSNR(*whole, reference(512)), 45.0);
    const std::optional<QImage> reduced = ImageThumbnailCache::decodeThumbnail(path, 48);
    ASSERT_TRUE(reduced.has_value());
    ASSERT_EQ(reduced->size(), QSize(48, 32));
    EXPECT_GE(test::picturePSNR(*reduced, reference(48)), 40.0);
  }
}

// The picture a card shows of every format a person brings, each stored turned under its orientation tag: the card's
// shape is the upright picture's, its full-size face is the picture, and the reduced face is the picture reduced.
TEST(ImageThumbnailCacheTest, EveryPictureFormatGivesAnUprightThumbnail) {
  using test::TestPictureFormat;
  test::TempDir dir;
  const QSize upright(96, 64);
  // Orientations 5 to 8 swap width and height, so those files hold 64 × 96 pixels, yet the size
  // and the thumbnail must come out as 96 × 64. Together the cases cover mirrored and turned tags.
  const struct {
    TestPictureFormat format;
    int orientation;
  } cases[] = {
      {TestPictureFormat::tiff8, 6}, {TestPictureFormat::tiff16, 3},    {TestPictureFormat::webpLossy, 8},
      {TestPictureFormat::webpLosslessAlpha, 5}, {TestPictureFormat::heic8, 6}, {TestPictureFormat::heic10, 7},
      {TestPictureFormat::avif, 2},
  };
  for (const auto& c : cases) {
    const QString path = dir.path(QStringLiteral("card-%1.%2").arg(int(c.format)).arg(test::testPictureSuffix(c.format)));
    SCOPED_TRACE(path.toStdString());
    const QImage reference = test::testPictureReference(upright, test::testPictureHasAlpha(c.format));
    ASSERT_EQ(test::writeTestPicture(path, reference, c.format, c.orientation), QString());
    EXPECT_EQ(ImageThumbnailCache::naturalSize(QUrl::fromLocalFile(path)).result(), upright);
    const std::optional<QImage> whole = ImageThumbnailCache::decodeThumbnail(path, 512);
    ASSERT_TRUE(whole.has_value());
    ASSERT_EQ(whole->size(), upright);
    EXPECT_GE(test::picturePSNR(*whole, reference), 45.0);
    const std::optional<QImage> reduced = ImageThumbnailCache::decodeThumbnail(path, 48);
    ASSERT_TRUE(reduced.has_value());
    ASSERT_EQ(reduced->size(), QSize(48, 32));
    EXPECT_GE(test::picturePSNR(*reduced, test::boxScaled(reference.convertToFormat(QImage::Format_ARGB32), 2)),
              35.0);
  }
}

// CRC-32 as PNG chunks use it, worked out bit by bit without a table. The cast to unsigned char
// matters: a negative char would be sign-extended and flip the upper 24 bits as well.
std::uint32_t crc32Of(const QByteArray& bytes) {
  std::uint32_t crc = 0xffffffffu;
  for (const char byte : bytes) {
    crc ^= static_cast<unsigned char>(byte);
    // The subtraction makes a mask: a low bit of 1 wraps to all ones and applies the polynomial, a
    // low bit of 0 leaves just the shift.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Most significant byte first, as PNG wants it: 60000 becomes 00 00 ea 60.
QByteArray bigEndian(std::uint32_t value) {
  QByteArray bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (24 - 8 * i)) & 0xff);
  return bytes;
}

// A PNG whose header claims 60000 × 60000 pixels (over 13 GiB decoded) with no picture data behind it.
QByteArray hugePNGHeader() {
  // The type is kept together with the data because a chunk's checksum covers both, but not its
  // length. The lengths written below count the data alone: 4 + 4 + 5 = 13 for the header and 8
  // for the data chunk.
  const QByteArray ihdr = QByteArray("IHDR") + bigEndian(60000) + bigEndian(60000) + QByteArray::fromHex("0806000000");
  const QByteArray idat = QByteArray("IDAT") + QByteArray::fromHex("789c030000000001");
  const QByteArray iend("IEND");
  return QByteArray::fromHex("89504e470d0a1a0a") + bigEndian(13) + ihdr + bigEndian(crc32Of(ihdr)) + bigEndian(8) +
         idat + bigEndian(crc32Of(idat)) + bigEndian(0) + iend + bigEndian(crc32Of(iend));
}

TEST(ImageThumbnailCacheTest, PictureBeyondTheAllocationBoundGivesNoThumbnail) {
  test::TempDir dir;
  const QString huge = dir.write(QStringLiteral("huge.png"), hugePNGHeader());
  // The size is still reported for a picture that is too large to decode, so a known size does not
  // promise a thumbnail.
  EXPECT_EQ(ImageThumbnailCache::naturalSize(QUrl::fromLocalFile(huge)).result(), QSize(60000, 60000));
  EXPECT_FALSE(ImageThumbnailCache::decodeThumbnail(huge, 1024).has_value());
}

TEST(ImageThumbnailCacheTest, SharedCacheGivesNothingForUnreadableFile) {
  test::TempDir dir;
  const QString junk = dir.write(QStringLiteral("junk.jpg"), "nope");
  // A new id keeps this request apart from anything else the shared cache may hold, so the check
  // that nothing was stored looks at this failed decode alone.
  const QUuid asset = QUuid::createUuid();
  auto request = ImageThumbnailCache::shared().thumbnail(QUrl::fromLocalFile(junk), asset, std::nullopt, 512);
  request.waitForFinished();
  EXPECT_FALSE(request.result().has_value());
  EXPECT_FALSE(ImageThumbnailCache::shared().contains(asset, std::nullopt, 512));
  EXPECT_EQ(ImageThumbnailCache::shared().cacheName(), QStringLiteral("ImageThumbnailCache"));
  EXPECT_EQ(ImageThumbnailCache::shared().budgetWeight(), 2.0);
  EXPECT_GE(ImageThumbnailCache::shared().byteBudget(), ImageThumbnailCache::kMinimumBudgetBytes);
}

}  // namespace
}  // namespace vorn
