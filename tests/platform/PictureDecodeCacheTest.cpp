#include "mediasupport/PictureDifference.h"
#include "mediasupport/TestDng.h"
#include "mediasupport/TestPicture.h"
#include "platform/image/PictureDecodeCache.h"
#include "platform/image/PictureReader.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDateTime>
#include <QFile>
#include <QImage>

#include <libraw/libraw.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace vorn {
namespace {

const QSize kDevelopedSize(64, 48);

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
// WebP and HDR PNGs and HEICs, stored turned), whole, scaled (a PNG's reader scales line by line as it decodes, on
// its own) or as stored: each read is the picture as a reader of its bytes alone gives it. An HDR HEIC read with its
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

// A card's half-size develop is let go as the file's full develop starts, which every ask takes from then on, so that
// the two are never held at once. The half-size develop was held until the full one ended, its memory beside the
// full develop's.
TEST(PictureDecodeCache, AFullDevelopLetsGoOfTheHalfSizeOneAsItStarts) {
  PictureDecodeCache cache;
  PictureDecodeCache::Key half;
  half.device = 1;
  half.inode = 2;
  half.bytes = 3;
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

}  // namespace
}  // namespace vorn
