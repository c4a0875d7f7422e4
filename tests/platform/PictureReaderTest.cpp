#include "mediasupport/DamagedMedia.h"
#include "mediasupport/PictureDifference.h"
#include "mediasupport/TestPicture.h"
#include "mediasupport/TestTiff.h"
#include "platform/image/PictureReader.h"
#include "platform/media/MediaReadability.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::TestPictureFormat;

const QSize kUpright(96, 64);

struct FormatCase {
  TestPictureFormat format;
  int orientation;
};

// Every format a person brings, each with an orientation tag that turns it (all eight tags among them), reads
// upright, at its depth, with its alpha, close to the picture it was made from.
TEST(PictureReader, EveryFormatReadsUprightAtItsDepthAndWithItsAlpha) {
  test::TempDir dir;
  const std::vector<FormatCase> cases = {
      {TestPictureFormat::tiff8, 6},     {TestPictureFormat::tiff16, 3},
      {TestPictureFormat::webpLossy, 8}, {TestPictureFormat::webpLosslessAlpha, 5},
      {TestPictureFormat::heic8, 6},     {TestPictureFormat::heic10, 2},
      {TestPictureFormat::avif, 7},      {TestPictureFormat::png8, 4},
      {TestPictureFormat::png16, 6},     {TestPictureFormat::heic8, 1},
      {TestPictureFormat::heic8, 2},     {TestPictureFormat::heic10, 6},
      {TestPictureFormat::avif, 4},      {TestPictureFormat::heic10, 7},
  };
  for (const FormatCase& c : cases) {
    const QString path = dir.path(QStringLiteral("picture-%1-%2.%3")
                                      .arg(int(c.format))
                                      .arg(c.orientation)
                                      .arg(test::testPictureSuffix(c.format)));
    SCOPED_TRACE(path.toStdString());
    const QImage reference = test::testPictureReference(kUpright, test::testPictureHasAlpha(c.format));
    ASSERT_EQ(test::writeTestPicture(path, reference, c.format, c.orientation), QString());
    ASSERT_LT(QFile(path).size(), 64 * 1024);

    PictureReader reader(path);
    ASSERT_TRUE(reader.canRead());
    EXPECT_EQ(reader.uprightSize(), kUpright);
    EXPECT_TRUE(reader.fitsAllocationLimit());
    reader.setAutoTransform(true);
    const QImage read = reader.read();
    ASSERT_FALSE(read.isNull()) << reader.errorString().toStdString();
    ASSERT_EQ(read.size(), kUpright);
    EXPECT_GE(test::picturePSNR(read, reference), 45.0);
    // Qt's WebP reader does not tell its layout before it reads.
    if (reader.imageFormat() != QImage::Format_Invalid) {
      EXPECT_EQ(read.format(), reader.imageFormat());
    }
    EXPECT_EQ(read.depth() > 32, test::testPictureIsDeep(c.format));
    if (test::testPictureIsDeep(c.format)) {
      EXPECT_GE(test::middleRowBlues(read).size(), 12);
    }
    EXPECT_EQ(read.hasAlphaChannel(), test::testPictureHasAlpha(c.format));
    if (read.hasAlphaChannel()) {
      EXPECT_NEAR(qAlpha(read.pixel(kUpright.width() - 1, 10)), qAlpha(reference.pixel(kUpright.width() - 1, 10)), 2);
    }
  }
}

// The eight orientation tags of a lossless picture: each reads as the picture it was made from, pixel for pixel,
// and without auto-transform as it is stored.
TEST(PictureReader, EachOrientationTagTurnsThePictureAsItsTagSays) {
  test::TempDir dir;
  const QImage reference = test::testPictureReference(kUpright, false);
  const QImage reference8 = reference.convertToFormat(QImage::Format_RGB32);
  for (const TestPictureFormat format : {TestPictureFormat::png8, TestPictureFormat::tiff8}) {
    for (int orientation = 1; orientation <= 8; ++orientation) {
      const QString path =
          dir.path(QStringLiteral("o%1-%2.%3").arg(orientation).arg(int(format)).arg(test::testPictureSuffix(format)));
      SCOPED_TRACE(path.toStdString());
      ASSERT_EQ(test::writeTestPicture(path, reference, format, orientation), QString());
      PictureReader stored(path);
      EXPECT_EQ(stored.read().convertToFormat(QImage::Format_RGB32),
                test::storedForOrientation(reference, orientation).convertToFormat(QImage::Format_RGB32));
      PictureReader upright(path);
      upright.setAutoTransform(true);
      EXPECT_EQ(upright.read().convertToFormat(QImage::Format_RGB32), reference8);
    }
  }
}

