#include "mediasupport/PictureDifference.h"
#include "mediasupport/TestDng.h"
#include "mediasupport/TestPicture.h"
#include "platform/WorkPools.h"
#include "platform/image/PictureDecodeCache.h"
#include "platform/image/PictureReader.h"
#include "support/FileChange.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSemaphore>

#include <libraw/libraw.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace vorn {
namespace {

const QSize kDevelopedSize(64, 48);

// Whether `done` comes true before a wait that means it never will.
bool eventually(const std::function<bool()>& done) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(test::kHangMilliseconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

QImage developScene() {
  return test::testPictureReference(kDevelopedSize, false).convertToFormat(QImage::Format_RGB32);
}

// The file as LibRaw's own output of it gives it (the reader's development settings), RGBX64.
QImage libRawsOwnDevelop(const QString& path) {
  const auto raw = std::make_unique<LibRaw>();
  raw->imgdata.params.output_color = 1;
  raw->imgdata.params.output_bps = 16;
  raw->imgdata.params.gamm[0] = 1 / 2.4;
  raw->imgdata.params.gamm[1] = 12.92;
  raw->imgdata.params.use_camera_wb = 1;
  raw->imgdata.params.user_flip = 0;
  if (raw->open_file(QFile::encodeName(path).constData()) != LIBRAW_SUCCESS) return {};
  if (raw->unpack() != LIBRAW_SUCCESS || raw->dcraw_process() != LIBRAW_SUCCESS) return {};
  int error = 0;
  libraw_processed_image_t* developed = raw->dcraw_make_mem_image(&error);
  if (!developed) return {};
  QImage picture(developed->width, developed->height, QImage::Format_RGBX64);
  const auto* in = reinterpret_cast<const std::uint16_t*>(developed->data);
  for (int y = 0; y < picture.height(); ++y) {
    auto* out = reinterpret_cast<std::uint16_t*>(picture.scanLine(y));
    for (int x = 0; x < picture.width(); ++x, in += 3, out += 4) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      out[3] = 0xFFFF;
    }
  }
  LibRaw::dcraw_clear_mem(developed);
  return picture;
}

// A read as the timeline's frames read a picture (whole, or scaled to `scaled`), or as a card's thumbnail does.
QImage readRaw(const QString& path, QSize scaled = {}, bool asThumbnail = false) {
  PictureReader reader(path);
  reader.setAutoTransform(true);
  reader.setAllowsHalfSizeDevelop(asThumbnail);
  if (scaled.isValid()) reader.setScaledSize(scaled);
  return reader.read();
}

QByteArray bytesOfFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void touch(const QString& path, int secondsLater) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  const QDateTime modified = file.fileTime(QFileDevice::FileModificationTime);
  ASSERT_TRUE(file.setFileTime(modified.addSecs(secondsLater), QFileDevice::FileModificationTime));
}

