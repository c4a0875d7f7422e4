#include "mediasupport/DamagedMedia.h"
#include "mediasupport/PictureDifference.h"
#include "mediasupport/TestClip.h"
#include "mediasupport/TestDng.h"
#include "mediasupport/TestHeifGrid.h"
#include "mediasupport/TestPicture.h"
#include "mediasupport/TestTiff.h"
#include "platform/ProcessKeeps.h"
#include "platform/image/PictureDecodeCache.h"
#include "platform/image/PictureReader.h"
#include "platform/media/MediaReadability.h"
#include "platform/media/VideoFrameReader.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageWriter>

#include <zlib.h>

#include <cmath>
#include <utility>
#include <vector>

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

// An SVG drawing and a one-picture MNG, which Qt's readers decode, are pictures the check passes and the reader reads,
// at the size the drawing declares and the size the MNG's header names; one that declares a picture past the limit is
// refused by both, the check saying why, before anything is drawn or decoded. The check took the MNG's size, which
// Qt's reader tells only once it has decoded it, and the SVG's wholeness, judged from where the reader of its size
// had left the file, for a picture this build cannot read.
TEST(PictureReader, AnSvgAndAnMngAreReadAtTheirSizeUpToTheLimit) {
  test::TempDir dir;
  const QSize size(320, 180);
  const struct {
    const char* name;
    QString file;
    QByteArray bytes;
    QSize read;
  } cases[] = {
      {"an SVG", QStringLiteral("quad.svg"), test::quarteredSvg(size), size},
      {"an MNG", QStringLiteral("quad.mng"), test::oneFrameMng(test::quarteredPicture(size)), size},
      {"an SVG declaring 60000 x 60000", QStringLiteral("huge.svg"), test::quarteredSvg({60000, 60000}), {}},
      {"an MNG declaring 60000 x 60000",
       QStringLiteral("huge.mng"),
       test::oneFrameMng(test::quarteredPicture(size), {60000, 60000}),
       {}},
  };
  const QString tooLarge =
      QStringLiteral("picture larger than %1 million pixels (it is 60000 \u00d7 60000)")
          .arg(std::llround(double(MediaReadability::maximumPicturePixels(QImage::Format_ARGB32)) / 1e6));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.write(c.file, c.bytes);
    const bool readable = c.read.isValid();
    for (const MediaReadability::Expected expected :
         {MediaReadability::Expected::picture, MediaReadability::Expected::anyMedia}) {
      EXPECT_EQ(MediaReadability::problem(path, expected), readable ? std::nullopt : std::optional(tooLarge));
    }
    PictureReader reader(path);
    EXPECT_TRUE(reader.isPicture());
    EXPECT_EQ(reader.size(), readable ? c.read : QSize(60000, 60000));
    EXPECT_EQ(reader.fitsAllocationLimit(), readable);
    const QImage read = reader.read();
    if (!readable) {
      EXPECT_TRUE(read.isNull());
      continue;
    }
    ASSERT_EQ(read.size(), c.read) << reader.errorString().toStdString();
    for (int quarter = 0; quarter < 4; ++quarter) {
      const QPoint middle((quarter % 2 ? 3 : 1) * size.width() / 4, (quarter / 2 ? 3 : 1) * size.height() / 4);
      EXPECT_EQ(read.pixel(middle) | 0xFF000000u, test::kQuarterColours[quarter]) << quarter;
    }
  }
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

// Whether a 16-bit picture holds values between the 8-bit steps (multiples of 257): one cut to eight bits does not.
bool keepsDeepValues(const QImage& picture) {
  const QImage deep = picture.convertToFormat(QImage::Format_RGBX64);
  for (int y = 0; y < deep.height(); ++y) {
    const auto* line = reinterpret_cast<const std::uint16_t*>(deep.constScanLine(y));
    for (int i = 0; i < deep.width() * 4; ++i) {
      if (line[i] % 257 != 0) return true;
    }
  }
  return false;
}

struct ProfileCase {
  const char* name;
  TestPictureFormat format;
  test::TestPictureColour colour;
  test::TestCurve curve;
  QPointF red, green, blue;
};

