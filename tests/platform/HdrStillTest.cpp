#include "mediasupport/HdrReference.h"
#include "mediasupport/PictureDifference.h"
#include "mediasupport/TestPicture.h"
#include "platform/image/HdrStill.h"
#include "platform/image/PictureReader.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace vorn {
namespace {

constexpr int kStillBt2020Primaries = 9;
constexpr int kStillPqTransfer = 16;
constexpr int kStillHlgTransfer = 18;

using test::hlgInverseOetf;
using test::hlgOetf;
using test::pqEotf;
using test::pqInverseEotf;

// An HDR photograph's numbers: bands of grey and of colours in BT.2020, each a ramp from black to 1000 cd/m², a
// phone's highlights, as 16-bit signals in `transfer`.
QImage hdrNumbers(QSize size, int transfer) {
  constexpr std::array<std::array<double, 3>, 4> kBands{{{1, 1, 1}, {1, 0.45, 0.2}, {0.25, 1, 0.4}, {0.35, 0.5, 1}}};
  QImage numbers(size, QImage::Format_RGBX64);
  for (int y = 0; y < size.height(); ++y) {
    const auto& band = kBands[std::size_t(y * int(kBands.size()) / size.height())];
    auto* row = reinterpret_cast<std::uint16_t*>(numbers.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      const double share = double(x) / (size.width() - 1);
      const double nits = 1000.0 * share * share;
      for (int c = 0; c < 3; ++c) {
        // HLG's signal is of scene light, 1 being its 1000 cd/m² display's peak.
        const double signal = transfer == kStillPqTransfer ? pqInverseEotf(nits * band[std::size_t(c)])
                                                           : hlgOetf(nits / 1000.0 * band[std::size_t(c)]);
        row[x * 4 + c] = std::uint16_t(std::lround(std::clamp(signal, 0.0, 1.0) * 65535.0));
      }
      row[x * 4 + 3] = 0xFFFF;
    }
  }
  return numbers;
}

// The SDR picture the stored signals map to, computed here from the standards: the signal to light (PQ's EOTF, or
// HLG's inverse OETF and its OOTF for a 1000 cd/m² display, gain 1000 · Ys^0.2), HDR reference white (203 cd/m²,
// BT.2408) at SDR white, BT.2020 to BT.709 primaries (BT.2087's matrix), the content's peak brought down to white by
// BT.2390's shoulder (sdrShoulder; the peak channel scaling all three so hues hold), and encoded for an SDR display,
// BT.1886's gamma 2.4. It is the curve HDR video is shown with, so a phone's HDR photograph and its HDR clip look alike
// side by side.
QImage toneMappedReference(const QImage& signals, int transfer, double peakNits = 1000.0) {
  constexpr double kWhite = 203.0;
  constexpr double kToBt709[3][3] = {
      {1.6605, -0.5876, -0.0728}, {-0.1246, 1.1329, -0.0083}, {-0.0182, -0.1006, 1.1187}};
  const QImage deep = signals.convertToFormat(QImage::Format_RGBX64);
  QImage out(deep.size(), QImage::Format_RGB32);
  for (int y = 0; y < deep.height(); ++y) {
    const auto* in = reinterpret_cast<const std::uint16_t*>(deep.constScanLine(y));
    for (int x = 0; x < deep.width(); ++x, in += 4) {
      double light[3];
      for (int c = 0; c < 3; ++c) {
        const double signal = in[c] / 65535.0;
        light[c] = transfer == kStillPqTransfer ? pqEotf(signal) / kWhite : hlgInverseOetf(signal);
      }
      if (transfer == kStillHlgTransfer) {
        const double ys = 0.2627 * light[0] + 0.6780 * light[1] + 0.0593 * light[2];
        const double gain = ys > 0 ? 1000.0 / kWhite * std::pow(ys, 0.2) : 0.0;
        for (double& channel : light) channel *= gain;
      }
      double mapped[3];
      for (int r = 0; r < 3; ++r) {
        mapped[r] = std::max(0.0, kToBt709[r][0] * light[0] + kToBt709[r][1] * light[1] + kToBt709[r][2] * light[2]);
      }
      const double peak = std::max({mapped[0], mapped[1], mapped[2]});
      const double scale =
          peak > 0 ? test::sdrShoulder(peak, transfer == kStillPqTransfer ? peakNits : 1000.0) / peak : 1.0;
      int value[3];
      for (int c = 0; c < 3; ++c)
        value[c] = int(std::lround(255.0 * std::pow(std::min(mapped[c] * scale, 1.0), 1 / 2.4)));
      out.setPixel(x, y, qRgb(value[0], value[1], value[2]));
    }
  }
  return out;
}

struct HdrCase {
  const char* name;
  test::TestPictureFormat format;
  int transfer;
  bool narrowRange = false;
};

// An HDR still, an AVIF or HEIC whose colour box says BT.2020 and PQ (or HLG), as phones and HDR exports write, or a
// PNG whose cICP chunk says so, as HDR screenshots and renders are saved: shown
// tone-mapped to SDR as the standards' curves and the editor's shoulder compute it from the file's own signals, where
// read as they stand they are washed out (some 14 dB from it).
TEST(HdrStill, APqOrHlgStillIsToneMappedToSdr) {
  const std::vector<HdrCase> cases = {
      {"a PQ AVIF", test::TestPictureFormat::avif, kStillPqTransfer},
      {"an HLG AVIF", test::TestPictureFormat::avif, kStillHlgTransfer},
      {"a PQ HEIC of 10 bits", test::TestPictureFormat::heic10, kStillPqTransfer},
      {"a PQ PNG of 16 bits", test::TestPictureFormat::png16, kStillPqTransfer},
      {"an HLG PNG of 16 bits", test::TestPictureFormat::png16, kStillHlgTransfer},
      {"a PQ PNG of 8 bits", test::TestPictureFormat::png8, kStillPqTransfer},
      {"a PQ PNG of 16 bits, narrow range", test::TestPictureFormat::png16, kStillPqTransfer, true},
  };
  test::TempDir dir;
  for (const HdrCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage numbers = hdrNumbers(QSize(96, 64), c.transfer);
    const QString suffix = test::testPictureSuffix(c.format);
    const QString path = dir.path(QStringLiteral("hdr-%1.%2").arg(&c - cases.data()).arg(suffix));
    ASSERT_EQ(
        test::writeTestPicture(path, numbers, c.format, 1, {{}, kStillBt2020Primaries, c.transfer, c.narrowRange}),
        QString());
    // The signals as the file codes them, from a copy written without the colour box.
    const QString plain = dir.path(QStringLiteral("signals-%1.%2").arg(&c - cases.data()).arg(suffix));
    ASSERT_EQ(test::writeTestPicture(plain, numbers, c.format), QString());
    const QImage stored = PictureReader(plain).read();
    ASSERT_FALSE(stored.isNull());
    const QImage reference = toneMappedReference(stored, c.transfer);
    PictureReader reader(path);
    const QImage read = reader.read();
    ASSERT_FALSE(read.isNull()) << reader.errorString().toStdString();
    const double asStored = test::picturePSNR(stored.convertToFormat(QImage::Format_RGB32), reference);
    const double psnr = test::picturePSNR(read.convertToFormat(QImage::Format_RGB32), reference);
    RecordProperty(QStringLiteral("psnr_%1").arg(QString::fromLatin1(c.name)).toStdString(),
                   QStringLiteral("%1 as stored, %2 read").arg(asStored).arg(psnr).toStdString());
    EXPECT_LT(asStored, 30.0);
    EXPECT_GE(psnr, 45.0);
    EXPECT_EQ(read.colorSpace(), QColorSpace(QColorSpace::SRgb));
    EXPECT_EQ(read.format(), reader.imageFormat());
  }
}

// A grey band of HDR light rising evenly from reference white (203 cd/m²) to `peakNits` across `size`, as 16-bit
// signals in `transfer`: PQ codes the light itself, HLG the scene light its 1000 cd/m² display shows as it
// (Ld = 1000 · Ys^1.2).
QImage hdrRamp(QSize size, int transfer, double peakNits) {
  QImage ramp(size, QImage::Format_RGBX64);
  for (int y = 0; y < size.height(); ++y) {
    auto* row = reinterpret_cast<std::uint16_t*>(ramp.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      const double nits = 203.0 + (peakNits - 203.0) * x / (size.width() - 1);
      const double signal =
          transfer == kStillPqTransfer ? pqInverseEotf(nits) : hlgOetf(std::pow(nits / 1000.0, 1 / 1.2));
      const auto code = std::uint16_t(std::lround(std::clamp(signal, 0.0, 1.0) * 65535.0));
      row[x * 4] = row[x * 4 + 1] = row[x * 4 + 2] = code;
      row[x * 4 + 3] = 0xFFFF;
    }
  }
  return ramp;
}

struct HdrRampCase {
  const char* name;
  test::TestPictureFormat format;
  int transfer;
  // The ramp's top, and the content light level the file says (0: none, the peak then read from its pixels).
  double peakNits;
  int contentLightLevel = 0;
};

// A band of highlights from reference white up to the picture's peak, shown as SDR, stays a band: the shoulder brings
// the peak (the file's content light level, else the brightest its pixels hold, HLG's display peak) down to white, so
// the band rises all the way across and at most a tenth of it is at white, as the standards' curves compute it; a
// roll-off that reaches white at 1.75 times reference white leaves four fifths of it white. A PQ picture that stated
// no peak was taken to end at 1000 cd/m², as a movie that states none is, so a ramp to 4000 was white from 1000 on.
TEST(HdrStill, HighlightsAboveReferenceWhiteKeepTheirShapeInSdr) {
  const std::vector<HdrRampCase> cases = {
      {"a PQ PNG of 16 bits, 203 to 1000 cd/m²", test::TestPictureFormat::png16, kStillPqTransfer, 1000.0},
      {"an HLG PNG of 16 bits, 203 to 1000 cd/m²", test::TestPictureFormat::png16, kStillHlgTransfer, 1000.0},
      {"a PQ HEIC of 10 bits, 203 to 1000 cd/m²", test::TestPictureFormat::heic10, kStillPqTransfer, 1000.0},
      {"a PQ PNG of 16 bits to 4000 cd/m², its cLLi chunk saying so", test::TestPictureFormat::png16, kStillPqTransfer,
       4000.0, 4000},
      {"a PQ HEIC of 10 bits to 4000 cd/m², its clli box saying so", test::TestPictureFormat::heic10, kStillPqTransfer,
       4000.0, 4000},
      {"a PQ PNG of 16 bits to 4000 cd/m², stating no peak", test::TestPictureFormat::png16, kStillPqTransfer, 4000.0},
      {"a PQ HEIC of 10 bits to 4000 cd/m², stating no peak", test::TestPictureFormat::heic10, kStillPqTransfer,
       4000.0},
      {"a PQ PNG of 16 bits to 600 cd/m², stating no peak", test::TestPictureFormat::png16, kStillPqTransfer, 600.0},
  };
  test::TempDir dir;
  for (const HdrRampCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage ramp = hdrRamp(QSize(640, 16), c.transfer, c.peakNits);
    const QString suffix = test::testPictureSuffix(c.format);
    const QString path = dir.path(QStringLiteral("ramp-%1.%2").arg(&c - cases.data()).arg(suffix));
    test::TestPictureColour colour;
    colour.nclxPrimaries = kStillBt2020Primaries;
    colour.nclxTransfer = c.transfer;
    colour.contentLightLevel = c.contentLightLevel;
    ASSERT_EQ(test::writeTestPicture(path, ramp, c.format, 1, colour), QString());
    const QString plain = dir.path(QStringLiteral("ramp-signals-%1.%2").arg(&c - cases.data()).arg(suffix));
    ASSERT_EQ(test::writeTestPicture(plain, ramp, c.format), QString());
    const QImage stored = PictureReader(plain).read();
    ASSERT_FALSE(stored.isNull());
    const QImage reference = toneMappedReference(stored, c.transfer, c.peakNits);
    PictureReader reader(path);
    const QImage read = reader.read().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(read.isNull()) << reader.errorString().toStdString();

    const int y = ramp.height() / 2;
    const int width = ramp.width();
    int white = 0, off = 0, fallsBack = 0;
    for (int x = 0; x < width; ++x) {
      const int level = qGreen(read.pixel(x, y));
      if (level == 255) ++white;
      if (std::abs(level - qGreen(reference.pixel(x, y))) > 2) ++off;
      if (x > 0 && level < qGreen(read.pixel(x - 1, y)) - 1) ++fallsBack;
    }
    RecordProperty(QStringLiteral("ramp_%1").arg(&c - cases.data()).toStdString(),
                   QStringLiteral("%1 → %2, %3 of %4 columns white")
                       .arg(qGreen(read.pixel(0, y)))
                       .arg(qGreen(read.pixel(width - 1, y)))
                       .arg(white)
                       .arg(width)
                       .toStdString());
    EXPECT_EQ(off, 0) << "columns off the standards' curve";
    EXPECT_LE(white, width / 10);
    EXPECT_EQ(fallsBack, 0);
    for (int tenth = 0; tenth < 10; ++tenth) {
      EXPECT_LT(qGreen(read.pixel(tenth * width / 10, y)), qGreen(read.pixel((tenth + 1) * width / 10 - 1, y)))
          << "tenth " << tenth << " does not rise";
    }
    EXPECT_EQ(qGreen(read.pixel(width - 1, y)), 255) << "the peak is white";
  }
}

// A PNG of `chunks` (each a type, its data and whether its checksum is spoilt) between the header and the pixels of a
// small picture Qt writes: the file a damaged or doubled colour chunk comes in.
struct PngChunk {
  QByteArray type;
  QByteArray data;
  bool damaged = false;
  // The length the chunk says it has, where that is not its data's.
  std::optional<std::uint32_t> statedLength = std::nullopt;
};

QByteArray bigEndian(std::uint32_t value) {
  QByteArray bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = char((value >> (24 - 8 * i)) & 0xFF);
  return bytes;
}

// The PNG checksum (ISO 3309's CRC-32, as the PNG standard gives it), bit by bit.
std::uint32_t pngCrc(const QByteArray& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char byte : bytes) {
    crc ^= std::uint8_t(byte);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return crc ^ 0xFFFFFFFFu;
}

QByteArray pngWith(const std::vector<PngChunk>& chunks) {
  QImage picture(4, 4, QImage::Format_RGB32);
  picture.fill(Qt::gray);
  QByteArray png;
  QBuffer written(&png);
  written.open(QIODevice::WriteOnly);
  EXPECT_TRUE(picture.save(&written, "PNG"));
  // The signature (8 bytes), then IHDR: its length, type, 13 bytes of data and its checksum.
  constexpr int kAfterHeader = 8 + 4 + 4 + 13 + 4;
  QByteArray inserted;
  for (const PngChunk& chunk : chunks) {
    std::uint32_t crc = pngCrc(chunk.type + chunk.data);
    if (chunk.damaged) crc ^= 0x00010000u;
    inserted += bigEndian(chunk.statedLength.value_or(std::uint32_t(chunk.data.size()))) + chunk.type + chunk.data +
                bigEndian(crc);
  }
  return png.left(kAfterHeader) + inserted + png.mid(kAfterHeader);
}

QByteArray cicp(int primaries, int transfer) {
  const char tags[4] = {char(primaries), char(transfer), 0, 1};
  return QByteArray(tags, 4);
}
QByteArray clli(int maxCllNits) { return bigEndian(std::uint32_t(maxCllNits) * 10000u) + bigEndian(400u * 10000u); }

// A PNG's colour chunks as libpng takes them: a chunk whose checksum is wrong is damaged and ignored, as libpng ignores
// a damaged ancillary chunk, and of two cICP (or cLLi) chunks the first whole one stands. A damaged cICP was obeyed,
// taking an SDR picture for PQ, and of two the second won; a chunk whose length runs past the file ends the walk.
TEST(HdrStill, APngsDamagedOrSecondColourChunkIsIgnored) {
  struct Case {
    const char* name;
    std::vector<PngChunk> chunks;
    // The tags read (primaries, transfer), none for none.
    std::optional<std::pair<int, int>> tags;
    // The peak the file states, 0 for none.
    double peakNits;
  };
  const std::vector<Case> cases = {
      {"one whole cICP", {{"cICP", cicp(9, 16)}}, std::pair(9, 16), 0},
      {"a cICP whose checksum is wrong", {{"cICP", cicp(9, 16), true}}, std::nullopt, 0},
      {"two cICP chunks", {{"cICP", cicp(9, 16)}, {"cICP", cicp(9, 18)}}, std::pair(9, 16), 0},
      {"a damaged cICP, then a whole one", {{"cICP", cicp(9, 18), true}, {"cICP", cicp(9, 16)}}, std::pair(9, 16), 0},
      {"a whole cLLi", {{"cICP", cicp(9, 16)}, {"cLLi", clli(4000)}}, std::pair(9, 16), 4000},
      {"a cLLi whose checksum is wrong", {{"cICP", cicp(9, 16)}, {"cLLi", clli(4000), true}}, std::pair(9, 16), 0},
      {"two cLLi chunks", {{"cICP", cicp(9, 16)}, {"cLLi", clli(4000)}, {"cLLi", clli(300)}}, std::pair(9, 16), 4000},
      {"a cICP whose length runs past the file", {{"cICP", cicp(9, 16), false, 0x7FFFFFF0u}}, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray png = pngWith(c.chunks);
    QBuffer device(&png);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    const std::optional<HdrStill::CodingTags> tags = HdrStill::pngCodingTags(device);
    EXPECT_EQ(device.pos(), 0) << "the device is left where it was";
    if (!c.tags) {
      EXPECT_FALSE(tags) << "read as primaries " << tags->primaries << ", transfer " << tags->transfer;
      continue;
    }
    ASSERT_TRUE(tags);
    EXPECT_EQ(std::pair(tags->primaries, tags->transfer), *c.tags);
    EXPECT_DOUBLE_EQ(tags->peakNits, c.peakNits);
  }
}

}  // namespace
}  // namespace vorn
