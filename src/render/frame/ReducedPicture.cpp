#include "render/frame/ReducedPicture.h"

#include "platform/image/SourceImageNode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vorn {

namespace {

// One channel value of a pixel as it is summed: `straight` eight-bit pixels are premultiplied on the way in.
template <typename Channel, bool straight>
inline void addPixel(const Channel* p, std::uint32_t* sum) {
  if constexpr (straight) {
    const std::uint32_t alpha = p[3];
    if (alpha != 255) {
      sum[0] += (std::uint32_t(p[0]) * alpha + 127) / 255;
      sum[1] += (std::uint32_t(p[1]) * alpha + 127) / 255;
      sum[2] += (std::uint32_t(p[2]) * alpha + 127) / 255;
      sum[3] += alpha;
      return;
    }
  }
  sum[0] += p[0];
  sum[1] += p[1];
  sum[2] += p[2];
  sum[3] += p[3];
}

// Each output pixel the mean of its block; a block cut short at an edge is the mean of what it holds. The
// whole blocks of a row are summed with the block's width known to the compiler.
template <typename Channel, bool straight, int kFactor>
void averageRows(const QImage& source, QImage& out, int factor) {
  const int f = kFactor > 0 ? kFactor : factor;
  const int width = source.width();
  const int height = source.height();
  const int outWidth = out.width();
  const int wholeColumns = width / f;
  std::vector<std::uint32_t> sums(std::size_t(outWidth) * 4);
  for (int oy = 0; oy < out.height(); ++oy) {
    std::fill(sums.begin(), sums.end(), 0);
    const int firstRow = oy * f;
    const int rows = std::min(f, height - firstRow);
    for (int y = firstRow; y < firstRow + rows; ++y) {
      const Channel* p = reinterpret_cast<const Channel*>(source.constScanLine(y));
      std::uint32_t* sum = sums.data();
      for (int ox = 0; ox < wholeColumns; ++ox, sum += 4) {
        for (int i = 0; i < f; ++i, p += 4) addPixel<Channel, straight>(p, sum);
      }
      for (int x = wholeColumns * f; x < width; ++x, p += 4) addPixel<Channel, straight>(p, sum);
    }
    Channel* dst = reinterpret_cast<Channel*>(out.scanLine(oy));
    const std::uint32_t* sum = sums.data();
    for (int ox = 0; ox < outWidth; ++ox, sum += 4, dst += 4) {
      const std::uint32_t count = std::uint32_t(std::min(f, width - ox * f)) * std::uint32_t(rows);
      for (int k = 0; k < 4; ++k) dst[k] = Channel((sum[k] + count / 2) / count);
    }
  }
}

// Halves four-byte pixels: each output pixel the rounded mean of a two-by-two block, a block cut short at an
// edge the mean of what it holds (its last row or column counted twice). Opaque blocks are summed two
// channels at a time in sixteen-bit lanes; a `straight` block with any alpha below 255 is premultiplied.
template <bool straight>
void halve(const QImage& source, QImage& out) {
  const int width = source.width();
  const int height = source.height();
  for (int oy = 0; oy < out.height(); ++oy) {
    const auto* top = reinterpret_cast<const std::uint32_t*>(source.constScanLine(2 * oy));
    const auto* bottom = reinterpret_cast<const std::uint32_t*>(source.constScanLine(std::min(2 * oy + 1, height - 1)));
    auto* dst = reinterpret_cast<std::uint32_t*>(out.scanLine(oy));
    for (int ox = 0; ox < out.width(); ++ox) {
      const int left = 2 * ox;
      const int right = std::min(left + 1, width - 1);
      const std::uint32_t p[4] = {top[left], top[right], bottom[left], bottom[right]};
      if constexpr (straight) {
        // The alpha byte is the fourth in memory, the top byte of a little-endian word.
        const std::uint32_t opaque = p[0] & p[1] & p[2] & p[3];
        if ((opaque >> 24) != 0xff) {
          std::uint32_t sum[4] = {0, 0, 0, 0};
          for (const std::uint32_t pixel : p) {
            std::uint8_t bytes[4];
            std::memcpy(bytes, &pixel, 4);
            addPixel<std::uint8_t, true>(bytes, sum);
          }
          std::uint8_t mean[4];
          for (int k = 0; k < 4; ++k) mean[k] = std::uint8_t((sum[k] + 2) / 4);
          std::memcpy(&dst[ox], mean, 4);
          continue;
        }
      }
      constexpr std::uint32_t kLanes = 0x00ff00ff;
      const std::uint32_t even = (p[0] & kLanes) + (p[1] & kLanes) + (p[2] & kLanes) + (p[3] & kLanes) + 0x00020002;
      const std::uint32_t odd = ((p[0] >> 8) & kLanes) + ((p[1] >> 8) & kLanes) + ((p[2] >> 8) & kLanes) +
                                ((p[3] >> 8) & kLanes) + 0x00020002;
      dst[ox] = ((even >> 2) & kLanes) | (((odd >> 2) & kLanes) << 8);
    }
  }
}

template <typename Channel, bool straight>
void average(const QImage& source, QImage& out, int factor) {
  switch (factor) {
    case 2:
      return averageRows<Channel, straight, 2>(source, out, factor);
    case 4:
      return averageRows<Channel, straight, 4>(source, out, factor);
    default:
      return averageRows<Channel, straight, 0>(source, out, factor);
  }
}

}  // namespace

