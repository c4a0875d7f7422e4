#include "render/frame/DiskFrameRawImage.h"

namespace vorn {

std::optional<DiskFrameRawImage> DiskFrameRawImage::fromImage(const QImage& image, const QString& colorSpaceToken) {
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return std::nullopt;
  // ARGB32 premultiplied is a native-endian 32-bit word per pixel, which on the little-endian
  // machines we build for lies in memory exactly as kBitmapInfo says.
  static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN);
  const QImage bgra = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (bgra.isNull()) return std::nullopt;
  DiskFrameRawImage raw;
  raw.width = bgra.width();
  raw.height = bgra.height();
  raw.bytesPerRow = raw.width * 4;
  raw.colorSpaceToken = colorSpaceToken;
  raw.pixels.resize(raw.bytesPerRow * raw.height);
  for (int y = 0; y < bgra.height(); ++y) {
    std::memcpy(raw.pixels.data() + raw.bytesPerRow * y, bgra.constScanLine(y), std::size_t(raw.bytesPerRow));
  }
  return raw;
}

}  // namespace vorn