// Every reader of a raw file takes the one develop of the file as it is now: a second whole read, a scaled one and a
// thumbnail's develop nothing again, and the whole read is LibRaw's own output to the bit. A thumbnail read first
// takes LibRaw's half-size develop, which the whole read does not use; after the whole develop the thumbnails take
// that. A file written anew (a new modification time) is developed anew. Each reader developed the file again.
TEST(PictureDecodeCache, EveryReaderOfARawFileSharesOneDevelopUntilTheFileChanges) {
  test::TempDir dir;
  const QString path = dir.write(QStringLiteral("shot.dng"), test::testDng(developScene()));
  PictureDecodeCache& cache = PictureDecodeCache::shared();
  const QImage whole = readRaw(path);
  ASSERT_EQ(whole.size(), kDevelopedSize);
  EXPECT_EQ(test::largestChannelDifference(whole, libRawsOwnDevelop(path)), 0);
  EXPECT_EQ(cache.counters().fullDecodes, 1);

  EXPECT_EQ(test::largestChannelDifference(readRaw(path), whole), 0);
  EXPECT_EQ(readRaw(path, kDevelopedSize / 2).size(), kDevelopedSize / 2);
  EXPECT_EQ(readRaw(path, kDevelopedSize / 4, true).size(), kDevelopedSize / 4);
  EXPECT_EQ(cache.counters().fullDecodes, 1);
  EXPECT_EQ(cache.counters().halfSizeDevelops, 0);

  touch(path, 10);
  EXPECT_EQ(readRaw(path).size(), kDevelopedSize);
  EXPECT_EQ(cache.counters().fullDecodes, 2);

  const QString card = dir.write(QStringLiteral("card.dng"), test::testDng(developScene()));
  const QImage thumbnail = readRaw(card, kDevelopedSize / 2, true);
  ASSERT_EQ(thumbnail.size(), kDevelopedSize / 2);
  // The quick develop shows the same picture, a little softer.
  EXPECT_GE(test::picturePSNR(thumbnail.convertToFormat(QImage::Format_RGB32),
                              test::boxScaled(whole.convertToFormat(QImage::Format_RGB32), 2)),
            30.0);
  EXPECT_EQ(readRaw(card, kDevelopedSize / 4, true).size(), kDevelopedSize / 4);
  EXPECT_EQ(cache.counters().halfSizeDevelops, 1);
  EXPECT_EQ(cache.counters().fullDecodes, 2);
  EXPECT_EQ(test::largestChannelDifference(readRaw(card), whole), 0);
  EXPECT_EQ(readRaw(card, kDevelopedSize / 2, true).size(), kDevelopedSize / 2);
  EXPECT_EQ(cache.counters().fullDecodes, 3);
  EXPECT_EQ(cache.counters().halfSizeDevelops, 1);
}

// Every reader of a picture file takes the one whole decode of it (a PNG, a 16-bit TIFF with a profile, a HEIC, a
// WebP and HDR PNGs and HEICs, stored turned), whole, scaled or as stored: each read is the picture as a reader of its
// bytes alone gives it. An HDR HEIC read with its
// light kept, for an HDR export, is a decode of its own (libheif converts as it decodes); an HDR PNG's signals, and any
// SDR picture, are the same decode. A file written anew is decoded anew. Each reader decoded the file again.
TEST(PictureDecodeCache, EveryReaderOfAPictureSharesOneDecode) {
  test::TempDir dir;
  const QImage upright = test::testPictureReference(kDevelopedSize, false);
  struct Case {
    const char* name;
    test::TestPictureFormat format;
    test::TestPictureColour colour;
    // Whether its light kept is a decode of its own.
    bool lightKeptApart;
  };
  constexpr int kBt2020Primaries = 9, kPqTransfer = 16;
  const std::vector<Case> cases = {
      {"a PNG", test::TestPictureFormat::png8, {}, false},
      {"a TIFF with a profile", test::TestPictureFormat::tiff16, {QColorSpace(QColorSpace::DisplayP3), 0, 0}, false},
      {"a HEIC", test::TestPictureFormat::heic8, {}, false},
      {"a WebP", test::TestPictureFormat::webpLosslessAlpha, {}, false},
      {"an HDR PNG", test::TestPictureFormat::png16, {{}, kBt2020Primaries, kPqTransfer}, false},
      {"an HDR HEIC", test::TestPictureFormat::heic10, {{}, kBt2020Primaries, kPqTransfer}, true},
  };
  PictureDecodeCache& cache = PictureDecodeCache::shared();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const QString path = dir.path(QStringLiteral("picture%1.%2").arg(i).arg(test::testPictureSuffix(c.format)));
    ASSERT_EQ(test::writeTestPicture(path, upright, c.format, 6, c.colour), QString());
    QFile bytes(path);
    ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
    PictureReader alone(&bytes);
    alone.setAutoTransform(true);
    const QImage reference = alone.read();
    ASSERT_EQ(reference.size(), kDevelopedSize);
    const std::int64_t before = cache.counters().fullDecodes;

    const QImage whole = readRaw(path);
    EXPECT_EQ(test::largestChannelDifference(whole, reference), 0);
    // Asked for in the picture's stored orientation, as every reader is (HEIF's turn is made as it decodes).
    const QSize storedSize = PictureReader(path).size();
    const QImage scaled = readRaw(path, storedSize / 2, true);
    QBuffer again;
    again.setData(bytesOfFile(path));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    PictureReader scaledAlone(&again);
    scaledAlone.setAutoTransform(true);
    scaledAlone.setScaledSize(storedSize / 2);
    EXPECT_EQ(test::largestChannelDifference(scaled, scaledAlone.read()), 0);
    PictureReader stored(path);
    EXPECT_EQ(stored.read().size(), storedSize);
    EXPECT_EQ(cache.counters().fullDecodes, before + 1);

    PictureReader lightKept(path);
    lightKept.setKeepsHdrLight(true);
    EXPECT_FALSE(lightKept.read().isNull());
    PictureReader lightKeptAgain(path);
    lightKeptAgain.setKeepsHdrLight(true);
    EXPECT_FALSE(lightKeptAgain.read().isNull());
    EXPECT_EQ(cache.counters().fullDecodes, before + (c.lightKeptApart ? 2 : 1));

    touch(path, 10);
    EXPECT_EQ(test::largestChannelDifference(readRaw(path), reference), 0);
    EXPECT_EQ(cache.counters().fullDecodes, before + (c.lightKeptApart ? 3 : 2));
  }
}