QImage ReducedPicture::averaged(const QImage& picture, int factor) {
  if (factor <= 1 || picture.isNull()) return picture;
  const QSize size((picture.width() + factor - 1) / factor, (picture.height() + factor - 1) / factor);
  // Halved, and a quarter as two halvings where the blocks are whole (a cut-short block would weigh its rows
  // unevenly), for the four-byte layouts the decoder and the renderer give.
  const bool fourBytes = picture.format() == QImage::Format_RGBA8888_Premultiplied ||
                         picture.format() == QImage::Format_RGBX8888 ||
                         picture.format() == QImage::Format_ARGB32_Premultiplied ||
                         picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_RGBA8888;
  const bool whole = picture.width() % factor == 0 && picture.height() % factor == 0;
  if (fourBytes && (factor == 2 || (factor == 4 && whole))) {
    const bool straight = picture.format() == QImage::Format_RGBA8888;
    QImage half((picture.width() + 1) / 2, (picture.height() + 1) / 2,
                straight ? QImage::Format_RGBA8888_Premultiplied : picture.format());
    if (half.isNull()) return QImage();
    if (straight) {
      halve<true>(picture, half);
    } else {
      halve<false>(picture, half);
    }
    return factor == 2 ? half : averaged(half, 2);
  }
  switch (picture.format()) {
    // Four bytes a pixel, premultiplied or opaque: averaged as they are, whatever the channels' order.
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGB32: {
      QImage out(size, picture.format());
      if (out.isNull()) return QImage();
      average<std::uint8_t, false>(picture, out, factor);
      return out;
    }
    case QImage::Format_RGBA8888: {
      QImage out(size, QImage::Format_RGBA8888_Premultiplied);
      if (out.isNull()) return QImage();
      average<std::uint8_t, true>(picture, out, factor);
      return out;
    }
    default:
      break;
  }
  // By the bits a channel holds: a 16-bit grey picture is averaged at 16 bits too.
  const bool deep = SourceImageNode::depthFor(picture.format()) != SourceImageNode::Depth::uint8;
  const QImage::Format format = deep ? QImage::Format_RGBA64_Premultiplied : QImage::Format_RGBA8888_Premultiplied;
  const QImage source = picture.convertToFormat(format);
  QImage out(size, format);
  if (source.isNull() || out.isNull()) return QImage();
  if (deep) {
    average<std::uint16_t, false>(source, out, factor);
  } else {
    average<std::uint8_t, false>(source, out, factor);
  }
  return out;
}

}  // namespace vorn