// A file that names a picture format but holds no picture is refused by the reader and by the readability check
// alike, in the words an import gives.
TEST(PictureReader, ADamagedFileOfEachFormatIsRefused) {
  test::TempDir dir;
  for (const TestPictureFormat format :
       {TestPictureFormat::tiff8, TestPictureFormat::webpLossy, TestPictureFormat::webpLosslessAlpha,
        TestPictureFormat::heic8, TestPictureFormat::avif, TestPictureFormat::png8}) {
    const QString path =
        dir.write(QStringLiteral("damaged-%1.%2").arg(int(format)).arg(test::testPictureSuffix(format)),
                  test::damagedTestPicture(format));
    SCOPED_TRACE(path.toStdString());
    PictureReader reader(path);
    reader.setAutoTransform(true);
    EXPECT_TRUE(reader.read().isNull());
    EXPECT_EQ(MediaReadability::problem(path, MediaReadability::Expected::picture),
              QStringLiteral("not a picture this build can read"));
    EXPECT_TRUE(MediaReadability::problem(path, MediaReadability::Expected::anyMedia).has_value());
  }
}

// A HEIC cut short names coded data past its end: its header already says it holds no picture, and the import
// refuses it so.
TEST(PictureReader, AHeifFileCutShortIsRefusedByItsHeader) {
  test::TempDir dir;
  const QString path = dir.path(QStringLiteral("cut.heic"));
  ASSERT_EQ(test::writeTestPicture(path, test::testPictureReference(kUpright, false), TestPictureFormat::heic8),
            QString());
  ASSERT_TRUE(test::cutFileTo(path, 90));
  PictureReader reader(path);
  EXPECT_FALSE(reader.canRead());
  EXPECT_TRUE(reader.read().isNull());
  EXPECT_FALSE(reader.errorString().isEmpty());
  EXPECT_EQ(MediaReadability::problem(path, MediaReadability::Expected::picture),
            QStringLiteral("not a picture this build can read"));
}

// The readability check passes exactly what the reader decodes: it counts the bytes a pixel decodes to, so a
// camera-size 16-bit picture is taken and read, and one past the limit at its depth is refused by both.
TEST(PictureReader, TheReadabilityCheckAndTheReaderAgreeOnLargeDeepPictures) {
  test::TempDir dir;
  // 6000 x 4000 16-bit RGB: 192 MB decoded.
  QImage camera(6000, 4000, QImage::Format_RGBX64);
  camera.fill(QColor::fromRgbF(0.5, 0.5, 0.5));
  const QString cameraPath = dir.path(QStringLiteral("camera16.png"));
  ASSERT_TRUE(camera.save(cameraPath, "png", 90));  // the fastest compression: the test waits on it
  camera = QImage();
  EXPECT_EQ(MediaReadability::problem(cameraPath, MediaReadability::Expected::picture), std::nullopt);
  PictureReader reader(cameraPath);
  const QImage read = reader.read();
  ASSERT_FALSE(read.isNull()) << reader.errorString().toStdString();
  EXPECT_EQ(read.size(), QSize(6000, 4000));
  EXPECT_EQ(read.depth(), 64);

  // 12000 x 12000: 576 MB at 8 bits, 1.15 GB at 16, past the limit.
  const QString huge = dir.write(QStringLiteral("huge16.png"), test::pngHeaderOfSize(QSize(12000, 12000), 16));
  PictureReader hugeReader(huge);
  EXPECT_FALSE(hugeReader.fitsAllocationLimit());
  const std::int64_t most = MediaReadability::maximumPicturePixels(hugeReader.imageFormat());
  EXPECT_TRUE(hugeReader.read().isNull());
  EXPECT_EQ(most, PictureReader::allocationLimitBytes() / 8);
  EXPECT_EQ(MediaReadability::problem(huge, MediaReadability::Expected::picture),
            QStringLiteral("picture larger than %1 million pixels (it is 12000 \u00d7 12000)")
                .arg(std::llround(double(most) / 1e6)));
}