// A small reader of a PNG, a WebP or a JPEG (a card's face, a thumbnail) shares the file's decode with the timeline's
// whole read, whichever comes first, and shows what it showed when it decoded the file alone (Qt's reader scaling as
// it decodes) within a level or two. A PNG's or a WebP's small reader, which decodes every pixel to scale them, takes
// the whole decode; a JPEG's first small reader takes its reader's cheap reduced read, which serves the smaller ones
// after it until the whole decode replaces it. Every small reader decoded the file again.
TEST(PictureDecodeCache, ASmallReaderSharesThePicturesDecodeInEitherOrder) {
  test::TempDir dir;
  const QSize stored(640, 480);
  const QImage upright = test::testPictureReference(stored, false);
  const struct {
    const char* name;
    test::TestPictureFormat format;
    // Whether a small reader that comes first takes a reduced read of its own.
    bool readsReduced;
  } formats[] = {{"a PNG", test::TestPictureFormat::png8, false},
                 {"a WebP", test::TestPictureFormat::webpLossy, false},
                 {"a JPEG", test::TestPictureFormat::jpeg, true}};
  PictureDecodeCache& cache = PictureDecodeCache::shared();
  for (const auto& format : formats) {
    for (const bool wholeFirst : {true, false}) {
      SCOPED_TRACE(testing::Message() << format.name << (wholeFirst ? ", whole read first" : ", small reads first"));
      const QString path = dir.path(QStringLiteral("%1-%2.%3")
                                        .arg(int(format.format))
                                        .arg(wholeFirst)
                                        .arg(test::testPictureSuffix(format.format)));
      ASSERT_EQ(test::writeTestPicture(path, upright, format.format, 1), QString());
      const QImage whole = [&] {
        QImageReader alone(path);
        return alone.read().convertToFormat(QImage::Format_RGB32);
      }();
      const auto smallRead = [&](const QSize& size) {
        const QImage read = readRaw(path, size, true);
        EXPECT_EQ(read.size(), size);
        QImageReader alone(path);
        alone.setScaledSize(size);
        EXPECT_LE(test::largestChannelDifference(read.convertToFormat(QImage::Format_RGB32),
                                                 alone.read().convertToFormat(QImage::Format_RGB32)),
                  2)
            << size.width() << " wide";
      };
      const PictureDecodeCache::Counters before = cache.countersOf(path);
      if (wholeFirst) {
        EXPECT_EQ(test::largestChannelDifference(readRaw(path).convertToFormat(QImage::Format_RGB32), whole), 0);
        smallRead(stored / 4);
        smallRead(stored / 8);
        const PictureDecodeCache::Counters after = cache.countersOf(path);
        EXPECT_EQ(after.fullDecodes, 1);
        EXPECT_EQ(after.reducedReads, 0);
        EXPECT_EQ(after.shared - before.shared, 2) << "a small reader decoded the file again";
        continue;
      }
      smallRead(stored / 4);
      EXPECT_EQ(cache.countersOf(path).fullDecodes, format.readsReduced ? 0 : 1);
      EXPECT_EQ(cache.countersOf(path).reducedReads, format.readsReduced ? 1 : 0);
      smallRead(stored / 8);
      EXPECT_EQ(cache.countersOf(path).shared, 1) << "the second small reader decoded the file again";
      EXPECT_EQ(test::largestChannelDifference(readRaw(path).convertToFormat(QImage::Format_RGB32), whole), 0);
      smallRead(stored / 2);
      const PictureDecodeCache::Counters after = cache.countersOf(path);
      EXPECT_EQ(after.fullDecodes, 1);
      EXPECT_EQ(after.reducedReads, format.readsReduced ? 1 : 0);
      EXPECT_EQ(after.shared, format.readsReduced ? 2 : 3);
    }
  }
}