// A Display P3 picture, what phones write, in every format that carries a profile (an ICC profile, or HEIF's nclx
// box), and a BT.2020 one: each is read in the working space, as a colour-managed decode computed from the
// primaries has it (of the same numbers as the file codes them without the profile), at its depth. Taken as sRGB,
// as it was, it is 26 dB from that; read, 60 or more.
TEST(PictureReader, AnEmbeddedProfileIsTakenToTheWorkingSpaceAtThePicturesDepth) {
  const QColorSpace p3(QColorSpace::DisplayP3);
  const QPointF r = test::kDisplayP3Red, g = test::kDisplayP3Green, b = test::kDisplayP3Blue;
  const test::TestPictureColour icc{p3, 0, 0};
  const test::TestPictureColour nclxP3{{}, 12, 13};
  const test::TestPictureColour nclx2020{{}, 9, 14};
  const QPointF r2020(0.708, 0.292), g2020(0.170, 0.797), b2020(0.131, 0.046);
  const std::vector<ProfileCase> cases = {
      {"PNG", TestPictureFormat::png8, icc, test::TestCurve::srgb, r, g, b},
      {"16-bit PNG", TestPictureFormat::png16, icc, test::TestCurve::srgb, r, g, b},
      {"JPEG", TestPictureFormat::jpeg, icc, test::TestCurve::srgb, r, g, b},
      {"TIFF", TestPictureFormat::tiff8, icc, test::TestCurve::srgb, r, g, b},
      {"16-bit TIFF", TestPictureFormat::tiff16, icc, test::TestCurve::srgb, r, g, b},
      {"lossy WebP", TestPictureFormat::webpLossy, icc, test::TestCurve::srgb, r, g, b},
      {"lossless WebP", TestPictureFormat::webpLosslessAlpha, icc, test::TestCurve::srgb, r, g, b},
      {"HEIC", TestPictureFormat::heic8, icc, test::TestCurve::srgb, r, g, b},
      {"10-bit HEIC", TestPictureFormat::heic10, icc, test::TestCurve::srgb, r, g, b},
      {"AVIF with a P3 colour box", TestPictureFormat::avif, nclxP3, test::TestCurve::srgb, r, g, b},
      {"AVIF with a BT.2020 colour box", TestPictureFormat::avif, nclx2020, test::TestCurve::bt709, r2020, g2020,
       b2020},
  };
  test::TempDir dir;
  const QImage numbers = test::vividTestPicture(QSize(96, 64));
  for (const ProfileCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path =
        dir.path(QStringLiteral("wide-%1.%2")
                     .arg(QString::fromLatin1(c.name).remove(QLatin1Char(' ')), test::testPictureSuffix(c.format)));
    ASSERT_EQ(test::writeTestPicture(path, numbers, c.format, 1, c.colour), QString());
    // The numbers as the file stores them, lossy coding and all, read from a copy written without the profile.
    const QString unprofiled = dir.path(QStringLiteral("numbers.") + test::testPictureSuffix(c.format));
    ASSERT_EQ(test::writeTestPicture(unprofiled, numbers, c.format), QString());
    const QImage stored = PictureReader(unprofiled).read();
    ASSERT_FALSE(stored.isNull());
    const QImage reference = test::primariesConverted(stored, c.red, c.green, c.blue, c.curve);
    PictureReader reader(path);
    const QImage read = reader.read();
    ASSERT_FALSE(read.isNull()) << reader.errorString().toStdString();
    const double before = test::picturePSNR(stored, reference);
    const double after = test::picturePSNR(read, reference);
    RecordProperty(QStringLiteral("psnr_%1").arg(QString::fromLatin1(c.name)).toStdString(),
                   QStringLiteral("%1 taken as sRGB, %2 read").arg(before).arg(after).toStdString());
    EXPECT_LT(before, 30);
    EXPECT_GE(after, 50);
    EXPECT_EQ(read.colorSpace(), QColorSpace(QColorSpace::SRgb));
    EXPECT_EQ(read.depth() > 32, test::testPictureIsDeep(c.format));
    if (test::testPictureIsDeep(c.format)) {
      EXPECT_TRUE(keepsDeepValues(read));
    }
  }
}

// PNG's chunk CRC over its type and data.
QByteArray pngChunk(const QByteArray& type, const QByteArray& data) {
  QByteArray chunk;
  for (int shift = 24; shift >= 0; shift -= 8) chunk.append(char((data.size() >> shift) & 0xFF));
  chunk.append(type + data);
  const QByteArray typed = type + data;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()));
  for (int shift = 24; shift >= 0; shift -= 8) chunk.append(char((crc >> shift) & 0xFF));
  return chunk;
}

