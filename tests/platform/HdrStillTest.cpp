#include "mediasupport/PictureDifference.h"
#include "mediasupport/TestPicture.h"
#include "platform/image/PictureReader.h"
#include "support/TempDir.h"

#include <QColorSpace>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace vorn {
namespace {

constexpr int kStillBt2020Primaries = 9;
constexpr int kStillPqTransfer = 16;
constexpr int kStillHlgTransfer = 18;

// SMPTE ST 2084: signal to cd/m², and back.
double pqEotf(double signal) {
  constexpr double m1 = 2610.0 / 16384.0, m2 = 2523.0 / 4096.0 * 128.0;
  constexpr double c1 = 3424.0 / 4096.0, c2 = 2413.0 / 4096.0 * 32.0, c3 = 2392.0 / 4096.0 * 32.0;
  const double p = std::pow(std::clamp(signal, 0.0, 1.0), 1.0 / m2);
  return 10000.0 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1.0 / m1);
}
double pqInverseEotf(double nits) {
  constexpr double m1 = 2610.0 / 16384.0, m2 = 2523.0 / 4096.0 * 128.0;
  constexpr double c1 = 3424.0 / 4096.0, c2 = 2413.0 / 4096.0 * 32.0, c3 = 2392.0 / 4096.0 * 32.0;
  const double y = std::pow(std::clamp(nits / 10000.0, 0.0, 1.0), m1);
  return std::pow((c1 + c2 * y) / (1 + c3 * y), m2);
}
// ARIB STD-B67 (BT.2100 HLG): signal to scene light, and back.
double hlgInverseOetf(double signal) {
  constexpr double a = 0.17883277, b = 0.28466892, c = 0.55991073;
  return signal <= 0.5 ? signal * signal / 3.0 : (std::exp((signal - c) / a) + b) / 12.0;
}
double hlgOetf(double light) {
  constexpr double a = 0.17883277, b = 0.28466892, c = 0.55991073;
  return light <= 1.0 / 12.0 ? std::sqrt(3.0 * light) : a * std::log(12.0 * light - b) + c;
}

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
// BT.2408) at SDR white, BT.2020 to BT.709 primaries (BT.2087's matrix), the editor's HDR shoulder (light above 0.75
// of white rolled off exponentially towards 1, the peak channel scaling all three so hues hold), and encoded for an
// SDR display, BT.1886's gamma 2.4. It is the curve HDR video is shown with, so a phone's HDR photograph and its HDR
// clip look alike side by side.
QImage toneMappedReference(const QImage& signals, int transfer) {
  constexpr double kWhite = 203.0, kKnee = 0.75;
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
          peak > kKnee ? (kKnee + (1 - kKnee) * (1 - std::exp(-(peak - kKnee) / (1 - kKnee)))) / peak : 1.0;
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
    ASSERT_EQ(test::writeTestPicture(path, numbers, c.format, 1, {{}, kStillBt2020Primaries, c.transfer, c.narrowRange}), QString());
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

}  // namespace
}  // namespace vorn