// A reduced read serves every reduced ask no larger than itself, held or under way; a larger one reads again and
// takes its place; the file's whole decode, held or under way, serves every ask and gives the reduced read back, and a
// reduced read that ends after it is not kept beside it.
TEST(PictureDecodeCache, AReducedReadServesSmallerAsksUntilTheWholeDecodeReplacesIt) {
  PictureDecodeCache cache;
  PictureDecodeCache::Key reduced;
  reduced.file.device = 1;
  reduced.file.inode = 2;
  reduced.file.bytes = 3;
  reduced.develop = PictureDecodeCache::Develop::reducedRead;
  PictureDecodeCache::Key full = reduced;
  full.develop = PictureDecodeCache::Develop::full;
  int decodes = 0;
  const auto picture = [&decodes](QSize size) {
    return [&decodes, size] {
      ++decodes;
      QImage made(size, QImage::Format_RGB32);
      made.fill(Qt::gray);
      return made;
    };
  };
  EXPECT_EQ(cache.decoded(reduced, picture({100, 80}), {100, 80}).size(), QSize(100, 80));
  EXPECT_EQ(cache.decoded(reduced, picture({50, 40}), {50, 40}).size(), QSize(100, 80));
  EXPECT_EQ(decodes, 1);
  EXPECT_EQ(cache.decoded(reduced, picture({200, 160}), {200, 160}).size(), QSize(200, 160));
  EXPECT_EQ(cache.decoded(reduced, picture({100, 80}), {100, 80}).size(), QSize(200, 160));
  EXPECT_EQ(decodes, 2);
  EXPECT_EQ(cache.entryCount(), 1);
  EXPECT_EQ(cache.currentBytes(), QImage(200, 160, QImage::Format_RGB32).sizeInBytes());
  EXPECT_EQ(cache.counters().reducedReads, 2);
  EXPECT_EQ(cache.counters().shared, 2);

  // A larger reduced read under way when the whole decode is made is not kept beside it.
  std::promise<void> releaseReduced;
  std::thread largerAsk([&] {
    cache.decoded(reduced,
                  [&] {
                    releaseReduced.get_future().wait();
                    return picture({300, 240})();
                  },
                  {300, 240});
  });
  ASSERT_TRUE(eventually([&] { return cache.counters().reducedReads == 3; }));
  EXPECT_EQ(cache.decoded(full, picture({400, 320})).size(), QSize(400, 320));
  releaseReduced.set_value();
  largerAsk.join();
  EXPECT_EQ(cache.entryCount(), 1) << "a reduced read was kept beside the whole decode";
  EXPECT_EQ(cache.currentBytes(), QImage(400, 320, QImage::Format_RGB32).sizeInBytes());
  EXPECT_EQ(cache.decoded(reduced, picture({350, 280}), {350, 280}).size(), QSize(400, 320));
  EXPECT_EQ(decodes, 4);

  // The file's next state: its whole decode under way serves a reduced ask, which waits for it instead of reading.
  PictureDecodeCache::Key changedFull = full;
  changedFull.file.modifiedNanoseconds = 1;
  PictureDecodeCache::Key changedReduced = reduced;
  changedReduced.file.modifiedNanoseconds = 1;
  std::promise<void> releaseWhole;
  std::thread wholeRead([&] {
    cache.decoded(changedFull, [&] {
      releaseWhole.get_future().wait();
      return picture({400, 320})();
    });
  });
  ASSERT_TRUE(eventually([&] { return cache.counters().fullDecodes == 2; }));
  const std::int64_t shared = cache.counters().shared;
  QImage waited;
  std::thread reducedAsk([&] { waited = cache.decoded(changedReduced, picture({100, 80}), {100, 80}); });
  ASSERT_TRUE(eventually([&] { return cache.counters().shared == shared + 1; }));
  releaseWhole.set_value();
  wholeRead.join();
  reducedAsk.join();
  EXPECT_EQ(waited.size(), QSize(400, 320));
  EXPECT_EQ(decodes, 5);
}

