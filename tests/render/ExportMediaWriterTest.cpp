#include "ExportTestSupport.h"
#include "platform/media/VideoFrameReader.h"
#include "render/export/ExportMediaWriter.h"
#include "render/export/ExportOptions.h"
#include "support/TempDir.h"

#include <QImage>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include <thread>
#include <variant>
#include <vector>

namespace vorn {
namespace {

// A picture with every channel varying, and an alpha of `alpha` over its lower half.
QImage gradientPicture(QImage::Format format, int alpha) {
  QImage image(64, 36, QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixelColor(x, y, QColor(x * 4, y * 7, (x * y) % 256, y < 18 ? 255 : alpha));
  return image.convertToFormat(format);
}

std::vector<QImage> writtenFrames(const QString& path, const std::vector<QImage>& pictures, ExportEncoding encoding) {
  ExportOptions options;
  options.encoding = encoding;
  options.includeAlpha = encoding == ExportEncoding::proRes4444;
  if (encoding != ExportEncoding::h264) options.container = ExportContainer::mov;
  ExportMediaWriter writer;
  EXPECT_EQ(writer.openMovie(path, options, {64, 36, 30, 1}, std::nullopt), std::nullopt);
  for (const QImage& picture : pictures) EXPECT_EQ(writer.writeVideo(picture), std::nullopt);
  EXPECT_EQ(writer.finish(), std::nullopt);
  return test::decodedFrames(path);
}

// The compositor's pictures reach the encoder in whatever 32-bit layout they come in; the movie is the
// same as from the picture converted to RGBA first, opaque or not, premultiplied or not.
TEST(ExportMediaWriterTest, EveryPictureLayoutEncodesAsItsRgbaConversion) {
  test::TempDir dir;
  for (const ExportEncoding encoding : {ExportEncoding::h264, ExportEncoding::proRes4444}) {
    for (const int alpha : {255, 128, 0}) {
      SCOPED_TRACE(testing::Message() << "encoding " << int(encoding) << ", alpha " << alpha);
      std::vector<QImage> pictures;
      for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_ARGB32,
                                          QImage::Format_RGB32, QImage::Format_RGBA8888_Premultiplied})
        pictures.push_back(gradientPicture(format, alpha));
      std::vector<QImage> converted;
      for (const QImage& picture : pictures) converted.push_back(picture.convertToFormat(QImage::Format_RGBA8888));
      const std::vector<QImage> expected = writtenFrames(dir.path("converted.mov"), converted, encoding);
      const std::vector<QImage> frames = writtenFrames(dir.path("direct.mov"), pictures, encoding);
      ASSERT_EQ(expected.size(), pictures.size());
      ASSERT_EQ(frames.size(), expected.size());
      for (std::size_t k = 0; k < frames.size(); ++k) EXPECT_EQ(frames[k], expected[k]) << "picture " << k;
    }
  }
}

ExportOptions movieOptions(ExportEncoding encoding, ExportBitDepth depth) {
  ExportOptions options;
  options.encoding = encoding;
  options.bitDepth = depth;
  options.includeAlpha = encoding == ExportEncoding::proRes4444;
  if (encoding != ExportEncoding::h264) options.container = ExportContainer::mov;
  return options;
}

// The drawing threads convert their frames for the encoder themselves; the movie is the one the writer
// makes converting each frame itself, also where one converted picture is shown by two frames in a row.
TEST(ExportMediaWriterTest, PicturesConvertedOnTheDrawingThreadsMakeTheSameMovie) {
  test::TempDir dir;
  struct Case {
    ExportEncoding encoding;
    ExportBitDepth depth;
    QImage::Format format;
  };
  for (const Case& c : {Case{ExportEncoding::h264, ExportBitDepth::eight, QImage::Format_ARGB32_Premultiplied},
                        Case{ExportEncoding::hevc, ExportBitDepth::ten, QImage::Format_RGBA64_Premultiplied},
                        Case{ExportEncoding::proRes4444, ExportBitDepth::eight, QImage::Format_ARGB32}}) {
    SCOPED_TRACE(testing::Message() << "encoding " << int(c.encoding));
    const ExportOptions options = movieOptions(c.encoding, c.depth);
    std::vector<QImage> pictures;
    for (const int alpha : {255, 128, 0}) pictures.push_back(gradientPicture(c.format, alpha));

    ExportMediaWriter reference;
    ASSERT_EQ(reference.openMovie(dir.path("reference.mov"), options, {64, 36, 30, 1}, std::nullopt), std::nullopt);
    for (const QImage& picture : pictures) ASSERT_EQ(reference.writeVideo(picture), std::nullopt);
    ASSERT_EQ(reference.writeVideo(pictures.back()), std::nullopt);
    ASSERT_EQ(reference.finish(), std::nullopt);

    ExportMediaWriter writer;
    ASSERT_EQ(writer.openMovie(dir.path("threads.mov"), options, {64, 36, 30, 1}, std::nullopt), std::nullopt);
    std::vector<ExportMediaWriter::VideoPicture> converted;
    std::thread drawing([&] {
      ExportMediaWriter::VideoConverter converter(writer);
      for (const QImage& picture : pictures) {
        std::variant<ExportMediaWriter::VideoPicture, QString> result = converter.convert(picture);
        ASSERT_TRUE(std::holds_alternative<ExportMediaWriter::VideoPicture>(result))
            << std::get<QString>(result).toStdString();
        converted.push_back(std::get<ExportMediaWriter::VideoPicture>(result));
      }
    });
    drawing.join();
    ASSERT_EQ(converted.size(), pictures.size());
    for (const ExportMediaWriter::VideoPicture& picture : converted)
      ASSERT_EQ(writer.writeVideo(picture), std::nullopt);
    ASSERT_EQ(writer.writeVideo(converted.back()), std::nullopt);
    ASSERT_EQ(writer.finish(), std::nullopt);
    EXPECT_EQ(writer.videoFramesWritten(), 4);

    const std::vector<QImage> expected = test::decodedFrames(dir.path("reference.mov"));
    const std::vector<QImage> frames = test::decodedFrames(dir.path("threads.mov"));
    ASSERT_EQ(expected.size(), 4u);
    ASSERT_EQ(frames.size(), expected.size());
    for (std::size_t k = 0; k < frames.size(); ++k) EXPECT_EQ(frames[k], expected[k]) << "frame " << k;
  }
}

// The narrow-range Y'CbCr codes BT.709 and BT.2100 give R'G'B' signals (0 … 1) at 10 bits, unrounded, by the luma
// weights kr and kb: 64 + 876·E'Y and 512 + 896·C.
std::array<double, 3> standardCodes(const std::array<double, 3>& rgb, double kr, double kb) {
  const double y = kr * rgb[0] + (1 - kr - kb) * rgb[1] + kb * rgb[2];
  return {64 + 876 * y, 512 + 896 * (rgb[2] - y) / (2 * (1 - kb)), 512 + 896 * (rgb[0] - y) / (2 * (1 - kr))};
}

// A 10-bit movie's track holds the standards' codes of what is drawn: a row of greys from black to white (SDR white
// in a PQ movie among them), the primaries and a colour, 16-bit or 8-bit, through HEVC's 4:2:0, ProRes 422 and
// ProRes 4444 with and without alpha, with BT.709's and BT.2020's matrices, land within half a code of them (the
// library's fixed-point matrix adds a few hundredths), and alpha within half a code of its 10-bit level; so do the
// compositor's premultiplied frames, their colour that over their alpha. swscale
// wrote a 16-bit picture's levels and colours 257/256 further from black and neutral: the 0.25 grey at 284 for 283,
// white at 943, BT.2020 red's Cr at 962 for 960, PQ's SDR white at 575 (208 cd/m²) for 572.7; and alpha up to 1.5
// codes off.
TEST(ExportMediaWriterTest, DeepMoviesHoldTheStandardsCodesOfWhatIsDrawn) {
  constexpr int kPatch = 16;
  // 16-bit signals (an 8-bit picture's the nearest below): greys, SDR white in a PQ movie the fourth (0.58069), then
  // the primaries and a colour.
  const std::vector<std::array<int, 3>> patches = {{0, 0, 0},
                                                   {16384, 16384, 16384},
                                                   {32768, 32768, 32768},
                                                   {38055, 38055, 38055},
                                                   {49151, 49151, 49151},
                                                   {65535, 65535, 65535},
                                                   {65535, 0, 0},
                                                   {0, 65535, 0},
                                                   {0, 0, 65535},
                                                   {49151, 32768, 16384}};
  const std::array<int, 10> alphas = {65535, 65472, 49151, 32768, 100, 65535, 16384, 65535, 1000, 40000};
  struct Case {
    const char* name;
    ExportEncoding encoding;
    ExportColorSpace space;
    bool alpha;
    bool deep;
    bool premultiplied = false;
  };
  const Case cases[] = {
      {"HEVC, BT.709", ExportEncoding::hevc, ExportColorSpace::rec709, false, true},
      {"HEVC, BT.2020 PQ", ExportEncoding::hevc, ExportColorSpace::rec2020PQ, false, true},
      {"ProRes 422, BT.709", ExportEncoding::proRes422, ExportColorSpace::rec709, false, true},
      {"ProRes 4444, BT.2020 HLG", ExportEncoding::proRes4444, ExportColorSpace::rec2020HLG, false, true},
      {"ProRes 4444 with alpha, BT.709", ExportEncoding::proRes4444, ExportColorSpace::rec709, true, true},
      {"8-bit picture, ProRes 422, BT.2020 PQ", ExportEncoding::proRes422, ExportColorSpace::rec2020PQ, false, false},
      {"premultiplied, HEVC, BT.2020 PQ", ExportEncoding::hevc, ExportColorSpace::rec2020PQ, false, true, true},
      {"premultiplied, ProRes 4444 with alpha, BT.709", ExportEncoding::proRes4444, ExportColorSpace::rec709, true,
       true, true},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool bt2020 = isHDR(c.space);
    const double kr = bt2020 ? 0.2627 : 0.2126, kb = bt2020 ? 0.0593 : 0.0722;
    const QSize size(kPatch * int(patches.size()), kPatch);
    QImage picture(size, c.premultiplied ? QImage::Format_RGBA64_Premultiplied
                         : c.deep        ? QImage::Format_RGBA64
                                         : QImage::Format_RGBA8888);
    // Each patch's colour over its alpha, as a premultiplied picture holds it.
    const auto premultiplied = [&](std::size_t k, int ch) {
      return int(std::lround(patches[k][std::size_t(ch)] * double(alphas[k]) / 65535));
    };
    for (int y = 0; y < size.height(); ++y) {
      for (int x = 0; x < size.width(); ++x) {
        const std::size_t k = std::size_t(x / kPatch);
        const std::array<int, 3>& rgb = patches[k];
        const int alpha = c.alpha || c.premultiplied ? alphas[k] : 65535;
        if (c.deep) {
          auto* p = reinterpret_cast<std::uint16_t*>(picture.scanLine(y)) + x * 4;
          for (int ch = 0; ch < 3; ++ch)
            p[ch] = std::uint16_t(c.premultiplied ? premultiplied(k, ch) : rgb[std::size_t(ch)]);
          p[3] = std::uint16_t(alpha);
        } else {
          std::uint8_t* p = picture.scanLine(y) + x * 4;
          for (int ch = 0; ch < 3; ++ch) p[ch] = std::uint8_t(rgb[std::size_t(ch)] / 257);
          p[3] = 255;
        }
      }
    }
    ExportOptions options = movieOptions(c.encoding, ExportBitDepth::ten);
    options.includeAlpha = c.alpha;
    options.colorSpace = c.space;
    ExportMediaWriter writer;
    ASSERT_EQ(writer.openMovie(dir.path(QStringLiteral("deep.mov")), options, {size.width(), size.height(), 30, 1},
                               std::nullopt),
              std::nullopt);
    ExportMediaWriter::VideoConverter converter(writer);
    std::variant<ExportMediaWriter::VideoPicture, QString> converted = converter.convert(picture);
    ASSERT_TRUE(std::holds_alternative<ExportMediaWriter::VideoPicture>(converted));
    const AVFrame* frame = std::get<ExportMediaWriter::VideoPicture>(converted).frame();
    ASSERT_NE(frame, nullptr);
    const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    ASSERT_EQ(layout->comp[0].depth, 10);
    ASSERT_EQ(bool(layout->flags & AV_PIX_FMT_FLAG_ALPHA), c.alpha);
    const auto sample = [&](int plane, int x, int y) {
      return int(
          reinterpret_cast<const std::uint16_t*>(frame->data[plane] + std::ptrdiff_t(y) * frame->linesize[plane])[x]);
    };
    for (std::size_t k = 0; k < patches.size(); ++k) {
      std::array<double, 3> rgb{};
      for (int ch = 0; ch < 3; ++ch) {
        const int drawn = patches[k][std::size_t(ch)];
        rgb[std::size_t(ch)] = c.premultiplied ? std::min(premultiplied(k, ch) / double(alphas[k]), 1.0)
                               : c.deep        ? drawn / 65535.0
                                               : (drawn / 257) / 255.0;
      }
      const std::array<double, 3> wanted = standardCodes(rgb, kr, kb);
      const int x = int(k) * kPatch + kPatch / 2, y = kPatch / 2;
      const int cx = x >> layout->log2_chroma_w, cy = y >> layout->log2_chroma_h;
      const std::array<int, 3> codes = {sample(0, x, y), sample(1, cx, cy), sample(2, cx, cy)};
      for (int ch = 0; ch < 3; ++ch) {
        EXPECT_NEAR(codes[std::size_t(ch)], wanted[std::size_t(ch)], 0.54) << "patch " << k << " component " << ch;
      }
      if (c.alpha) {
        EXPECT_NEAR(sample(3, x, y), alphas[k] * 1023.0 / 65535, 0.5) << "patch " << k << " alpha";
      }
    }
  }
}

// A flat 8-bit 4:2:0 picture as a decoder hands it out: mid grey, where the frames it stands for are blue.
std::shared_ptr<const AVFrame> greyDecodedPicture(int width, int height, AVPixelFormat format = AV_PIX_FMT_YUV420P) {
  AVFrame* frame = av_frame_alloc();
  frame->format = format;
  frame->width = width;
  frame->height = height;
  EXPECT_EQ(av_frame_get_buffer(frame, 0), 0);
  const int chromaHeight = (height + 1) / 2;
  std::memset(frame->data[0], 126, static_cast<std::size_t>(frame->linesize[0]) * height);
  std::memset(frame->data[1], 128, static_cast<std::size_t>(frame->linesize[1]) * chromaHeight);
  std::memset(frame->data[2], 128, static_cast<std::size_t>(frame->linesize[2]) * chromaHeight);
  return std::shared_ptr<const AVFrame>(frame, [](AVFrame* f) { av_frame_free(&f); });
}

// A frame that is a decoded picture unchanged is encoded from that picture itself only where the movie
// takes its layout (8-bit 4:2:0), size and colour matrix; anywhere else from the frame's own pixels.
TEST(ExportMediaWriterTest, ADecodedPictureIsEncodedAsItIsOnlyWhereTheMovieTakesIt) {
  test::TempDir dir;
  QImage blue(64, 36, QImage::Format_RGBX8888);
  blue.fill(QColor(0, 0, 255));
  struct Case {
    const char* name;
    ExportEncoding encoding;
    ExportBitDepth depth;
    std::shared_ptr<const AVFrame> decoded;
    int matrix;
    bool takesDecoded;
  };
  const Case cases[] = {
      {"H.264, BT.709", ExportEncoding::h264, ExportBitDepth::eight, greyDecodedPicture(64, 36), SWS_CS_ITU709, true},
      {"H.264, BT.601 picture", ExportEncoding::h264, ExportBitDepth::eight, greyDecodedPicture(64, 36), SWS_CS_ITU601,
       false},
      {"H.264, smaller picture", ExportEncoding::h264, ExportBitDepth::eight, greyDecodedPicture(32, 18), SWS_CS_ITU709,
       false},
      {"H.264, full-range layout", ExportEncoding::h264, ExportBitDepth::eight,
       greyDecodedPicture(64, 36, AV_PIX_FMT_YUVJ420P), SWS_CS_ITU709, false},
      {"HEVC 10-bit", ExportEncoding::hevc, ExportBitDepth::ten, greyDecodedPicture(64, 36), SWS_CS_ITU709, false},
      {"ProRes 422", ExportEncoding::proRes422, ExportBitDepth::eight, greyDecodedPicture(64, 36), SWS_CS_ITU709, false},
      {"no decoded picture", ExportEncoding::h264, ExportBitDepth::eight, nullptr, SWS_CS_ITU709, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.path(QStringLiteral("decoded.mov"));
    ExportOptions options = movieOptions(c.encoding, c.depth);
    options.includeAlpha = false;
    ExportMediaWriter writer;
    ASSERT_EQ(writer.openMovie(path, options, {64, 36, 30, 1}, std::nullopt), std::nullopt);
    ExportMediaWriter::VideoConverter converter(writer);
    for (int k = 0; k < 4; ++k) {
      std::variant<ExportMediaWriter::VideoPicture, QString> picture = converter.convert(blue, c.decoded, c.matrix);
      ASSERT_TRUE(std::holds_alternative<ExportMediaWriter::VideoPicture>(picture));
      ASSERT_EQ(writer.writeVideo(std::get<ExportMediaWriter::VideoPicture>(picture)), std::nullopt);
    }
    ASSERT_EQ(writer.finish(), std::nullopt);
    EXPECT_EQ(writer.videoFramesWritten(), 4);
    const std::vector<QImage> frames = test::decodedFrames(path);
    ASSERT_EQ(frames.size(), 4u);
    for (const QImage& frame : frames) {
      const QColor colour = frame.pixelColor(32, 18);
      if (c.takesDecoded) {
        EXPECT_NEAR(colour.red(), colour.blue(), 6) << "grey, as decoded";
        EXPECT_NEAR(colour.green(), 128, 12);
      } else {
        EXPECT_GT(colour.blue(), 220) << "blue, as drawn";
        EXPECT_LT(colour.red(), 30);
      }
    }
  }
}

// A picture is written only to the movie it was converted for; a frame of the wrong size is refused when
// converted, and nothing is written for either.
TEST(ExportMediaWriterTest, PicturesOfAnotherMovieOrSizeAreRefused) {
  test::TempDir dir;
  const ExportOptions options = movieOptions(ExportEncoding::h264, ExportBitDepth::eight);
  ExportMediaWriter small;
  ASSERT_EQ(small.openMovie(dir.path("small.mp4"), options, {32, 18, 30, 1}, std::nullopt), std::nullopt);
  ExportMediaWriter writer;
  ASSERT_EQ(writer.openMovie(dir.path("movie.mp4"), options, {64, 36, 30, 1}, std::nullopt), std::nullopt);

  ExportMediaWriter::VideoConverter smallConverter(small);
  std::variant<ExportMediaWriter::VideoPicture, QString> other =
      smallConverter.convert(gradientPicture(QImage::Format_ARGB32, 255).scaled(32, 18));
  ASSERT_TRUE(std::holds_alternative<ExportMediaWriter::VideoPicture>(other));
  EXPECT_EQ(writer.writeVideo(std::get<ExportMediaWriter::VideoPicture>(other)),
            QStringLiteral("a picture converted for another movie"));
  EXPECT_EQ(writer.writeVideo(ExportMediaWriter::VideoPicture()), QStringLiteral("no picture to encode"));

  ExportMediaWriter::VideoConverter converter(writer);
  std::variant<ExportMediaWriter::VideoPicture, QString> wrongSize =
      converter.convert(gradientPicture(QImage::Format_ARGB32, 255).scaled(32, 18));
  ASSERT_TRUE(std::holds_alternative<QString>(wrongSize));
  EXPECT_EQ(std::get<QString>(wrongSize), QStringLiteral("frame of 32×18 for a 64×36 movie"));
  EXPECT_EQ(writer.videoFramesWritten(), 0);
}

// Decoded pictures of a movie without alpha are marked opaque and drawn from as they are; a movie that
// keeps alpha must not be, or its straight colour would be taken for premultiplied.
TEST(ExportMediaWriterTest, OnlyMoviesWithoutAlphaDecodeAsOpaque) {
  test::TempDir dir;
  for (const ExportEncoding encoding : {ExportEncoding::h264, ExportEncoding::proRes4444}) {
    SCOPED_TRACE(testing::Message() << "encoding " << int(encoding));
    const QString path = dir.path(QStringLiteral("movie%1.mov").arg(int(encoding)));
    writtenFrames(path, {gradientPicture(QImage::Format_ARGB32, 128)}, encoding);
    auto reader = VideoFrameReader::open(path);
    ASSERT_TRUE(reader.ok());
    const auto frame = reader.value()->frame(RationalTime(0, 30));
    ASSERT_TRUE(frame.ok());
    EXPECT_EQ(frame.value().opaque, encoding == ExportEncoding::h264);
  }
}

}  // namespace
}  // namespace vorn
