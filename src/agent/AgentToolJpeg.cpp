/*
 * Encodes images as JPEG for tool results, shrinking them first when a limit on the long edge asks
 * for it. Both downscaledJPEG, which starts from an image in memory, and jpegThumbnail, which
 * starts from a file, end in encodeJPEG.
 */
#include "agent/AgentToolJpeg.h"

#include "agent/AgentToolError.h"
#include "platform/RegularFile.h"
#include "platform/image/PictureReader.h"

#include <QBuffer>
#include <QImageWriter>

#include <algorithm>
#include <cmath>

namespace vorn {
namespace {

constexpr int kJpegQuality = 80;

// At least 1, so a very thin image keeps a side: 4000 x 1 at scale 0.25 becomes 1000 x 1 rather
// than 1000 x 0.
int scaledSide(double scale, int side) { return std::max(1, static_cast<int>(std::round(scale * side))); }

}  // namespace

AgentToolJpeg encodeJPEG(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  if (!writer.canWrite()) throw AgentToolError::internalError(QStringLiteral("could not create JPEG encoder"));
  writer.setQuality(kJpegQuality);
  if (image.isNull() || !writer.write(image)) {
    throw AgentToolError::internalError(QStringLiteral("could not encode JPEG"));
  }
  return {{bytes, QStringLiteral("image/jpeg")}, image.width(), image.height()};
}

AgentToolJpeg downscaledJPEG(const QImage& image, int maxLongEdge) {
  const int longEdge = std::max(image.width(), image.height());
  // Images are never enlarged. A null image has a long edge of 0 and leaves here before the
  // division; encodeJPEG then refuses it.
  if (maxLongEdge >= longEdge || longEdge == 0) return encodeJPEG(image);
  // 4000 x 3000 with a limit of 1000 gives 0.25 and so 1000 x 750. A limit of zero or less gives
  // scale 0, hence a 1 x 1 image.
  const double scale = std::max(0.0, static_cast<double>(maxLongEdge) / longEdge);
  // Smooth scaling averages neighbouring pixels; with premultiplied alpha, the colour of
  // transparent ones does not bleed into the edges.
  const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (source.isNull()) throw AgentToolError::internalError(QStringLiteral("could not create downscale context"));
  const QImage scaled = source.scaled(scaledSide(scale, image.width()), scaledSide(scale, image.height()),
                                      Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (scaled.isNull()) throw AgentToolError::internalError(QStringLiteral("could not downscale image"));
  return encodeJPEG(scaled);
}

AgentToolJpeg jpegThumbnail(const QString& filePath, int maxPixelSize, bool sharesDecode) {
  // Only notRegular stops here; any other answer goes on to the reader, which reports its own
  // failure.
  if (fileAtPath(filePath) == FileAtPath::notRegular) {
    throw AgentToolError::internalError(QStringLiteral("could not read image at ") + filePath +
                                        QStringLiteral(": it is not a regular file"));
  }
  PictureReader reader(filePath);
  reader.setAutoTransform(true);
  reader.setSharesDecode(sharesDecode);
  // What the reader says of a picture it refuses (a drawing nested too deep, cut short) follows the path.
  const auto why = [&] {
    return reader.errorString().isEmpty() ? QString() : QStringLiteral(": ") + reader.errorString();
  };
  if (!reader.canRead()) {
    throw AgentToolError::internalError(QStringLiteral("could not read image at ") + filePath + why());
  }
  QImage image = reader.read();
  if (image.isNull()) {
    throw AgentToolError::internalError(QStringLiteral("could not decode image at ") + filePath + why());
  }
  const int longEdge = std::max(image.width(), image.height());
  // Unlike in downscaledJPEG, a limit of zero or less means full size.
  if (maxPixelSize > 0 && longEdge > maxPixelSize) {
    const double scale = static_cast<double>(maxPixelSize) / longEdge;
    image = image.scaled(scaledSide(scale, image.width()), scaledSide(scale, image.height()), Qt::IgnoreAspectRatio,
                         Qt::SmoothTransformation);
  }
  return encodeJPEG(image);
}

}  // namespace vorn