// Readers on several threads at once (the card's sizes and the timeline's frame asked together) wait for one
// develop: each started its own, a whole develop's memory each.
TEST(PictureDecodeCache, ReadersAtOnceWaitForOneDevelop) {
  test::TempDir dir;
  const QString path = dir.write(QStringLiteral("together.dng"), test::testDng(developScene()));
  std::vector<QImage> read(6);
  std::vector<std::thread> readers;
  for (std::size_t i = 0; i < read.size(); ++i) {
    readers.emplace_back([&read, &path, i] { read[i] = readRaw(path, i % 2 ? kDevelopedSize / 2 : QSize(), i % 3); });
  }
  for (std::thread& reader : readers) reader.join();
  for (const QImage& picture : read) EXPECT_FALSE(picture.isNull());
  const PictureDecodeCache::Counters counters = PictureDecodeCache::shared().counters();
  EXPECT_LE(counters.fullDecodes + counters.halfSizeDevelops, 2);
  EXPECT_EQ(counters.fullDecodes, 1);
}

// A picture's key in a cache of the test's own, for a file of `dir`, and what it decodes to.
struct WaitedPicture {
  std::unique_ptr<QFile> file;
  PictureDecodeCache::Key key;
  QImage picture;
};

WaitedPicture waitedPicture(const test::TempDir& dir) {
  WaitedPicture waited;
  waited.file = std::make_unique<QFile>(dir.write(QStringLiteral("waited.png"), QByteArray("picture")));
  EXPECT_TRUE(waited.file->open(QIODevice::ReadOnly));
  waited.key = *PictureDecodeCache::Key::ofOpenFile(waited.file->handle(), PictureDecodeCache::Develop::full);
  waited.picture = QImage(8, 8, QImage::Format_RGB32);
  waited.picture.fill(Qt::red);
  return waited;
}

// A reader on one of the process's pools that waits for another reader's decode of the picture (a card's picture
// the monitor decodes already) gives its thread back meanwhile: a short job queued behind it on a pool of one thread,
// as the quick jobs' pool is on one core, runs before the decode ends. It waited for the whole decode.
TEST(PictureDecodeCache, AReaderWaitingForAnothersDecodeHoldsNoShortJobBehindIt) {
  test::TempDir dir;
  const WaitedPicture waited = waitedPicture(dir);
  PictureDecodeCache cache;
  QSemaphore decoding;
  QSemaphore release;
  std::thread decoder([&] {
    cache.decoded(waited.key, [&] {
      decoding.release();
      release.acquire();
      return waited.picture;
    });
  });
  struct LetGo {
    QSemaphore& release;
    std::thread& decoder;
    ~LetGo() {
      release.release();
      decoder.join();
    }
  } letGo{release, decoder};
  ASSERT_TRUE(decoding.tryAcquire(1, test::kHangMilliseconds));
  workpools::OwnPool pool(1);
  QImage joined;
  pool.start([&] { joined = cache.decoded(waited.key, [] { return QImage(); }); });
  ASSERT_TRUE(eventually([&] { return cache.counters().shared == 1; }));
  QSemaphore shortJobRan;
  pool.start([&] { shortJobRan.release(); });
  EXPECT_TRUE(shortJobRan.tryAcquire(1, test::kHangMilliseconds)) << "the short job waited behind the decode";
  release.release();
  pool.waitForDone();
  EXPECT_EQ(joined, waited.picture);
}

