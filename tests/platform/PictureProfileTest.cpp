#include "mediasupport/HdrReference.h"
#include "mediasupport/PictureDifference.h"
#include "mediasupport/TestPicture.h"
#include "mediasupport/TestProfile.h"
#include "platform/image/PictureProfile.h"
#include "platform/image/PictureReader.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <QTransform>

#include <lcms2.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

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

// The largest difference of any colour channel between two pictures of one size, in 16-bit steps.
int largestDeepDifference(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_RGBX64), y = b.convertToFormat(QImage::Format_RGBX64);
  if (x.size() != y.size()) return 65535;
  int largest = 0;
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const std::uint16_t*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const std::uint16_t*>(y.constScanLine(row));
    for (int i = 0; i < x.width() * 4; ++i) {
      if (i % 4 != 3) largest = std::max(largest, std::abs(int(p[i]) - int(q[i])));
    }
  }
  return largest;
}

// The high bytes of 16-bit inks: what an 8-bit file of them holds.
QByteArray inkHighBytes(const std::vector<std::uint16_t>& inks) {
  QByteArray bytes(qsizetype(inks.size()), Qt::Uninitialized);
  for (std::size_t i = 0; i < inks.size(); ++i) bytes[qsizetype(i)] = char(inks[i] >> 8);
  return bytes;
}

const QList<std::array<int, 4>> kPressInks = {{50, 150, 200, 30}, {0, 0, 0, 0},   {255, 0, 0, 0},   {0, 255, 0, 0},
                                              {0, 0, 255, 0},     {0, 0, 0, 255}, {128, 64, 32, 16}};

struct CmykTiffCase {
  const char* name;
  test::CmykTiffLayout layout;
};

