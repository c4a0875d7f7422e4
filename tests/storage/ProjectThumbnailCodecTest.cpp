/*
 * Runs ProjectThumbnailCodec::writeThumbnail on image files made on the spot and reads the
 * resulting JPEG back. The tests cover its size limit, the upright turning of photos, the fill
 * behind transparent pixels, and sources that cannot be read, which must throw and leave the old
 * thumbnail in place.
 */
#include "storage/ProjectThumbnailCodec.h"

#include "StorageTestSupport.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::TempDir;

QString writeImage(const TempDir& dir, const QString& name, const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  EXPECT_TRUE(writer.write(image));
  return dir.write(name, bytes);
}

// QImageReader does not apply a JPEG's orientation by default, so this shows the pixels as they
// are stored, and a thumbnail that merely passed the orientation on would fail the rotation test.
QImage readBack(const QString& path) {
  QImageReader reader(path);
  EXPECT_EQ(reader.format(), QByteArray("jpeg"));
  return reader.read();
}

TEST(ProjectThumbnailCodecTest, ShrinksButNeverEnlarges) {
  TempDir dir;
  // The longer side is limited to 1024 and the other follows: 4000x3000 becomes 1024x768. For
  // 3000x1 the short side would come to 0.34, so it is held at one pixel rather than vanish.
  const struct {
    QSize source;
    QSize thumbnail;
  } cases[] = {{{4000, 3000}, {1024, 768}}, {{100, 50}, {100, 50}}, {{3000, 1}, {1024, 1}}, {{1, 3000}, {1, 1024}}};
  for (const auto& c : cases) {
    QImage image(c.source, QImage::Format_RGB32);
    image.fill(Qt::green);
    const QString source = writeImage(dir, QStringLiteral("src.png"), image, "png");
    ProjectThumbnailCodec::writeThumbnail(source, dir.path(QStringLiteral("thumbnail.jpg")));
    EXPECT_EQ(readBack(dir.path(QStringLiteral("thumbnail.jpg"))).size(), c.thumbnail);
  }
}

// A JPEG whose pixels are stored sideways with an EXIF orientation saying "rotate 90 degrees clockwise".
QByteArray rotatedJpeg() {
  QImage stored(40, 20, QImage::Format_RGB32);
  QPainter painter(&stored);
  painter.fillRect(0, 0, 20, 20, Qt::red);
  painter.fillRect(20, 0, 20, 20, Qt::blue);
  // Ends the painting before the image is encoded.
  painter.end();
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, "jpeg").write(stored);
  const QByteArray tiff = QByteArray("MM\x00\x2A\x00\x00\x00\x08", 8) + QByteArray("\x00\x01", 2) +
                          QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00", 12) +
                          QByteArray("\x00\x00\x00\x00", 4);
  const QByteArray payload = QByteArray("Exif\x00\x00", 6) + tiff;
  QByteArray segment("\xFF\xE1", 2);
  // The length of a JPEG segment counts its own two bytes but not the marker before it: the
  // payload is 6 + 26 = 32 bytes, so 34 is written, high byte first.
  const int length = payload.size() + 2;
  segment.append(char(length >> 8)).append(char(length & 0xFF)).append(payload);
  // The segment goes right behind the two-byte start marker of the JPEG.
  return jpeg.left(2) + segment + jpeg.mid(2);
}

TEST(ProjectThumbnailCodecTest, RotatedPhotoComesOutUpright) {
  TempDir dir;
  const QString source = dir.write(QStringLiteral("rotated.jpg"), rotatedJpeg());
  ProjectThumbnailCodec::writeThumbnail(source, dir.path(QStringLiteral("thumbnail.jpg")));
  const QImage thumbnail = readBack(dir.path(QStringLiteral("thumbnail.jpg")));
  ASSERT_EQ(thumbnail.size(), QSize(20, 40));
  // Turned clockwise, the red left half ends on top. Both points lie well inside their colour,
  // away from the edge at y = 20 that JPEG blurs, and the bounds allow for its losses.
  const QColor top = thumbnail.pixelColor(10, 8);
  const QColor bottom = thumbnail.pixelColor(10, 32);
  EXPECT_GT(top.red(), 200);
  EXPECT_LT(top.blue(), 60);
  EXPECT_GT(bottom.blue(), 200);
  EXPECT_LT(bottom.red(), 60);
}

TEST(ProjectThumbnailCodecTest, TransparencyBecomesTheDarkFill) {
  TempDir dir;
  QImage image(64, 64, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  const QString source = writeImage(dir, QStringLiteral("clear.png"), image, "png");
  ProjectThumbnailCodec::writeThumbnail(source, dir.path(QStringLiteral("thumbnail.jpg")));
  const QColor pixel = readBack(dir.path(QStringLiteral("thumbnail.jpg"))).pixelColor(32, 32);
  // The tolerance of 3 is for JPEG rounding.
  EXPECT_NEAR(pixel.red(), 24, 3);
  EXPECT_NEAR(pixel.green(), 23, 3);
  EXPECT_NEAR(pixel.blue(), 22, 3);
}

TEST(ProjectThumbnailCodecTest, UnreadableSourcesLeaveTheDestinationAlone) {
  TempDir dir;
  const QString destination = dir.write(QStringLiteral("thumbnail.jpg"), "previous");
  const QString sources[] = {dir.write(QStringLiteral("notes.txt"), "hello"), dir.write(QStringLiteral("empty.png"), ""),
                             dir.path(QStringLiteral("missing.png"))};
  for (const QString& source : sources) {
    try {
      ProjectThumbnailCodec::writeThumbnail(source, destination);
      // Reached only when nothing was thrown.
      FAIL() << source.toStdString();
    } catch (const ProjectThumbnailCodec::CodecError& error) {
      EXPECT_EQ(error.code(), ProjectThumbnailCodec::CodecError::Code::unreadableSource);
      EXPECT_EQ(error.description(), QStringLiteral("The selected thumbnail image could not be read."));
    }
    // The destination must still hold its old bytes, so the source has to be decoded before the
    // destination is opened for writing.
    EXPECT_EQ(test::readFile(destination), QByteArray("previous"));
  }
}

}  // namespace
}  // namespace vorn