// A reader whose pool's owner goes (an editor closing while its monitor decodes a large picture) stops waiting for
// its decode, which a call it handed on runs by itself; another reader that waited on it, for a look of its own,
// then decodes the picture itself rather than take the stopped decode's failure as the picture's. It was answered
// with no picture, as if the file did not decode.
TEST(PictureDecodeCache, AReaderThatStopsWaitingLeavesTheOthersToDecodeThePicture) {
  test::TempDir dir;
  const WaitedPicture waited = waitedPicture(dir);
  PictureDecodeCache cache;
  struct Held {
    QSemaphore started;
    QSemaphore release;
  };
  const auto held = std::make_shared<Held>();
  // Let go of after the held call is, whatever the test's end: they wait on it.
  std::future<void> gone;
  std::future<QImage> looking;
  int ownDecodes = 0;
  QImage stopped = waited.picture;
  auto closing = std::make_unique<workpools::OwnPool>(1);
  struct LetGo {
    std::shared_ptr<Held> held;
    ~LetGo() {
      held->release.release();
      workpools::waitForDone(test::kHangMilliseconds);
    }
  } letGo{held};
  closing->start([&, held] {
    stopped = cache.decoded(waited.key, [&, held] {
      const auto outcome = std::make_shared<QImage>();
      const bool ended = workpools::callLeftRunningAtTheEnd([held, outcome, picture = waited.picture] {
        held->started.release();
        held->release.acquire();
        *outcome = picture;
      });
      return ended ? *outcome : QImage();
    });
  });
  ASSERT_TRUE(held->started.tryAcquire(1, test::kHangMilliseconds));
  looking = std::async(std::launch::async, [&] {
    return cache.decoded(waited.key, [&] {
      ++ownDecodes;
      return waited.picture;
    });
  });
  ASSERT_TRUE(eventually([&] { return cache.counters().shared == 1; }));
  gone = std::async(std::launch::async, [&closing] { closing.reset(); });
  EXPECT_EQ(gone.wait_for(std::chrono::milliseconds(test::kHangMilliseconds)), std::future_status::ready)
      << "the pool's owner waited for the decode";
  held->release.release();
  gone.wait();
  EXPECT_TRUE(stopped.isNull());
  ASSERT_EQ(looking.wait_for(std::chrono::milliseconds(test::kHangMilliseconds)), std::future_status::ready);
  EXPECT_EQ(looking.get(), waited.picture) << "the other reader took the stopped decode's failure as the picture's";
  EXPECT_EQ(ownDecodes, 1);
}

