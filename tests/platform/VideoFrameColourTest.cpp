#include "platform/WorkStop.h"
#include "platform/media/MediaFile.h"
#include "platform/media/VideoFrameReader.h"

#include "mediasupport/FfmpegReference.h"
#include "mediasupport/HdrReference.h"
#include "mediasupport/MediaProbe.h"
#include "mediasupport/PictureDifference.h"
#include "mediasupport/TestClip.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <algorithm>
#include <array>
#include <cmath>

namespace vorn {
namespace {

// 75% colour bars: white, yellow, cyan, green, magenta, red, blue, black.
const QColor kBars[] = {QColor(191, 191, 191), QColor(191, 191, 0), QColor(0, 191, 191), QColor(0, 191, 0),
                        QColor(191, 0, 191),   QColor(191, 0, 0),   QColor(0, 0, 191),   QColor(0, 0, 0)};

test::TestClipRecipe barsSpec(QSize size, test::TestClipRecipe::Matrix matrix, bool tagged) {
  test::TestClipRecipe desc;
  desc.codec = QStringLiteral("ffv1");
  desc.size = size;
  desc.frameCount = 2;
  desc.matrix = matrix;
  desc.tagColor = tagged;
  const int barWidth = size.width() / 8;
  desc.pixel = [barWidth](int, int x, int) { return kBars[std::min(x / barWidth, 7)]; };
  return desc;
}

QImage firstFrame(const QString& path) {
  auto opened = VideoFrameReader::open(path);
  if (!opened) {
    ADD_FAILURE() << opened.error().description.toStdString();
    return QImage();
  }
  const auto frame = opened.value()->frame(RationalTime(0, 1));
  if (!frame) {
    ADD_FAILURE() << frame.error().description.toStdString();
    return QImage();
  }
  return frame.value().image;
}

void expectNear(const QColor& actual, const QColor& expected, int tolerance) {
  EXPECT_NEAR(actual.red(), expected.red(), tolerance)
      << "expected " << expected.name().toStdString() << " got " << actual.name().toStdString();
  EXPECT_NEAR(actual.green(), expected.green(), tolerance);
  EXPECT_NEAR(actual.blue(), expected.blue(), tolerance);
}

// Each case encodes bars with one matrix; the decoder must pick that matrix from the stream's tags,
// or for untagged streams from the picture size (BT.601 below 720 lines, BT.709 from there).
TEST(VideoFrameColour, BarsDecodeWithTheMatrixTheStreamUses) {
  if (!test::hasEncoder(QStringLiteral("ffv1"))) GTEST_SKIP() << "encoder missing";
  struct Case {
    const char* name;
    QSize size;
    test::TestClipRecipe::Matrix matrix;
    bool tagged;
  };
  const Case cases[] = {
      {"tagged BT.601", QSize(128, 48), test::TestClipRecipe::Matrix::bt601, true},
      {"tagged BT.709", QSize(128, 48), test::TestClipRecipe::Matrix::bt709, true},
      {"untagged SD", QSize(128, 48), test::TestClipRecipe::Matrix::bt601, false},
      {"untagged HD", QSize(1280, 720), test::TestClipRecipe::Matrix::bt709, false},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.path(QStringLiteral("bars.mkv"));
    ASSERT_EQ(test::writeTestClip(path, barsSpec(c.size, c.matrix, c.tagged)), QString());
    const QImage image = firstFrame(path);
    ASSERT_EQ(image.size(), c.size);
    const int barWidth = c.size.width() / 8;
    for (int bar = 0; bar < 8; ++bar) {
      SCOPED_TRACE(bar);
      expectNear(image.pixelColor(bar * barWidth + barWidth / 2, c.size.height() / 2), kBars[bar], 4);
    }
  }
}

// Numbers that mean vivid colours in a wide space: smooth ramps of saturated reds, greens and blues, and greys.
QColor wideColourPixel(int, int x, int y) {
  const double across = x / 127.0;
  switch ((y / 12) % 4) {
    case 0:
      return QColor::fromRgbF(0.3 + 0.55 * across, 0.1 * across, 0.05);
    case 1:
      return QColor::fromRgbF(0.1, 0.25 + 0.6 * across, 0.15 * (1 - across));
    case 2:
      return QColor::fromRgbF(0.05 + 0.2 * across, 0.1, 0.3 + 0.6 * across);
    default:
      return QColor::fromRgbF(across, across, across);
  }
}

// A movie tagged with primaries other than BT.709's is shown in them: its picture, taken to the working space's
// BT.709 primaries (its transfer kept where the working space takes it, linear light encoded with BT.709's curve),
// matches FFmpeg's colorspace filter doing the same, and a BT.709 clip is left as it is. Taken as BT.709's, a P3
// clip is 27 dB from the reference; converted, 53 (BT.2020's brightest reds lie past what the filter's 12-bit
// limited range holds, and it clips them a little lower).
TEST(VideoFrameColour, OtherPrimariesAreConvertedAsFfmpegConvertsThem) {
  if (!test::hasEncoder(QStringLiteral("ffv1"))) GTEST_SKIP() << "encoder missing";
  struct Case {
    const char* name;
    int primaries;
    int transfer;
    test::TestClipRecipe::Matrix matrix;
    const char* ffmpegPrimaries;
    const char* ffmpegTransfer;
    const char* ffmpegTransferOut;
    double mostBefore;  // how close the picture is to the reference unconverted, at most
  };
  using Matrix = test::TestClipRecipe::Matrix;
  const Case cases[] = {
      {"BT.709, left as it is", 1, 1, Matrix::bt709, "bt709", "bt709", "bt709", 100},
      {"Display P3", 12, 1, Matrix::bt709, "smpte432", "bt709", "bt709", 30},
      {"Display P3, sRGB curve, as an export writes it", 12, 13, Matrix::bt709, "smpte432", "iec61966-2-1",
       "iec61966-2-1", 30},
      {"BT.2020 SDR", 9, 14, Matrix::bt709, "bt2020", "bt2020-10", "bt2020-10", 27},
      {"BT.601 525 lines", 6, 6, Matrix::bt601, "smpte170m", "smpte170m", "smpte170m", 36},
      {"BT.601 625 lines", 5, 6, Matrix::bt601, "bt470bg", "smpte170m", "smpte170m", 36},
      {"linear light", 1, 8, Matrix::bt709, "bt709", "linear", "bt709", 20},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestClipRecipe recipe;
    recipe.codec = QStringLiteral("ffv1");
    recipe.size = QSize(128, 96);
    recipe.frameCount = 2;
    recipe.matrix = c.matrix;
    recipe.primaries = c.primaries;
    recipe.sdrTransfer = c.transfer;
    recipe.pixel = wideColourPixel;
    recipe.fullChroma = true;
    const QString path = dir.path(QStringLiteral("wide-%1-%2.mkv").arg(c.primaries).arg(c.transfer));
    ASSERT_EQ(test::writeTestClip(path, recipe), QString());
    QString failure;
    const QString matrix = c.matrix == Matrix::bt709 ? QStringLiteral("bt709") : QStringLiteral("smpte170m");
    const QImage reference = test::ffmpegConvertedFrame(
        path,
        test::colorspaceFilterToBt709(QString::fromLatin1(c.ffmpegPrimaries), QString::fromLatin1(c.ffmpegTransfer),
                                      matrix, QString::fromLatin1(c.ffmpegTransferOut)),
        QStringLiteral("bt709"), recipe.size, 0, &failure);
    ASSERT_FALSE(reference.isNull()) << failure.toStdString();
    const QImage untouched = test::ffmpegConvertedFrame(
        path, QStringLiteral("null"), c.matrix == Matrix::bt709 ? QStringLiteral("bt709") : QStringLiteral("bt601"),
        recipe.size, 0, &failure);
    ASSERT_FALSE(untouched.isNull()) << failure.toStdString();
    const QImage decoded = firstFrame(path);
    ASSERT_EQ(decoded.size(), recipe.size);
    const double before = test::picturePSNR(untouched, reference);
    const double after = test::picturePSNR(decoded, reference);
    RecordProperty(QStringLiteral("psnr_%1").arg(c.primaries * 100 + c.transfer).toStdString(),
                   QStringLiteral("%1 before, %2 after").arg(before).arg(after).toStdString());
    EXPECT_LT(before, c.mostBefore);
    EXPECT_GE(after, 45.0);
  }
}

// PQ codes for 0, 100, 203 (HDR reference white) and 1000 cd/m², one a frame. Shown as SDR they
// must keep their contrast: reference white bright, below the highlights the shoulder keeps above it,
// 100 cd/m² at about BT.1886 half light, not the flat grey a gamma decode of the PQ signal gives
// (about 130 for 100 cd/m²), and the 1000 cd/m² peak white.
TEST(VideoFrameColour, TenBitPqIsToneMappedNotWashedOut) {
  if (!test::hasEncoder(QStringLiteral("ffv1"))) GTEST_SKIP() << "encoder missing";
  const double signals[] = {0.0, 0.5081, 0.5807, 0.7518};
  test::TestClipRecipe desc;
  desc.codec = QStringLiteral("ffv1");
  desc.frameCount = 4;
  desc.bitDepth = 10;
  desc.transfer = test::TestClipRecipe::Transfer::pq;
  desc.pixelCodes = [&](int index, int, int) {
    return std::array<int, 3>{static_cast<int>(std::lround(64 + 876 * signals[index])), 512, 512};
  };
  test::TempDir dir;
  const QString path = dir.path(QStringLiteral("pq.mkv"));
  ASSERT_EQ(test::writeTestClip(path, desc), QString());
  auto reader = VideoFrameReader::open(path).take();
  EXPECT_EQ(reader->stream().bitsPerComponent, 10);
  int levels[4];
  for (int i = 0; i < 4; ++i) {
    const QImage image = reader->frame(RationalTime(i, desc.framesPerSecond)).value().image;
    const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
    EXPECT_NEAR(centre.red(), centre.green(), 2);
    EXPECT_NEAR(centre.blue(), centre.green(), 2);
    levels[i] = centre.green();
  }
  EXPECT_LE(levels[0], 3);
  EXPECT_NEAR(levels[1], 190, 12);
  EXPECT_NEAR(levels[2], test::sdrLevelOfGrey(203, 1000), 3);
  EXPECT_GE(levels[3], 253);
  EXPECT_LT(levels[2] + 20, levels[3]);
}

// HLG is scene-referred: its reference white (signal 0.75) is shown as 203 cd/m² of PQ is after the
// display gain for a 1000 cd/m² screen, and black stays black.
TEST(VideoFrameColour, HlgReferenceWhiteIsShownAsPqReferenceWhite) {
  if (!test::hasEncoder(QStringLiteral("ffv1"))) GTEST_SKIP() << "encoder missing";
  const double signals[] = {0.0, 0.5, 0.75};
  test::TestClipRecipe desc;
  desc.codec = QStringLiteral("ffv1");
  desc.frameCount = 3;
  desc.bitDepth = 10;
  desc.transfer = test::TestClipRecipe::Transfer::hlg;
  desc.pixelCodes = [&](int index, int, int) {
    return std::array<int, 3>{static_cast<int>(std::lround(64 + 876 * signals[index])), 512, 512};
  };
  test::TempDir dir;
  const QString path = dir.path(QStringLiteral("hlg.mkv"));
  ASSERT_EQ(test::writeTestClip(path, desc), QString());
  auto reader = VideoFrameReader::open(path).take();
  int levels[3];
  for (int i = 0; i < 3; ++i) {
    const QImage image = reader->frame(RationalTime(i, desc.framesPerSecond)).value().image;
    levels[i] = qGreen(image.pixel(image.width() / 2, image.height() / 2));
  }
  EXPECT_LE(levels[0], 3);
  EXPECT_NEAR(levels[1], 143, 12);
  EXPECT_NEAR(levels[2], test::sdrLevelOfGrey(203, 1000), 3);
}

// A 10-bit PQ HEVC movie of a grey band rising evenly from reference white to its peak, shown as SDR, stays a band as
// the standards' curves compute it: rising all the way across, at most a tenth of it at white, the peak (the
// container's content light level where it says one, else 1000 cd/m²) brought down to white. A roll-off reaching
// white at 1.75 times reference white left four fifths of it white.
TEST(VideoFrameColour, APqMovieKeepsItsHighlightsShapeInSdr) {
  if (!test::hasEncoder(QStringLiteral("libx265"))) GTEST_SKIP() << "encoder missing";
  struct Case {
    const char* name;
    double peakNits;
    int contentLightLevel;
  };
  const Case cases[] = {
      {"203 to 1000 cd/m², no light level said", 1000, 0},
      {"203 to 4000 cd/m², its MaxCLL saying so", 4000, 4000},
  };
  constexpr int kWidth = 640;
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestClipRecipe desc;
    desc.codec = QStringLiteral("libx265");
    desc.size = QSize(kWidth, 32);
    desc.frameCount = 2;
    // Without reordered frames: x265 then hands the muxer every packet with its time.
    desc.bFrames = 0;
    desc.bitDepth = 10;
    desc.transfer = test::TestClipRecipe::Transfer::pq;
    desc.contentLightLevel = c.contentLightLevel;
    const auto nitsAt = [&](int x) { return 203.0 + (c.peakNits - 203.0) * x / (kWidth - 1); };
    const auto codeAt = [&](int x) { return int(std::lround(64 + 876 * test::pqInverseEotf(nitsAt(x)))); };
    desc.pixelCodes = [&](int, int x, int) { return std::array<int, 3>{codeAt(x), 512, 512}; };
    const QString path = dir.path(QStringLiteral("pq-ramp-%1.mov").arg(&c - cases));
    const QString written = test::writeTestClip(path, desc);
    ASSERT_TRUE(written.isEmpty()) << written.toStdString();
    ASSERT_EQ(test::probeFile(path).video.at(0).maxCLL, c.contentLightLevel);
    auto reader = VideoFrameReader::open(path).take();
    const QImage image = reader->frame(RationalTime(0, desc.framesPerSecond)).value().image;
    ASSERT_EQ(image.width(), kWidth);
    const int y = image.height() / 2;
    int white = 0, off = 0, fallsBack = 0;
    for (int x = 0; x < kWidth; ++x) {
      const int level = qGreen(image.pixel(x, y));
      if (level == 255) ++white;
      const double coded = test::pqEotf((codeAt(x) - 64) / 876.0);
      if (std::abs(level - test::sdrLevelOfGrey(coded, c.peakNits)) > 3) ++off;
      if (x > 0 && level < qGreen(image.pixel(x - 1, y)) - 2) ++fallsBack;
    }
    RecordProperty(QStringLiteral("ramp_%1").arg(&c - cases).toStdString(),
                   QStringLiteral("%1 → %2, %3 of %4 columns white")
                       .arg(qGreen(image.pixel(0, y)))
                       .arg(qGreen(image.pixel(kWidth - 1, y)))
                       .arg(white)
                       .arg(kWidth)
                       .toStdString());
    EXPECT_EQ(off, 0) << "columns off the standards' curve";
    EXPECT_LE(white, kWidth / 10);
    EXPECT_EQ(fallsBack, 0);
    for (int tenth = 0; tenth < 10; ++tenth) {
      EXPECT_LT(qGreen(image.pixel(tenth * kWidth / 10 + 4, y)), qGreen(image.pixel((tenth + 1) * kWidth / 10 - 5, y)))
          << "tenth " << tenth << " does not rise";
    }
  }
}

TEST(VideoFrameColour, TenBitSdrDecodesLikeEightBit) {
  if (!test::hasEncoder(QStringLiteral("ffv1"))) GTEST_SKIP() << "encoder missing";
  test::TestClipRecipe desc = barsSpec(QSize(128, 48), test::TestClipRecipe::Matrix::bt709, true);
  desc.bitDepth = 10;
  test::TempDir dir;
  const QString path = dir.path(QStringLiteral("bars10.mkv"));
  ASSERT_EQ(test::writeTestClip(path, desc), QString());
  const QImage image = firstFrame(path);
  ASSERT_FALSE(image.isNull());
  for (int bar = 0; bar < 8; ++bar) expectNear(image.pixelColor(bar * 16 + 8, 24), kBars[bar], 4);
}

// How a deep test clip codes its patches: its layout, the luma weights of its matrix and its range.
struct DeepLayout {
  const char* name;
  AVPixelFormat format;
  int depth;
  bool fullRange;
};
using Signals = std::array<double, 3>;

// The Y'CbCr codes of R'G'B' signals (0 … 1), rounded, as BT.709 and BT.2100 write them: narrow range
// (16 + 219·E')·2^(d−8) and (128 + 224·C)·2^(d−8), full range E'·(2^d − 1) and 2^(d−1) + C·(2^d − 1).
std::array<int, 3> codesOfSignals(const Signals& rgb, double kr, double kb, const DeepLayout& layout) {
  const double y = kr * rgb[0] + (1 - kr - kb) * rgb[1] + kb * rgb[2];
  const double cb = (rgb[2] - y) / (2 * (1 - kb)), cr = (rgb[0] - y) / (2 * (1 - kr));
  const double scale = std::ldexp(1.0, layout.depth - 8), top = std::ldexp(1.0, layout.depth) - 1;
  if (layout.fullRange) {
    // Full range holds one code less above the middle than below it: a primary's chroma ends at the top one.
    const double middle = std::ldexp(1.0, layout.depth - 1);
    const auto code = [top](double v) { return int(std::lround(std::min(v, top))); };
    return {code(y * top), code(middle + cb * top), code(middle + cr * top)};
  }
  return {int(std::lround((16 + 219 * y) * scale)), int(std::lround((128 + 224 * cb) * scale)),
          int(std::lround((128 + 224 * cr) * scale))};
}

// The R'G'B' signals codes stand for, exactly (not clipped).
Signals signalsOfCodes(const std::array<int, 3>& codes, double kr, double kb, const DeepLayout& layout) {
  const double scale = std::ldexp(1.0, layout.depth - 8), top = std::ldexp(1.0, layout.depth) - 1;
  const double middle = std::ldexp(1.0, layout.depth - 1);
  const double y = layout.fullRange ? codes[0] / top : (codes[0] / scale - 16) / 219;
  const double cb = layout.fullRange ? (codes[1] - middle) / top : (codes[1] / scale - 128) / 224;
  const double cr = layout.fullRange ? (codes[2] - middle) / top : (codes[2] / scale - 128) / 224;
  const double r = y + 2 * (1 - kr) * cr, b = y + 2 * (1 - kb) * cb;
  return {r, (y - kr * r - kb * b) / (1 - kr - kb), b};
}

constexpr int kPatch = 16;

// A clip of one row of patches kPatch pixels wide, each the codes of `patches` in `layout`, tagged `transfer`.
QString deepPatchClip(const test::TempDir& dir, const DeepLayout& layout, const std::vector<Signals>& patches,
                      double kr, double kb, test::TestClipRecipe::Transfer transfer) {
  test::TestClipRecipe desc;
  desc.codec = QStringLiteral("ffv1");
  desc.size = QSize(kPatch * int(patches.size()), kPatch);
  desc.frameCount = 2;
  desc.matrix = test::TestClipRecipe::Matrix::bt709;
  desc.pixelFormat = layout.format;
  desc.fullRange = layout.fullRange;
  desc.transfer = transfer;
  desc.pixelCodes = [=](int, int x, int) { return codesOfSignals(patches[std::size_t(x / kPatch)], kr, kb, layout); };
  const QString path = dir.path(QStringLiteral("%1-%2.mkv").arg(int(layout.format)).arg(layout.fullRange));
  EXPECT_EQ(test::writeTestClip(path, desc), QString());
  return path;
}

// What a pixel of an RGBA8888 picture or of a float one holds, channel by channel.
std::array<double, 3> channelsAt(const QImage& image, int x, int y) {
  if (image.format() == QImage::Format_RGBA8888) {
    const std::uint8_t* p = image.constScanLine(y) + x * 4;
    return {double(p[0]), double(p[1]), double(p[2])};
  }
  const float* p = reinterpret_cast<const float*>(image.constScanLine(y)) + x * 4;
  return {p[0], p[1], p[2]};
}

constexpr double kBt709Kr = 0.2126, kBt709Kb = 0.0722, kBt2020Kr = 0.2627, kBt2020Kb = 0.0593;

// The library's fixed-point matrix adds a few hundredths of a level to the rounding of the last one.
constexpr double kHalfLevel = 0.52;

// SDR pictures deeper than 8 bits come out at the standards' levels: narrow- and full-range 10- and 12-bit codes in
// 4:2:0, 4:2:2 and 4:4:4 of greys from black to white, the primaries and a colour, decoded at their own size and at
// half of it, land within half a level of the R'G'B' the codes stand for (BT.709's matrix). Converted to packed 8-bit
// RGB by swscale they were up to four levels off: white at 253, the 0.5 grey at 126 for 127.5, full-range codes
// high by up to 1.2.
TEST(VideoFrameColour, DeepSdrPicturesDecodeToTheLevelsTheirCodesStandFor) {
  if (!test::hasEncoder(QStringLiteral("ffv1"))) GTEST_SKIP() << "encoder missing";
  const DeepLayout layouts[] = {
      {"10-bit 4:2:0", AV_PIX_FMT_YUV420P10LE, 10, false},
      {"10-bit 4:2:2", AV_PIX_FMT_YUV422P10LE, 10, false},
      {"10-bit 4:4:4", AV_PIX_FMT_YUV444P10LE, 10, false},
      {"12-bit 4:2:0", AV_PIX_FMT_YUV420P12LE, 12, false},
      {"12-bit 4:2:2", AV_PIX_FMT_YUV422P12LE, 12, false},
      {"12-bit 4:4:4", AV_PIX_FMT_YUV444P12LE, 12, false},
      {"10-bit 4:2:0, full range", AV_PIX_FMT_YUV420P10LE, 10, true},
      {"12-bit 4:4:4, full range", AV_PIX_FMT_YUV444P12LE, 12, true},
  };
  const std::vector<Signals> patches = {{0, 0, 0},       {0.25, 0.25, 0.25}, {0.5, 0.5, 0.5}, {0.75, 0.75, 0.75},
                                        {0.9, 0.9, 0.9}, {1, 1, 1},          {1, 0, 0},       {0, 1, 0},
                                        {0, 0, 1},       {0.75, 0.5, 0.25}};
  test::TempDir dir;
  for (const DeepLayout& layout : layouts) {
    const QString path = deepPatchClip(dir, layout, patches, kBt709Kr, kBt709Kb, test::TestClipRecipe::Transfer::sdr);
    auto reader = VideoFrameReader::open(path).take();
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->stream().bitsPerComponent, layout.depth);
    for (const int scale : {1, 2}) {
      SCOPED_TRACE(testing::Message() << layout.name << " at 1/" << scale);
      const QSize size(kPatch * int(patches.size()) / scale, kPatch / scale);
      const auto frame = reader->frame(RationalTime(0, 1), size);
      ASSERT_TRUE(frame.ok());
      const QImage& image = frame.value().image;
      ASSERT_EQ(image.size(), size);
      for (std::size_t k = 0; k < patches.size(); ++k) {
        const std::array<int, 3> codes = codesOfSignals(patches[k], kBt709Kr, kBt709Kb, layout);
        const Signals wanted = signalsOfCodes(codes, kBt709Kr, kBt709Kb, layout);
        const int x = int(k) * kPatch / scale + kPatch / scale / 2;
        const std::array<double, 3> shown = channelsAt(image, x, image.height() / 2);
        for (int c = 0; c < 3; ++c) {
          EXPECT_NEAR(shown[std::size_t(c)], 255 * std::clamp(wanted[std::size_t(c)], 0.0, 1.0), kHalfLevel)
              << "patch " << k << " channel " << c;
        }
      }
    }
  }
}

