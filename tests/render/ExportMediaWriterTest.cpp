#include "ExportTestSupport.h"
#include "render/export/ExportMediaWriter.h"
#include "platform/media/VideoFrameReader.h"
#include "render/export/ExportOptions.h"
#include "support/TempDir.h"

#include <QImage>

#include <gtest/gtest.h>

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