// A card's half-size develop is let go as the file's full develop starts, which every ask takes from then on, so that
// the two are never held at once. The half-size develop was held until the full one ended, its memory beside the
// full develop's.
TEST(PictureDecodeCache, AFullDevelopLetsGoOfTheHalfSizeOneAsItStarts) {
  PictureDecodeCache cache;
  PictureDecodeCache::Key half;
  half.file.device = 1;
  half.file.inode = 2;
  half.file.bytes = 3;
  half.develop = PictureDecodeCache::Develop::halfSize;
  PictureDecodeCache::Key full = half;
  full.develop = PictureDecodeCache::Develop::full;
  QImage halfPicture(kDevelopedSize / 2, QImage::Format_RGBX64);
  halfPicture.fill(Qt::red);
  QImage fullPicture(kDevelopedSize, QImage::Format_RGBX64);
  fullPicture.fill(Qt::green);
  ASSERT_EQ(cache.decoded(half, [&] { return halfPicture; }), halfPicture);
  ASSERT_EQ(cache.currentBytes(), halfPicture.sizeInBytes());

  std::int64_t heldWhileDeveloping = -1;
  const QImage developed = cache.decoded(full, [&] {
    heldWhileDeveloping = cache.currentBytes();
    return fullPicture;
  });
  EXPECT_EQ(developed, fullPicture);
  EXPECT_EQ(heldWhileDeveloping, 0);
  EXPECT_EQ(cache.currentBytes(), fullPicture.sizeInBytes());
  EXPECT_EQ(cache.counters().halfSizeDevelops, 1);
  EXPECT_EQ(cache.counters().fullDecodes, 1);
}

// The develops held stay within the budget (the newest always, as its path is drawing it), and memory pressure gives
// every one back; a file read after is developed again.
TEST(PictureDecodeCache, HeldDevelopsKeepToTheBudgetAndGoUnderPressure) {
  test::TempDir dir;
  const QString first = dir.write(QStringLiteral("first.dng"), test::testDng(developScene()));
  const QString second = dir.write(QStringLiteral("second.dng"), test::testDng(developScene()));
  PictureDecodeCache& cache = PictureDecodeCache::shared();
  const std::int64_t oneDevelop = PictureReader::decodedBytes(kDevelopedSize, QImage::Format_RGBX64);
  cache.setByteBudget([oneDevelop] { return oneDevelop * 3 / 2; });
  ASSERT_FALSE(readRaw(first).isNull());
  ASSERT_FALSE(readRaw(second).isNull());
  EXPECT_EQ(cache.entryCount(), 1);
  EXPECT_EQ(cache.currentBytes(), oneDevelop);
  ASSERT_FALSE(readRaw(second).isNull());
  EXPECT_EQ(cache.counters().fullDecodes, 2);
  ASSERT_FALSE(readRaw(first).isNull());
  EXPECT_EQ(cache.counters().fullDecodes, 3);

  cache.trim(0);
  EXPECT_EQ(cache.entryCount(), 0);
  EXPECT_EQ(cache.currentBytes(), 0);
  ASSERT_FALSE(readRaw(first).isNull());
  EXPECT_EQ(cache.counters().fullDecodes, 4);
}

// The scene, a little wider for each `version`, so that every version's file differs in its bytes and its picture.
QImage versionScene(int version) {
  return test::testPictureReference(kDevelopedSize + QSize(2 * version, 0), false)
      .convertToFormat(QImage::Format_RGB32);
}