// PQ pictures deeper than 8 bits keep their signal: narrow-range 10- and 12-bit codes in 4:2:0, 4:2:2 and 4:4:4 of
// greys from 10 cd/m² past HDR reference white and of colours, read with their light kept, show the light of the
// R'G'B' the codes stand for (BT.2020's matrix, ST 2084's curve) within half a code of the signal. swscale's 16-bit
// RGB of them was 256/257 of it: reference white (code 573) read as 199.3 cd/m², the 0.75 grey 2.6 % dark.
TEST(VideoFrameColour, DeepPqPicturesKeepTheSignalTheirCodesStandFor) {
  if (!test::hasEncoder(QStringLiteral("ffv1"))) GTEST_SKIP() << "encoder missing";
  const DeepLayout layouts[] = {
      {"10-bit 4:2:0", AV_PIX_FMT_YUV420P10LE, 10, false}, {"10-bit 4:2:2", AV_PIX_FMT_YUV422P10LE, 10, false},
      {"10-bit 4:4:4", AV_PIX_FMT_YUV444P10LE, 10, false}, {"12-bit 4:2:0", AV_PIX_FMT_YUV420P12LE, 12, false},
      {"12-bit 4:4:4", AV_PIX_FMT_YUV444P12LE, 12, false},
  };
  // Every channel well above black, where the curve is too steep for a float to say a signal.
  const std::vector<Signals> patches = {{0.25, 0.25, 0.25}, {0.5, 0.5, 0.5},  {0.58069, 0.58069, 0.58069},
                                        {0.75, 0.75, 0.75}, {0.9, 0.9, 0.9},  {0.75, 0.3, 0.3},
                                        {0.3, 0.75, 0.3},   {0.3, 0.3, 0.75}, {0.7, 0.55, 0.4}};
  VideoFrameReader::Options options;
  options.keepHdrLight = true;
  test::TempDir dir;
  for (const DeepLayout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    const QString path = deepPatchClip(dir, layout, patches, kBt2020Kr, kBt2020Kb, test::TestClipRecipe::Transfer::pq);
    auto reader = VideoFrameReader::open(path, options).take();
    ASSERT_TRUE(reader);
    const auto frame = reader->frame(RationalTime(0, 1));
    ASSERT_TRUE(frame.ok());
    const QImage& image = frame.value().image;
    ASSERT_EQ(image.format(), QImage::Format_RGBA32FPx4_Premultiplied);
    const double halfCode = 0.5 / (219 * std::ldexp(1.0, layout.depth - 8));
    for (std::size_t k = 0; k < patches.size(); ++k) {
      const std::array<int, 3> codes = codesOfSignals(patches[k], kBt2020Kr, kBt2020Kb, layout);
      const Signals wanted = signalsOfCodes(codes, kBt2020Kr, kBt2020Kb, layout);
      // Light relative to reference white in BT.709's primaries, in the sRGB curve, back to BT.2020's signals.
      const std::array<double, 3> shown = channelsAt(image, int(k) * kPatch + kPatch / 2, kPatch / 2);
      test::Light light{};
      for (int c = 0; c < 3; ++c) light[std::size_t(c)] = test::srgbToLinear(shown[std::size_t(c)]) * 203.0;
      light = test::inPrimaries(light, test::kBt709Primaries, test::kBt2020Primaries);
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(test::pqInverseEotf(light[std::size_t(c)]), wanted[std::size_t(c)], halfCode)
            << "patch " << k << " channel " << c << ": " << light[std::size_t(c)] << " cd/m² for "
            << test::pqEotf(wanted[std::size_t(c)]);
      }
    }
  }
}

