#include "mediasupport/PictureDifference.h"
#include "mediasupport/TestPicture.h"
#include "mediasupport/TestProfile.h"
#include "platform/image/PictureReader.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImage>

#include <zlib.h>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// A PNG chunk with its check value over its type and data.
QByteArray profilePngChunk(const QByteArray& type, const QByteArray& data) {
  QByteArray chunk;
  for (int shift = 24; shift >= 0; shift -= 8) chunk.append(char((data.size() >> shift) & 0xFF));
  const QByteArray typed = type + data;
  chunk.append(typed);
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()));
  for (int shift = 24; shift >= 0; shift -= 8) chunk.append(char((crc >> shift) & 0xFF));
  return chunk;
}

QByteArray pngWithProfile(const QImage& picture, const QByteArray& profile) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "png");
  buffer.close();
  uLongf packedSize = compressBound(uLong(profile.size()));
  QByteArray packed(qsizetype(packedSize), Qt::Uninitialized);
  compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(profile.constData()),
           uLong(profile.size()));
  packed.truncate(qsizetype(packedSize));
  constexpr qsizetype kAfterHeader = 8 + 8 + 13 + 4;
  png.insert(kAfterHeader, profilePngChunk("iCCP", QByteArray("test profile\0\0", 14) + packed));
  return png;
}

enum class Container { jpeg, png };

struct ProfileKindCase {
  const char* name;
  Container container;
  bool grey;
  QByteArray profile;
  // Whether the picture's numbers taken as sRGB are visibly off: a profile that barely moves them is not told.
  bool farFromSRgb;
};

// A grey scan with a gamma-1.8 profile, and pictures with an RGB profile of lookup tables (a camera's or a
// scanner's), in JPEG and PNG, and the matrix profiles phones and cameras write (Display P3, Adobe RGB) and sRGB's:
// each reads as LittleCMS converts the same numbers, within a level or two.
TEST(PictureProfile, EveryProfileKindReadsAsLittleCmsConvertsIt) {
  const QByteArray p3 = QColorSpace(QColorSpace::DisplayP3).iccProfile();
  const QByteArray adobe = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
  const QByteArray srgb = QColorSpace(QColorSpace::SRgb).iccProfile();
  const std::vector<ProfileKindCase> cases = {
      {"a grey JPEG, gamma 1.8", Container::jpeg, true, test::greyGamma18Profile(), true},
      {"a grey PNG, gamma 1.8", Container::png, true, test::greyGamma18Profile(), true},
      {"a JPEG with a lookup-table profile", Container::jpeg, false, test::lutRgbProfile(), true},
      {"a PNG with a lookup-table profile", Container::png, false, test::lutRgbProfile(), true},
      {"a Display P3 JPEG", Container::jpeg, false, p3, true},
      {"an Adobe RGB PNG", Container::png, false, adobe, true},
      {"an sRGB JPEG", Container::jpeg, false, srgb, false},
  };
  test::TempDir dir;
  const QImage vivid = test::vividTestPicture(QSize(64, 48)).convertToFormat(QImage::Format_RGB32);
  const QImage grey = test::greyRamp16(QSize(64, 48)).convertToFormat(QImage::Format_Grayscale8);
  for (const ProfileKindCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.profile.isEmpty());
    const QImage numbers = c.grey ? grey : vivid;
    const QString suffix = c.container == Container::jpeg ? QStringLiteral("jpg") : QStringLiteral("png");
    const QByteArray tagged =
        c.container == Container::jpeg ? test::jpegWithProfile(numbers, c.profile) : pngWithProfile(numbers, c.profile);
    const QString path = dir.write(QStringLiteral("tagged-%1.%2").arg(&c - cases.data()).arg(suffix), tagged);
    // The numbers as the file stores them (lossy coding and all), from the same file without its profile.
    QImage stored = numbers;
    if (c.container == Container::jpeg) stored.loadFromData(test::jpegWithProfile(numbers, {}), "jpeg");
    ASSERT_FALSE(stored.isNull());
    const QImage reference = test::littleCmsToSRgb(stored, c.profile);
    PictureReader reader(path);
    const QImage read = reader.read();
    ASSERT_FALSE(read.isNull()) << reader.errorString().toStdString();
    const QImage shown = read.convertToFormat(QImage::Format_RGB32);
    const double asSRgb = test::picturePSNR(stored.convertToFormat(QImage::Format_RGB32), reference);
    const double psnr = test::picturePSNR(shown, reference);
    RecordProperty(QStringLiteral("psnr_%1").arg(QString::fromLatin1(c.name)).toStdString(),
                   QStringLiteral("%1 taken as sRGB, %2 read").arg(asSRgb).arg(psnr).toStdString());
    EXPECT_LE(test::largestChannelDifference(shown, reference), 2);
    EXPECT_GE(psnr, 45.0);
    if (c.farFromSRgb) {
      EXPECT_LT(asSRgb, 40.0);
    }
    EXPECT_EQ(read.colorSpace().isValid() ? read.colorSpace() : QColorSpace(QColorSpace::SRgb),
              QColorSpace(QColorSpace::SRgb));
    EXPECT_EQ(read.isGrayscale(), c.grey);
  }
}