// A photo whose file changes under its path (touched, another file renamed over it, written anew in place) is
// developed anew each time, and what is held of it is the develop of the file as it is now: one develop's bytes,
// however often it changed. A reader still drawing an earlier develop keeps its copy, and a reader that opened the
// file before it changed, or a develop that ends after, is given its picture but leaves nothing held. Every earlier
// develop stayed held, a camera's photo's hundreds of megabytes for each change.
TEST(PictureDecodeCache, AFileChangedUnderItsPathReplacesWhatIsHeldOfItsEarlierState) {
  test::TempDir dir;
  const QString path = dir.write(QStringLiteral("changing.dng"), test::testDng(versionScene(0)));
  PictureDecodeCache& cache = PictureDecodeCache::shared();
  const QImage drawnByAnEarlierReader = readRaw(path);
  ASSERT_EQ(drawnByAnEarlierReader.size(), versionScene(0).size());
  const QImage earlierPicture = drawnByAnEarlierReader.copy();
  const test::NamedFileChange changes[] = {{"touched", test::FileChange::touched},
                                           {"renamed over", test::FileChange::renamedOver},
                                           {"rewritten in place", test::FileChange::rewrittenInPlace},
                                           {"touched again", test::FileChange::touched},
                                           {"renamed over again", test::FileChange::renamedOver}};
  int version = 0;
  for (const auto& c : changes) {
    SCOPED_TRACE(c.name);
    if (c.change != test::FileChange::touched) ++version;
    ASSERT_EQ(test::changeFile(path, c.change, test::testDng(versionScene(version)), 10), QString());
    const std::int64_t developsBefore = cache.counters().fullDecodes;
    const QImage developed = readRaw(path);
    ASSERT_EQ(developed.size(), versionScene(version).size());
    EXPECT_EQ(test::largestChannelDifference(developed, libRawsOwnDevelop(path)), 0);
    EXPECT_EQ(cache.counters().fullDecodes, developsBefore + 1);
    EXPECT_EQ(cache.entryCount(), 1);
    EXPECT_EQ(cache.currentBytes(), PictureReader::decodedBytes(developed.size(), developed.format()));
  }
  EXPECT_EQ(test::largestChannelDifference(drawnByAnEarlierReader, earlierPicture), 0);
  const QImage current = readRaw(path);

  // A reader that opened a picture's file before another was renamed over it, read after the new file was: it reads
  // the file it opened.
  const QString picture = dir.path(QStringLiteral("changing.png"));
  ASSERT_TRUE(versionScene(0).save(picture));
  PictureReader openedBefore(picture);
  ASSERT_TRUE(openedBefore.canRead());
  QByteArray nextBytes;
  QBuffer nextFile(&nextBytes);
  ASSERT_TRUE(nextFile.open(QIODevice::WriteOnly) && versionScene(1).save(&nextFile, "PNG"));
  ASSERT_EQ(test::changeFile(picture, test::FileChange::renamedOver, nextBytes, 10), QString());
  const QImage renamedOver = readRaw(picture);
  ASSERT_EQ(renamedOver.size(), versionScene(1).size());
  EXPECT_EQ(openedBefore.read().size(), versionScene(0).size());
  EXPECT_EQ(cache.entryCount(), 2);
  EXPECT_EQ(cache.currentBytes(), PictureReader::decodedBytes(renamedOver.size(), renamedOver.format()) +
                                      PictureReader::decodedBytes(current.size(), current.format()));
  EXPECT_EQ(test::largestChannelDifference(readRaw(picture), renamedOver), 0);

  // A develop under way as the file is touched, which ends after the touched file's develop.
  ASSERT_EQ(test::changeFile(path, test::FileChange::touched, {}, 10), QString());
  QFile before(path);
  ASSERT_TRUE(before.open(QIODevice::ReadOnly));
  const std::optional<PictureDecodeCache::Key> earlierKey =
      PictureDecodeCache::Key::ofOpenFile(before.handle(), PictureDecodeCache::Develop::full);
  ASSERT_TRUE(earlierKey);
  std::promise<void> started;
  std::promise<void> letGo;
  std::shared_future<void> goOn = letGo.get_future().share();
  std::thread developing([&] {
    cache.decoded(
        *earlierKey,
        [&] {
          started.set_value();
          goOn.wait();
          return current;
        },
        {}, path);
  });
  const bool developStarted =
      started.get_future().wait_for(std::chrono::milliseconds(test::kHangMilliseconds)) == std::future_status::ready;
  if (developStarted) {
    EXPECT_EQ(test::changeFile(path, test::FileChange::touched, {}, 10), QString());
  }
  const QImage touched = developStarted ? readRaw(path) : QImage();
  letGo.set_value();
  developing.join();
  ASSERT_TRUE(developStarted);
  ASSERT_FALSE(touched.isNull());
  EXPECT_EQ(cache.entryCount(), 2);
  EXPECT_EQ(cache.currentBytes(), PictureReader::decodedBytes(touched.size(), touched.format()) +
                                      PictureReader::decodedBytes(renamedOver.size(), renamedOver.format()));
}

}  // namespace
}  // namespace vorn
