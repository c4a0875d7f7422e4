#include "render/frame/ReducedPicture.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vorn {

namespace {

template <typename Channel>
void average(const QImage& source, QImage& out, int factor) {
  const int width = source.width();
  const int height = source.height();
  std::vector<std::uint64_t> sums(std::size_t(out.width()) * 4);
  for (int oy = 0; oy < out.height(); ++oy) {
    std::fill(sums.begin(), sums.end(), 0);
    const int firstRow = oy * factor;
    const int rows = std::min(factor, height - firstRow);
    for (int y = firstRow; y < firstRow + rows; ++y) {
      const auto* row = reinterpret_cast<const Channel*>(source.constScanLine(y));
      for (int x = 0; x < width; ++x) {
        std::uint64_t* sum = &sums[std::size_t(x / factor) * 4];
        const Channel* p = row + std::size_t(x) * 4;
        sum[0] += p[0];
        sum[1] += p[1];
        sum[2] += p[2];
        sum[3] += p[3];
      }
    }
    auto* dst = reinterpret_cast<Channel*>(out.scanLine(oy));
    for (int ox = 0; ox < out.width(); ++ox) {
      const int columns = std::min(factor, width - ox * factor);
      const std::uint64_t count = std::uint64_t(columns) * std::uint64_t(rows);
      for (int k = 0; k < 4; ++k) {
        dst[std::size_t(ox) * 4 + k] = Channel((sums[std::size_t(ox) * 4 + k] + count / 2) / count);
      }
    }
  }
}

}  // namespace

QImage ReducedPicture::averaged(const QImage& picture, int factor) {
  if (factor <= 1 || picture.isNull()) return picture;
  const bool deep = picture.depth() > 32;
  const QImage::Format format = deep ? QImage::Format_RGBA64_Premultiplied : QImage::Format_RGBA8888_Premultiplied;
  const QImage source = picture.convertToFormat(format);
  QImage out((source.width() + factor - 1) / factor, (source.height() + factor - 1) / factor, format);
  if (out.isNull()) return QImage();
  if (deep) {
    average<std::uint16_t>(source, out, factor);
  } else {
    average<std::uint8_t>(source, out, factor);
  }
  return out;
}

}  // namespace vorn