// Bytes from the network read as a file does, HEIF among them.
TEST(PictureReader, ReadsFromADeviceAsFromAFile) {
  test::TempDir dir;
  const QString path = dir.path(QStringLiteral("device.heic"));
  const QImage reference = test::testPictureReference(kUpright, false);
  ASSERT_EQ(test::writeTestPicture(path, reference, TestPictureFormat::heic8, 8), QString());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QBuffer buffer;
  buffer.setData(file.readAll());
  ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
  PictureReader reader(&buffer);
  EXPECT_TRUE(reader.canRead());
  EXPECT_EQ(reader.uprightSize(), kUpright);
  EXPECT_GE(test::picturePSNR(reader.read(), reference), 45.0);
}

struct WholeFile {
  const char* name;
  QString suffix;
  QByteArray bytes;
};

QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every picture format cut short, just after its header, half way, most of the way and by its last two bytes: the
// readability check, which an import asks, and the reader refuse it alike, in the import's words. Whole, each reads.
TEST(PictureReader, EveryFormatCutShortIsRefusedByTheCheckAndTheReaderAlike) {
  test::TempDir dir;
  const QImage picture = test::testPictureReference(QSize(96, 64), false);
  std::vector<WholeFile> files;
  for (const auto& [name, format] :
       {std::pair{"PNG", TestPictureFormat::png8}, std::pair{"16-bit PNG", TestPictureFormat::png16},
        std::pair{"JPEG", TestPictureFormat::jpeg}, std::pair{"BMP", TestPictureFormat::bmp},
        std::pair{"TIFF", TestPictureFormat::tiff8}, std::pair{"lossy WebP", TestPictureFormat::webpLossy},
        std::pair{"lossless WebP", TestPictureFormat::webpLosslessAlpha}, std::pair{"HEIC", TestPictureFormat::heic8},
        std::pair{"AVIF", TestPictureFormat::avif}}) {
    const QString path = dir.path(QStringLiteral("whole.") + test::testPictureSuffix(format));
    ASSERT_EQ(test::writeTestPicture(path, picture, format), QString()) << name;
    files.push_back({name, test::testPictureSuffix(format), fileBytes(path)});
  }
  QImage red(32, 24, QImage::Format_RGB32), blue(32, 24, QImage::Format_RGB32);
  red.fill(QColor(220, 30, 30));
  blue.fill(QColor(30, 30, 220));
  files.push_back({"GIF", QStringLiteral("gif"), test::animatedGif({red, blue}, 20)});
  // Directories first, pixels last, as scanners and cameras lay a TIFF out: its header reads however it is cut.
  files.push_back({"TIFF, directory first", QStringLiteral("tif"), test::testTiff({})});

  for (const WholeFile& file : files) {
    SCOPED_TRACE(file.name);
    const QString whole =
        dir.write(QStringLiteral("whole-%1.%2").arg(&file - files.data()).arg(file.suffix), file.bytes);
    PictureReader wholeReader(whole);
    EXPECT_TRUE(wholeReader.holdsWholePicture());
    EXPECT_FALSE(wholeReader.read().isNull()) << wholeReader.errorString().toStdString();
    EXPECT_EQ(MediaReadability::problem(whole, MediaReadability::Expected::picture), std::nullopt);
    const qsizetype size = file.bytes.size();
    for (const qsizetype cut : {qsizetype(64), size / 2, size * 9 / 10, size - 2}) {
      SCOPED_TRACE(testing::Message() << "cut to " << cut << " of " << size << " bytes");
      const QString path = dir.write(QStringLiteral("cut-%1-%2.%3").arg(&file - files.data()).arg(cut).arg(file.suffix),
                                     file.bytes.left(cut));
      PictureReader reader(path);
      reader.setAutoTransform(true);
      EXPECT_FALSE(reader.holdsWholePicture());
      EXPECT_TRUE(reader.read().isNull());
      EXPECT_EQ(MediaReadability::problem(path, MediaReadability::Expected::picture),
                QStringLiteral("not a picture this build can read"));
      EXPECT_TRUE(MediaReadability::problem(path, MediaReadability::Expected::anyMedia).has_value());
    }
  }
}