// A CMYK TIFF from prepress (8 or 16 bits, the inks of a pixel together or in planes, in strips or tiles) shows its
// inks as its press profile prints them, as LittleCMS converts the same inks, where Qt's TIFF reader turns 8-bit
// ones into RGB by formula and reads no planes or 16-bit ones; a 16-bit file keeps its finer steps.
TEST(PictureProfile, ACmykTiffShowsItsInksThroughItsProfile) {
  const std::vector<CmykTiffCase> cases = {
      {"8 bits, together, in strips", {8, false, false}},
      {"8 bits, in planes, in tiles", {8, true, true}},
      {"16 bits, together, in tiles", {16, false, true}},
      {"16 bits, in planes, in strips, uncompressed", {16, true, false, 1, false}},
  };
  const QSize size(int(kPressInks.size()) * 16, 16);
  const std::vector<std::uint16_t> inks = test::flatInkBlocks16(kPressInks);
  const QByteArray profile = test::lutCmykProfile();
  ASSERT_FALSE(profile.isEmpty());
  test::TempDir dir;
  for (const CmykTiffCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.path(QStringLiteral("press-%1.tif").arg(&c - cases.data()));
    ASSERT_EQ(test::writeCmykTiff(path, inks, size, c.layout, profile), QString());
    const bool deep = c.layout.bitsPerSample == 16;
    const QImage reference = deep ? test::littleCmsCmyk16ToSRgb(inks, size, profile)
                                  : test::littleCmsCmykToSRgb(inkHighBytes(inks), size, profile);
    PictureReader reader(path);
    ASSERT_TRUE(reader.canRead());
    EXPECT_TRUE(reader.holdsWholePicture());
    EXPECT_EQ(reader.size(), size);
    const QImage read = reader.read();
    ASSERT_FALSE(read.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(read.format(), reader.imageFormat());
    EXPECT_EQ(read.colorSpace(), QColorSpace(QColorSpace::SRgb));
    const QImage shown = read.convertToFormat(QImage::Format_RGB32);
    const QImage expected = reference.convertToFormat(QImage::Format_RGB32);
    const double psnr = test::picturePSNR(shown, expected);
    RecordProperty(QStringLiteral("psnr_%1").arg(QString::fromLatin1(c.name)).toStdString(), psnr);
    EXPECT_LE(test::largestChannelDifference(shown, expected), 2);
    EXPECT_GE(psnr, 45.0);
    if (deep) {
      EXPECT_EQ(read.depth(), 64);
      EXPECT_LE(largestDeepDifference(read, reference), 257);
      // The first block's inks rise across it by steps no 8-bit file holds, and its colours with them.
      std::set<quint64> across;
      for (int x = 0; x < 16; ++x) across.insert(quint64(read.pixelColor(x, 0).rgba64()));
      EXPECT_GE(across.size(), 8);
    }
  }
}

// A CMYK TIFF turned by its orientation tag comes upright, scaled as asked, as every other picture does.
TEST(PictureProfile, ACmykTiffComesUprightByItsOrientation) {
  const QSize size(int(kPressInks.size()) * 16, 16);
  const std::vector<std::uint16_t> inks = test::flatInkBlocks16(kPressInks);
  const QByteArray profile = test::lutCmykProfile();
  test::TempDir dir;
  const QString path = dir.path(QStringLiteral("turned.tif"));
  ASSERT_EQ(test::writeCmykTiff(path, inks, size, {8, false, false, 6}, profile), QString());
  const QImage reference = test::littleCmsCmykToSRgb(inkHighBytes(inks), size, profile);
  PictureReader reader(path);
  reader.setAutoTransform(true);
  EXPECT_EQ(reader.uprightSize(), size.transposed());
  const QImage read = reader.read();
  ASSERT_EQ(read.size(), size.transposed()) << reader.errorString().toStdString();
  // Orientation 6 asks for a quarter turn to the right.
  EXPECT_LE(test::largestChannelDifference(read.convertToFormat(QImage::Format_RGB32),
                                           reference.transformed(QTransform().rotate(90))),
            2);
}

// A CMYK TIFF whose directory names a picture past the reader's limit is refused by its size before any of its
// inks is decoded, as every other reader refuses one; one cut short, or whose coded inks are damaged, is refused
// with what failed.
TEST(PictureProfile, ACmykTiffPastTheLimitCutShortOrDamagedIsRefused) {
  test::TempDir dir;
  const QString vast = dir.path(QStringLiteral("vast.tif"));
  ASSERT_EQ(test::writeCmykTiffHeaderOnly(vast, QSize(60000, 60000)), QString());
  PictureReader reader(vast);
  ASSERT_TRUE(reader.canRead());
  EXPECT_EQ(reader.size(), QSize(60000, 60000));
  EXPECT_FALSE(reader.fitsAllocationLimit());
  EXPECT_TRUE(reader.read().isNull());
  EXPECT_FALSE(reader.errorString().isEmpty());

  const QSize size(int(kPressInks.size()) * 16, 16);
  const QString whole = dir.path(QStringLiteral("whole.tif"));
  // Strips at the front, then the directory libtiff writes last.
  ASSERT_EQ(test::writeCmykTiff(whole, test::flatInkBlocks16(kPressInks), size, {16, true, false}, {}), QString());
  QFile file(whole);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  file.close();
  // The compressed inks of the first strips, their stream overwritten.
  QByteArray damaged = bytes;
  for (qsizetype at = 8; at < 8 + 256 && at < damaged.size(); ++at) damaged[at] = char(0x5A ^ (at * 37));
  const struct {
    const char* name;
    QByteArray bytes;
  } broken[] = {{"cut short", bytes.left(bytes.size() / 2)}, {"damaged", damaged}};
  for (const auto& b : broken) {
    SCOPED_TRACE(b.name);
    const QString path = dir.write(QStringLiteral("%1.tif").arg(QLatin1String(b.name).left(3)), b.bytes);
    PictureReader refusing(path);
    EXPECT_TRUE(refusing.read().isNull());
    EXPECT_FALSE(refusing.errorString().isEmpty());
  }
}

enum class InkFile { adobeJpeg, plainJpeg, tiff8, tiff16Planes };

struct UntaggedCmykCase {
  const char* name;
  InkFile file;
};

// CMYK with no profile to print it through shows as photo viewers show untagged CMYK, each ink taking its share of
// its opposite primary (R = (1 − C)(1 − K), and so on): a JPEG as Photoshop writes it (inverted inks) and as other
// writers do (plain ones, which Qt's reader takes for inverted), and TIFFs of 8 and 16 bits.
TEST(PictureProfile, UntaggedCmykShowsAsPhotoViewersShowIt) {
  const std::vector<UntaggedCmykCase> cases = {
      {"an Adobe CMYK JPEG", InkFile::adobeJpeg},
      {"a plain CMYK JPEG", InkFile::plainJpeg},
      {"an 8-bit CMYK TIFF", InkFile::tiff8},
      {"a 16-bit CMYK TIFF in planes", InkFile::tiff16Planes},
  };
  const QSize size(int(kPressInks.size()) * 16, 16);
  const std::vector<std::uint16_t> inks16 = test::flatInkBlocks16(kPressInks);
  const QByteArray inks = inkHighBytes(inks16);
  QImage reference(size, QImage::Format_RGB32);
  for (int y = 0; y < size.height(); ++y) {
    for (int x = 0; x < size.width(); ++x) {
      const auto ink = [&](int c) { return double(std::uint8_t(inks[(qsizetype(y) * size.width() + x) * 4 + c])); };
      const auto light = [&](int c) { return int(std::lround((255 - ink(c)) * (255 - ink(3)) / 255.0)); };
      reference.setPixel(x, y, qRgb(light(0), light(1), light(2)));
    }
  }
  test::TempDir dir;
  for (const UntaggedCmykCase& c : cases) {
    SCOPED_TRACE(c.name);
    QString path;
    switch (c.file) {
      case InkFile::adobeJpeg:
      case InkFile::plainJpeg: {
        const QByteArray jpeg = test::cmykJpeg(inks, size, {}, c.file == InkFile::adobeJpeg);
        ASSERT_FALSE(jpeg.isEmpty());
        path = dir.write(QStringLiteral("untagged-%1.jpg").arg(int(c.file)), jpeg);
        break;
      }
      case InkFile::tiff8:
      case InkFile::tiff16Planes:
        path = dir.path(QStringLiteral("untagged-%1.tif").arg(int(c.file)));
        ASSERT_EQ(test::writeCmykTiff(path, inks16, size,
                                      {c.file == InkFile::tiff8 ? 8 : 16, c.file == InkFile::tiff16Planes, false}, {}),
                  QString());
        break;
    }
    PictureReader reader(path);
    ASSERT_TRUE(reader.canRead());
    const QImage read = reader.read();
    ASSERT_FALSE(read.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(read.format(), reader.imageFormat());
    EXPECT_EQ(read.colorSpace(), QColorSpace(QColorSpace::SRgb));
    const QImage shown = read.convertToFormat(QImage::Format_RGB32);
    EXPECT_LE(test::largestChannelDifference(shown, reference), 3);
    EXPECT_GE(test::picturePSNR(shown, reference), 45.0);
  }
}

// A wide picture of 8 bits a channel and a matrix profile (Display P3's, Adobe RGB's, a ProPhoto of gamma 1.8) comes in
// the floats LittleCMS's own unbounded float transform gives for every colour it holds, to linear BT.709 light and
// then the working space's sRGB curve carried past 0 and 1, within 1e-5 of the signal (a hundredth of a 10-bit code),
// each channel premultiplied by its pixel's alpha; so does one whose profile is of tables, which mixes its channels.
// The reader builds a matrix profile's light from each channel's alone, where the float transform evaluated the
// profile's curves in double precision for every sample.
TEST(PictureProfile, AWidePictureComesInTheFloatsOfLittleCmssOwnTransform) {
  const auto profileBytes = [](cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
  };
  const auto rgbProfile = [](cmsCIExyYTRIPLE primaries, cmsCIExyY white, double gamma) {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return profile;
  };
  // Linear BT.709 light, D65 white, as the reader takes pictures to; held as made, not written out, which rounds its
  // matrix.
  cmsCIExyY d65;
  cmsWhitePointFromTemp(&d65, 6504);
  const cmsCIExyYTRIPLE bt709{{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
  const struct {
    const char* name;
    QByteArray profile;
  } profiles[] = {
      {"Display P3", QColorSpace(QColorSpace::DisplayP3).iccProfile()},
      {"Adobe RGB", QColorSpace(QColorSpace::AdobeRgb).iccProfile()},
      {"ProPhoto of gamma 1.8", profileBytes(rgbProfile({{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}},
                                                        {0.3457, 0.3585, 1}, 1.8))},
      {"a lookup-table profile", test::lutRgbProfile()},
  };
  // Every red and green value, blue and alpha running across them.
  QImage picture(256, 256, QImage::Format_ARGB32);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) picture.setPixel(x, y, qRgba(x, y, (x * 7 + y * 13) % 256, 255 - (x + y) % 128));
  for (const auto& c : profiles) {
    SCOPED_TRACE(c.name);
    const QImage wide = PictureProfile::toWideWorkingSpace(picture, c.profile);
    ASSERT_EQ(wide.format(), QImage::Format_RGBA32FPx4_Premultiplied);
    ASSERT_EQ(wide.size(), picture.size());
    cmsHPROFILE in = cmsOpenProfileFromMem(c.profile.constData(), cmsUInt32Number(c.profile.size()));
    cmsHPROFILE out = rgbProfile(bt709, d65, 1.0);
    ASSERT_TRUE(in && out);
    cmsHTRANSFORM transform =
        cmsCreateTransform(in, TYPE_BGRA_8, out, TYPE_RGBA_FLT, cmsGetHeaderRenderingIntent(in), cmsFLAGS_COPY_ALPHA);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    ASSERT_NE(transform, nullptr);
    std::vector<float> light(256 * 4);
    double worst = 0;
    for (int y = 0; y < 256; ++y) {
      cmsDoTransform(transform, picture.constScanLine(y), light.data(), 256);
      const auto* got = reinterpret_cast<const float*>(wide.constScanLine(y));
      for (int x = 0; x < 256; ++x) {
        const double alpha = qAlpha(picture.pixel(x, y)) / 255.0;
        ASSERT_NEAR(got[x * 4 + 3], alpha, 1e-6);
        for (int k = 0; k < 3; ++k) {
          const double l = light[std::size_t(x * 4 + k)];
          const double size = std::abs(l);
          const double signal =
              std::copysign(size <= 0.0031308 ? 12.92 * size : 1.055 * std::pow(size, 1 / 2.4) - 0.055, l);
          worst = std::max(worst, std::abs(got[x * 4 + k] - signal * alpha));
        }
      }
    }
    cmsDeleteTransform(transform);
    EXPECT_LT(worst, 1e-5);
    RecordProperty(std::string(c.name) + " worst", std::to_string(worst));
  }
}

// For an output wider than sRGB a picture whose colours reach outside sRGB's gamut is read with them kept: a Display
// P3 or Adobe RGB PNG, an 8- or 16-bit P3 TIFF, a PQ PNG in P3's primaries come in floats, their colours in BT.709's
// primaries with the parts outside its gamut negative (P3's red is 1.2249, -0.0421, -0.0197 in linear BT.709 light), as
// the primaries compute it. Every other picture comes as it does for any output, at its own depth, so an ordinary
// photograph takes no more memory: an untagged or sRGB one, a grey scan, a PQ PNG in BT.709's primaries. Without the
// wide output the P3 picture is cut into sRGB's gamut as before. The colours were cut for every output.
TEST(PictureProfile, AWideOutputReadsOnlyPicturesWithColoursOutsideSrgbInFloats) {
  // P3's red, green and blue, white and a grey, in 8-pixel blocks.
  const std::array<std::array<int, 3>, 5> codes{
      {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {128, 128, 128}}};
  QImage numbers(40, 8, QImage::Format_RGBX64);
  for (int y = 0; y < numbers.height(); ++y) {
    auto* row = reinterpret_cast<std::uint16_t*>(numbers.scanLine(y));
    for (int x = 0; x < numbers.width(); ++x) {
      for (int c = 0; c < 3; ++c) row[x * 4 + c] = std::uint16_t(codes[std::size_t(x / 8)][std::size_t(c)] * 257);
      row[x * 4 + 3] = 0xFFFF;
    }
  }
  struct Case {
    const char* name;
    test::TestPictureFormat format;
    test::TestPictureColour colour;
    // Read in floats, and then in these primaries.
    bool wide;
    test::Primaries primaries;
    int orientation = 1;
  };
  constexpr int kP3Primaries = 12, kBt709Primaries = 1, kPqTransfer = 16;
  const QImage pq = [&] {
    QImage signals(numbers.size(), QImage::Format_RGBX64);
    for (int y = 0; y < numbers.height(); ++y) {
      const auto* in = reinterpret_cast<const std::uint16_t*>(numbers.constScanLine(y));
      auto* out = reinterpret_cast<std::uint16_t*>(signals.scanLine(y));
      for (int x = 0; x < numbers.width() * 4; ++x) {
        // SDR white at HDR reference white, so the still's light is the SDR picture's.
        out[x] = x % 4 == 3 ? 0xFFFF
                            : std::uint16_t(std::lround(
                                  test::pqInverseEotf(test::srgbToLinear(in[x] / 65535.0) * 203.0) * 65535.0));
      }
    }
    return signals;
  }();
  const std::vector<Case> cases = {
      {"a Display P3 PNG",
       test::TestPictureFormat::png8,
       {QColorSpace(QColorSpace::DisplayP3)},
       true,
       test::kDisplayP3Primaries},
      {"an Adobe RGB PNG",
       test::TestPictureFormat::png8,
       {QColorSpace(QColorSpace::AdobeRgb)},
       true,
       {0.64, 0.33, 0.21, 0.71, 0.15, 0.06}},
      {"a 16-bit Display P3 TIFF",
       test::TestPictureFormat::tiff16,
       {QColorSpace(QColorSpace::DisplayP3)},
       true,
       test::kDisplayP3Primaries},
      {"an 8-bit Display P3 TIFF",
       test::TestPictureFormat::tiff8,
       {QColorSpace(QColorSpace::DisplayP3)},
       true,
       test::kDisplayP3Primaries},
      {"a Display P3 HEIC",
       test::TestPictureFormat::heic10,
       {QColorSpace(QColorSpace::DisplayP3)},
       true,
       test::kDisplayP3Primaries},
      {"a Display P3 PNG a phone stored on its side",
       test::TestPictureFormat::png8,
       {QColorSpace(QColorSpace::DisplayP3)},
       true,
       test::kDisplayP3Primaries,
       6},
      {"a PQ PNG in P3's primaries",
       test::TestPictureFormat::png16,
       {{}, kP3Primaries, kPqTransfer},
       true,
       test::kDisplayP3Primaries},
      {"an untagged PNG", test::TestPictureFormat::png8, {}, false, test::kBt709Primaries},
      {"an sRGB JPEG", test::TestPictureFormat::jpeg, {QColorSpace(QColorSpace::SRgb)}, false, test::kBt709Primaries},
      {"a PQ PNG in BT.709's primaries",
       test::TestPictureFormat::png16,
       {{}, kBt709Primaries, kPqTransfer},
       false,
       test::kBt709Primaries},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path =
        dir.path(QStringLiteral("wide-%1.%2").arg(&c - cases.data()).arg(test::testPictureSuffix(c.format)));
    ASSERT_EQ(test::writeTestPicture(path, c.colour.nclxTransfer ? pq : numbers, c.format, c.orientation, c.colour),
              QString());
    PictureReader plainReader(path);
    plainReader.setAutoTransform(true);
    const QImage plain = plainReader.read();
    PictureReader reader(path);
    reader.setAutoTransform(true);
    reader.setKeepsWideColour(true);
    const QImage::Format announced = reader.imageFormat();
    const QImage read = reader.read();
    ASSERT_FALSE(read.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(read.format(), announced);
    if (!c.wide) {
      EXPECT_EQ(read.format(), plain.format());
      EXPECT_EQ(test::largestChannelDifference(read.convertToFormat(QImage::Format_RGB32),
                                               plain.convertToFormat(QImage::Format_RGB32)),
                0);
      continue;
    }
    ASSERT_EQ(read.format(), QImage::Format_RGBA32FPx4_Premultiplied);
    ASSERT_EQ(read.size(), numbers.size());
    for (std::size_t block = 0; block < codes.size(); ++block) {
      test::Light light{};
      for (int c2 = 0; c2 < 3; ++c2) light[std::size_t(c2)] = test::srgbToLinear(codes[block][std::size_t(c2)] / 255.0);
      test::Light wanted = test::inPrimaries(light, c.primaries, test::kBt709Primaries);
      if (c.colour.nclxTransfer) {
        // A PQ picture's light as SDR shows it: its brightest channel no brighter than white (the shoulder from its
        // peak, SDR white here, cuts there), encoded with BT.1886's gamma, as the sRGB curve's numbers.
        const double peak = std::max({wanted[0], wanted[1], wanted[2]});
        for (double& channel : wanted) {
          channel =
              test::srgbToLinear(std::copysign(std::pow(std::abs(channel / std::max(peak, 1.0)), 1 / 2.4), channel));
        }
      }
      const auto* pixel = reinterpret_cast<const float*>(read.constScanLine(4)) + (block * 8 + 4) * 4;
      for (int c2 = 0; c2 < 3; ++c2) {
        EXPECT_NEAR(test::srgbToLinear(pixel[c2]), wanted[std::size_t(c2)], 0.01)
            << "block " << block << " channel " << c2 << ": " << test::srgbToLinear(pixel[c2]) << " for "
            << wanted[std::size_t(c2)];
      }
    }
    // Without the wide output the same picture is cut into sRGB's gamut: P3's red is sRGB's.
    EXPECT_NE(plain.format(), QImage::Format_RGBA32FPx4_Premultiplied);
    const QColor red = plain.pixelColor(4, 4);
    EXPECT_EQ(red.green(), 0);
    EXPECT_EQ(red.blue(), 0);
  }
}

}  // namespace
}  // namespace vorn
