/*
 * Turns a picture file into a bundle's thumbnail in one pass: read upright, scale and flatten,
 * encode as JPEG, then replace the destination. `writeThumbnail` runs the steps in that order and
 * writes last, so a source that can't be read, scaled or encoded leaves the existing thumbnail
 * untouched. Each of those failures is thrown as a CodecError whose code names the step.
 */
#include "storage/ProjectThumbnailCodec.h"

#include "platform/image/PictureReader.h"
#include "storage/AtomicFile.h"
#include "storage/BundleFiles.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>

#include <cmath>

namespace vorn {

namespace {

QString codecDescription(ProjectThumbnailCodec::CodecError::Code code) {
  switch (code) {
    case ProjectThumbnailCodec::CodecError::Code::unreadableSource:
      return QStringLiteral("The selected thumbnail image could not be read.");
    case ProjectThumbnailCodec::CodecError::Code::renderingFailed:
      return QStringLiteral("The thumbnail image could not be resized.");
    case ProjectThumbnailCodec::CodecError::Code::encodingFailed:
      return QStringLiteral("The thumbnail image could not be encoded.");
  }
  // Reached just for a value outside the enum; the switch has no default.
  return {};
}

}  // namespace

ProjectThumbnailCodec::CodecError::CodecError(Code code) : StorageError(codecDescription(code)), m_code(code) {}

void ProjectThumbnailCodec::writeThumbnail(const QString& sourcePath, const QString& destinationPath) {
  PictureReader reader(sourcePath);
  // Has to be set before `read`, so that the width and height measured later are those of the
  // upright picture.
  reader.setAutoTransform(true);
  if (!reader.canRead()) throw CodecError(CodecError::Code::unreadableSource);
  const QImage image = reader.read();
  // A file can pass `canRead` by its format and still fail to decode.
  if (image.isNull()) throw CodecError(CodecError::Code::unreadableSource);
  const QImage thumbnail = makeThumbnailImage(image);
  if (thumbnail.isNull()) throw CodecError(CodecError::Code::renderingFailed);
  const QByteArray bytes = encodeJPEG(thumbnail);
  const QFileInfo destination(destinationPath);
  AtomicFile::write(destination.absolutePath(), destination.fileName(),
                    BundleFiles::temporaryName(destination.fileName()), bytes);
}

QImage ProjectThumbnailCodec::makeThumbnailImage(const QImage& image) {
  const int longest = std::max(image.width(), image.height());
  // A null image has width and height 0; returning here also avoids the division by zero below.
  if (longest < 1) return {};
  // Capped at 1, so small pictures are not enlarged: 4000x3000 gives 0.256 and 1024x768, while
  // 500x300 stays as it is.
  const double scale = std::min(double(kMaxSide) / longest, 1.0);
  const int width = std::max(1, static_cast<int>(std::lround(scale * image.width())));
  // A very flat picture would round to nothing: 5000x2 scales to a height of 0.41, which rounds to
  // 0 and is raised to 1.
  const int height = std::max(1, static_cast<int>(std::lround(scale * image.height())));
  QImage canvas(width, height, QImage::Format_RGB32);
  if (canvas.isNull()) return {};
  canvas.setColorSpace(QColorSpace(QColorSpace::SRgb));
  // Must come before the drawing: a new QImage has uninitialized pixels, and transparent parts of
  // the source let this color show through.
  canvas.fill(QColor::fromRgbF(0.094f, 0.09f, 0.086f));
  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.drawImage(QRectF(0, 0, width, height), image);
  painter.end();
  return canvas;
}

QByteArray ProjectThumbnailCodec::encodeJPEG(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly)) throw CodecError(CodecError::Code::encodingFailed);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(kQuality);
  // Also thrown for a null image, which QImageWriter refuses.
  if (!writer.write(image)) throw CodecError(CodecError::Code::encodingFailed);
  return bytes;
}

}  // namespace vorn