// A CMYK JPEG from a print shop (Adobe's inverted inks, a press profile of lookup tables) shows its inks as the
// profile prints them: each flat block as LittleCMS converts its inks, not as Qt's reader guesses from the inks alone
// ((180, 92, 48) for the inks (50, 150, 200, 30)).
TEST(PictureProfile, ACmykJpegShowsItsInksThroughItsProfile) {
  const QList<std::array<int, 4>> blocks = {{50, 150, 200, 30}, {0, 0, 0, 0},   {255, 0, 0, 0},   {0, 255, 0, 0},
                                            {0, 0, 255, 0},     {0, 0, 0, 255}, {128, 64, 32, 16}};
  const QSize size(int(blocks.size()) * 16, 16);
  const QByteArray inks = test::flatInkBlocks(blocks);
  const QByteArray profile = test::lutCmykProfile();
  ASSERT_FALSE(profile.isEmpty());
  const QByteArray jpeg = test::cmykJpegWithProfile(inks, size, profile);
  ASSERT_FALSE(jpeg.isEmpty());
  test::TempDir dir;
  const QString path = dir.write(QStringLiteral("press.jpg"), jpeg);
  const QImage reference = test::littleCmsCmykToSRgb(inks, size, profile);
  PictureReader reader(path);
  ASSERT_TRUE(reader.canRead());
  EXPECT_EQ(reader.size(), size);
  const QImage read = reader.read();
  ASSERT_FALSE(read.isNull()) << reader.errorString().toStdString();
  const QImage shown = read.convertToFormat(QImage::Format_RGB32);
  EXPECT_LE(test::largestChannelDifference(shown, reference), 2);
  EXPECT_GE(test::picturePSNR(shown, reference), 45.0);
  EXPECT_EQ(read.colorSpace(), QColorSpace(QColorSpace::SRgb));
  const QRgb first = shown.pixel(8, 8);
  EXPECT_GT(std::abs(qGreen(first) - 92) + std::abs(qBlue(first) - 48), 10);

  // Scaled (as stored) and turned by its Exif orientation as it is read, as every other picture is.
  QByteArray exif = test::exifOrientationBlock(6);
  if (!exif.startsWith("Exif")) exif.prepend(QByteArray("Exif\0\0", 6));
  QByteArray turned = jpeg;
  const qsizetype length = exif.size() + 2;
  turned.insert(2, QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + exif);
  const QString turnedPath = dir.write(QStringLiteral("press-turned.jpg"), turned);
  PictureReader scaled(turnedPath);
  scaled.setAutoTransform(true);
  scaled.setScaledSize(size / 2);
  const QImage half = scaled.read();
  ASSERT_EQ(half.size(), size.transposed() / 2);
  // The first block, at the top once turned a quarter to the right, keeps its colour.
  QImage flat(4, 4, QImage::Format_RGB32);
  flat.fill(first);
  EXPECT_LE(test::largestChannelDifference(half.copy(2, 2, 4, 4).convertToFormat(QImage::Format_RGB32), flat), 3);
}

}  // namespace
}  // namespace vorn