// A quarter turn in the display matrix: the file reports it, and pictures come out upright (the
// left half of the stored picture on top), fitted to the maximum size as shown.
TEST(VideoFrameColour, RotatedStreamsComeOutTurned) {
  test::TestClipRecipe desc;
  desc.size = QSize(64, 48);
  desc.frameCount = 2;
  desc.rotation = 90;
  desc.pixel = [](int, int x, int) { return x < 32 ? QColor(226, 30, 30) : QColor(30, 30, 226); };
  test::TempDir dir;
  const QString path = dir.path(QStringLiteral("turned.mp4"));
  ASSERT_EQ(test::writeTestClip(path, desc), QString());

  const auto file = MediaFile::open(path);
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file.value().bestVideoStream()->rotation, 90);
  EXPECT_EQ(file.value().bestVideoStream()->displaySize(), QSize(48, 64));

  auto reader = VideoFrameReader::open(path).take();
  const QImage image = reader->frame(RationalTime(0, 1)).value().image;
  ASSERT_EQ(image.size(), QSize(48, 64));
  expectNear(image.pixelColor(24, 8), QColor(226, 30, 30), 24);
  expectNear(image.pixelColor(24, 56), QColor(30, 30, 226), 24);
  EXPECT_EQ(reader->frame(RationalTime(0, 1), QSize(24, 24)).value().image.size(), QSize(18, 24));

  VideoFrameReader::Options asStored;
  asStored.applyRotation = false;
  EXPECT_EQ(VideoFrameReader::open(path, asStored).value()->frame(RationalTime(0, 1)).value().image.size(),
            QSize(64, 48));
}

TEST(VideoFrameColour, ReadsEveryFrameInOrderAndStopsWhenAbandoned) {
  test::TestClipRecipe desc;
  desc.frameCount = 10;
  test::TempDir dir;
  const QString path = dir.path(QStringLiteral("clip.mkv"));
  ASSERT_EQ(test::writeTestClip(path, desc), QString());
  auto reader = VideoFrameReader::open(path).take();
  for (int i = 0; i < 10; ++i) {
    auto next = reader->nextFrame();
    ASSERT_TRUE(next.ok());
    ASSERT_TRUE(next.value().has_value()) << i;
    const QImage& image = next.value()->image;
    EXPECT_EQ(test::testClipIndexOf(image.pixelColor(32, 24)), i);
  }
  EXPECT_FALSE(reader->nextFrame().value().has_value());

  WorkStopSource cancelled;
  cancelled.requestStop();
  EXPECT_FALSE(reader->frame(RationalTime(0, 1), QSize(), cancelled.token()).ok());
  EXPECT_TRUE(reader->frame(RationalTime(0, 1)).ok());
  reader->abandon();
  EXPECT_FALSE(reader->frame(RationalTime(5, 12)).ok());
}

}  // namespace
}  // namespace vorn