struct RawCase {
  const char* name;
  QString fileName;
  QByteArray bytes;
};

// TIFF-based camera raw files, laid out as cameras lay them out (a small preview first, the sensor's picture in a
// sub-directory or marked as raw): refused by their name, and by their layout when renamed, never read as their
// 160 x 120 preview. A plain TIFF laid out the same way reads.
TEST(PictureReader, ACameraRawFileIsRefusedByItsNameOrItsLayout) {
  using Directory = test::TestTiffDirectory;
  Directory sensor;
  sensor.size = QSize(640, 480);
  sensor.kind = Directory::Kind::colourFilterArray16;
  Directory preview;
  preview.subfileType = 1;
  preview.subDirectories = {sensor};
  const QByteArray nef = test::testTiff(preview);
  Directory dngPreview = preview;
  dngPreview.dngVersion = true;
  dngPreview.subfileType = 0;
  dngPreview.subDirectories = {};
  Directory fullPreview;
  fullPreview.subDirectories = {sensor};  // a full-looking preview first, the sensor beside it
  Directory pentax = sensor;
  pentax.compression = 65535;
  Directory nikonPacked;
  nikonPacked.compression = 34713;
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  test::vividTestPicture(QSize(32, 24)).save(&buffer, "jpeg");
  buffer.close();
  const std::vector<RawCase> cases = {
      {"a NEF", QStringLiteral("SHOT.NEF"), nef},
      {"the NEF renamed", QStringLiteral("shot.tif"), nef},
      {"a DNG renamed", QStringLiteral("shot.tiff"), test::testTiff(dngPreview)},
      {"an ARW renamed", QStringLiteral("shot-arw.tif"), test::testTiff(fullPreview)},
      {"a CR2 renamed", QStringLiteral("shot-cr2.tif"), test::testTiff({}, true)},
      {"a PEF renamed", QStringLiteral("shot-pef.tif"), test::testTiff(pentax)},
      {"a packed NEF renamed", QStringLiteral("shot-packed.tif"), test::testTiff(nikonPacked)},
      {"a JPEG named as a raw file", QStringLiteral("SHOT.CR3"), jpeg},
      {"a DNG by name", QStringLiteral("SHOT.dng"), test::testTiff({})},
  };
  test::TempDir dir;
  for (const RawCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.write(c.fileName, c.bytes);
    PictureReader reader(path);
    EXPECT_FALSE(reader.canRead());
    EXPECT_TRUE(reader.read().isNull());
    EXPECT_FALSE(reader.errorString().isEmpty());
    EXPECT_EQ(MediaReadability::problem(path, MediaReadability::Expected::picture),
              QStringLiteral("not a picture this build can read"));
    EXPECT_EQ(MediaReadability::importRefusal(c.fileName,
                                              *MediaReadability::problem(path, MediaReadability::Expected::picture)),
              QStringLiteral("\u201c%1\u201d was not imported: not a picture this build can read.").arg(c.fileName));
  }
  // The same layout without a raw file's marks is a TIFF like any other.
  const QString plain = dir.write(QStringLiteral("plain.tif"), test::testTiff({}));
  PictureReader reader(plain);
  ASSERT_TRUE(reader.canRead());
  const QImage read = reader.read();
  ASSERT_EQ(read.size(), QSize(160, 120));
  EXPECT_NEAR(qRed(read.pixel(159, 0)), 255, 1);
  EXPECT_NEAR(qGreen(read.pixel(0, 119)), 255, 1);
}

}  // namespace
}  // namespace vorn
