#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>

namespace vorn {

// An uncompressed raster on its way from the frame server to the disk frame cache: 8-bit
// premultiplied pixels, four bytes each in memory order blue, green, red, alpha, rows from the top.
// Compression and hashing wait for the cache's writer, off the rendering path.
struct DiskFrameRawImage {
  // Alpha premultiplied and first, 32-bit little-endian: the bytes of a pixel lie as B, G, R, A.
  static constexpr std::uint32_t kBitmapInfo = 8194;

  QByteArray pixels;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t bytesPerRow = 0;
  std::uint32_t bitmapInfoRaw = kBitmapInfo;
  QString colorSpaceToken;

  // The raster of a picture; nothing for a picture without area.
  static std::optional<DiskFrameRawImage> fromImage(const QImage& image, const QString& colorSpaceToken);

  friend bool operator==(const DiskFrameRawImage&, const DiskFrameRawImage&) = default;
};

}  // namespace vorn