// A picture without a profile stays as it is, sRGB; so does a PNG with only a gamma chunk, which Qt's reader takes
// for a colour space of its own, and one whose profile is sRGB's.
TEST(PictureReader, APictureWithoutAProfileKeepsItsNumbers) {
  test::TempDir dir;
  const QImage numbers = test::vividTestPicture(QSize(48, 32)).convertToFormat(QImage::Format_RGB32);
  QByteArray png;
  QBuffer buffer(&png);
  ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
  ASSERT_TRUE(numbers.save(&buffer, "png"));
  buffer.close();
  constexpr qsizetype kAfterHeader = 8 + 8 + 13 + 4;
  QByteArray gamma = png;
  gamma.insert(kAfterHeader, pngChunk("gAMA", QByteArray::fromHex("0000b18f")));  // 1 / 2.2
  QImage srgb = numbers;
  srgb.setColorSpace(QColorSpace(QColorSpace::SRgb));
  QByteArray tagged;
  QBuffer taggedBuffer(&tagged);
  ASSERT_TRUE(taggedBuffer.open(QIODevice::WriteOnly));
  ASSERT_TRUE(srgb.save(&taggedBuffer, "png"));
  taggedBuffer.close();
  for (const auto& [name, bytes] : {std::pair{"plain", png}, std::pair{"gamma", gamma}, std::pair{"sRGB", tagged}}) {
    SCOPED_TRACE(name);
    const QString path = dir.write(QStringLiteral("%1.png").arg(QString::fromLatin1(name)), bytes);
    PictureReader reader(path);
    const QImage read = reader.read();
    ASSERT_FALSE(read.isNull());
    EXPECT_EQ(test::largestChannelDifference(read, numbers), 0);
  }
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

// TIFF-based camera raw files laid out as cameras lay them out (a small preview first, the sensor's picture in a
// sub-directory or marked as raw) but naming no camera or colour filter, which LibRaw cannot develop: told by their
// name, and by their layout when renamed, and refused, never read as their 160 x 120 preview. A plain TIFF laid out
// the same way reads.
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

// Whether a file is a picture or a movie is the picture reader's answer, the same for every part that asks: each
// format it reads, and a camera's raw file or a HEIF picture it refuses (which no movie reader may show instead), is
// a picture; a movie, a sound and a text are not, whatever their names say.
TEST(PictureReader, TellsPicturesFromMoviesByWhatItReads) {
  test::TempDir dir;
  const QImage scene = test::vividTestPicture(kUpright);
  const auto picture = [&](TestPictureFormat format, const QString& name) {
    const QString path = dir.path(name + QLatin1Char('.') + test::testPictureSuffix(format));
    EXPECT_EQ(test::writeTestPicture(path, scene, format, 1), QString());
    return path;
  };
  const QString heif = picture(TestPictureFormat::heic8, QStringLiteral("cut"));
  QFile cut(heif);
  ASSERT_TRUE(cut.open(QIODevice::ReadWrite));
  ASSERT_TRUE(cut.resize(64));
  cut.close();
  const QString movie = dir.path(QStringLiteral("take.mov"));
  ASSERT_EQ(test::writeTestClip(movie, {}), QString());
  const QString movieNamedAsPicture = dir.path(QStringLiteral("take.png"));
  ASSERT_TRUE(QFile::copy(movie, movieNamedAsPicture));
  const struct {
    const char* name;
    QString path;
    bool picture;
  } cases[] = {
      {"a JPEG", picture(TestPictureFormat::jpeg, QStringLiteral("photo")), true},
      {"a PNG", picture(TestPictureFormat::png8, QStringLiteral("photo")), true},
      {"an AVIF", picture(TestPictureFormat::avif, QStringLiteral("photo")), true},
      {"a DNG", dir.write(QStringLiteral("SHOT.DNG"), test::testDng(scene)), true},
      {"a DNG renamed", dir.write(QStringLiteral("shot.mov"), test::testDng(scene)), true},
      {"a DNG LibRaw refuses", dir.write(QStringLiteral("broken.dng"), QByteArray("II*\0garbage")), true},
      {"a HEIF cut short", heif, true},
      {"a movie", movie, false},
      {"a movie named as a PNG", movieNamedAsPicture, false},
      {"a text", dir.write(QStringLiteral("notes.jpg"), QByteArray("not a picture")), false},
      {"no file", dir.path(QStringLiteral("absent.png")), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PictureReader::isPictureFile(c.path), c.picture);
  }
}

// A 16-bit grey scan keeps its depth as it is read, as a 16-bit colour one does.
TEST(PictureReader, ASixteenBitGreyPictureKeepsItsDepth) {
  test::TempDir dir;
  const QImage ramp = test::greyRamp16(QSize(1024, 4));
  for (const char* format : {"png", "tiff"}) {
    SCOPED_TRACE(format);
    const QString path = dir.path(QStringLiteral("grey.%1").arg(QString::fromLatin1(format)));
    ASSERT_TRUE(ramp.save(path, format));
    PictureReader reader(path);
    const QImage read = reader.read();
    ASSERT_EQ(read.size(), ramp.size());
    EXPECT_EQ(read.convertToFormat(QImage::Format_Grayscale16), ramp);
  }
}

// Once the process's work is ending no decode begins, of a picture (a HEIF, a camera raw, a PNG) or a movie: what
// would show it (a clip's filmstrip, a card, a look) is going, and a large picture's decode would take the core from
// the end; once the work goes on, each reads as before. A filmstrip's reader began to read and decode a large HEIF
// after the end had begun.
TEST(PictureReader, NoDecodeBeginsOnceTheWorkIsEnding) {
  test::TempDir dir;
  QString failure;
  QImage tile(64, 64, QImage::Format_RGB32);
  tile.fill(qRgb(90, 140, 200));
  const QByteArray heif = test::testHeifGrid(tile, 2, 2, QSize(128, 128), failure);
  ASSERT_FALSE(heif.isEmpty()) << failure.toStdString();
  QImage scene(48, 32, QImage::Format_RGB32);
  scene.fill(qRgb(200, 40, 30));
  const QString png = dir.path(QStringLiteral("still.png"));
  ASSERT_TRUE(scene.save(png, "png"));
  const QString movie = dir.path(QStringLiteral("movie.mp4"));
  ASSERT_TRUE(test::writeTestClip(movie, test::TestClipRecipe{}).isEmpty());
  const std::vector<std::pair<const char*, QString>> pictures = {
      {"a HEIF", dir.write(QStringLiteral("grid.heic"), heif)},
      {"a camera raw", dir.write(QStringLiteral("shot.dng"), test::testDng(scene))},
      {"a PNG", png},
  };
  PictureDecodeCache::shared().removeAll();
  {
    const processkeeps::WorkEnding ending;
    for (const auto& [name, path] : pictures) {
      SCOPED_TRACE(name);
      PictureReader reader(path);
      EXPECT_TRUE(reader.read().isNull());
      EXPECT_TRUE(reader.errorString().contains(QStringLiteral("cancelled"))) << reader.errorString().toStdString();
      const PictureDecodeCache::Counters begun = PictureDecodeCache::shared().countersOf(path);
      EXPECT_EQ(begun.fullDecodes + begun.halfSizeDevelops + begun.reducedReads, 0) << "a decode began";
    }
    EXPECT_FALSE(VideoFrameReader::open(movie)) << "a movie's decoder opened";
  }
  for (const auto& [name, path] : pictures) {
    SCOPED_TRACE(name);
    PictureReader reader(path);
    EXPECT_FALSE(reader.read().isNull()) << reader.errorString().toStdString();
  }
  EXPECT_TRUE(VideoFrameReader::open(movie));
  PictureDecodeCache::shared().removeAll();
}

// A large 24-bit picture (a HEIF's decode) scaled down shows what Qt's own smooth scale of it shows within a few levels,
// at every ratio and at sizes that do not divide it, with its colour space: only the way there holds less. (At a
// hard edge the two area averages differ by where their pixels fall, a fraction of one.)
TEST(PictureReader, ALarge24BitPictureScaledDownIsQtsSmoothScaleOfIt) {
  QImage picture(4800, 4700, QImage::Format_RGB888);
  for (int y = 0; y < picture.height(); ++y) {
    uchar* row = picture.scanLine(y);
    for (int x = 0; x < picture.width(); ++x) {
      row[x * 3] = uchar(x * 255 / picture.width());
      row[x * 3 + 1] = uchar(y * 255 / picture.height());
      row[x * 3 + 2] = uchar(128 + 100 * std::sin(x / 95.0) * std::cos(y / 70.0));
    }
  }
  picture.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
  for (const QSize size : {QSize(2400, 2350), QSize(1200, 1175), QSize(1000, 700), QSize(333, 211), QSize(64, 64)}) {
    SCOPED_TRACE(size.width());
    const QImage ours = PictureReader::smoothlyScaled(picture, size);
    const QImage qts = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    ASSERT_EQ(ours.size(), size);
    EXPECT_EQ(ours.colorSpace(), picture.colorSpace());
    EXPECT_LE(test::largestChannelDifference(ours.convertToFormat(QImage::Format_RGB32),
                                             qts.convertToFormat(QImage::Format_RGB32)),
              6);
  }
}

}  // namespace
}  // namespace vorn
