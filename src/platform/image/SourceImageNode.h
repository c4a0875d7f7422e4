#pragma once

#include "platform/image/ImageNode.h"

#include <QImage>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

namespace vorn {

// Pixels held in memory: a QImage kept in one of four RGBA layouts (8-bit, 16-bit, float or half float per
// channel), extent (0, 0, width, height) with the QImage's top row at the top. Straight-alpha
// images stay straight and are premultiplied as they are read: Qt's own conversion between the
// 16-bit layouts premultiplies alpha with itself. Premultiplied float pixels need no conversion at
// all; they are kept bottom row first, the renderer's own row order, so that kernels read them where
// they lie instead of copying them. Half floats (a wide picture held for an SDR output in half the
// memory of floats) are widened to floats as they are read.
class SourceImageNode final : public ImageNode {
 public:
  enum class Depth { uint8, uint16, float32, float16 };

  // `image` must be in formatFor(depth, premultiplied), or RGBX8888 for an opaque premultiplied 8-bit
  // picture (the same bytes, every alpha 255), top row first; Image::fromQImage converts it.
  SourceImageNode(QImage image, Depth depth, bool premultiplied);
  // An opaque 8-bit picture of `size` whose pixels `make` gives the first time they are read, on whichever
  // thread reads first (the others wait): RGBX8888, or RGBA8888 with every alpha 255, of `size`. Its extent,
  // depth and opacity are known without them. Should `make` give nothing (memory ran out), the picture is
  // black and pixelsFailed() says so.
  SourceImageNode(QSize size, std::function<QImage()> make);

  static Depth depthFor(QImage::Format format);
  static QImage::Format formatFor(Depth depth, bool premultiplied);

  Kind kind() const override { return Kind::source; }
  ImageRect extent() const override;
  void render(ImageRenderer& renderer, PixelBuffer& out) const override;

  Depth depth() const { return m_depth; }
  int width() const { return m_size.width(); }
  int height() const { return m_size.height(); }
  // In formatFor(depth(), premultiplied) or RGBX8888; bottom row first when rowsGoUp(). Makes the pixels of a
  // picture made when first read.
  const QImage& image() const { return pixels(); }
  // False for a picture made when first read until its pixels are asked for.
  bool pixelsMade() const { return !m_make || m_made.load(std::memory_order_acquire); }
  // True once the pixels of a picture made when first read could not be made (it shows black).
  bool pixelsFailed() const { return m_failed.load(std::memory_order_acquire); }
  bool rowsGoUp() const { return m_rowsGoUp; }
  bool premultiplied() const { return m_premultiplied; }
  // The bytes of row y of the extent (0 <= y < height), in the image's own layout.
  const uchar* bytesOfRow(int y) const { return pixels().constScanLine(lineOf(y)); }
  // True when the layout has no alpha, so every pixel is opaque (an opaque decoded frame).
  bool opaque() const { return m_opaque; }
  // True when the pixels are (or will be) RGBX8888: opaque 8-bit bytes, the same as their premultiplied layout.
  bool holdsOpaqueBytes() const { return m_make || m_image.format() == QImage::Format_RGBX8888; }
  // Writes `count` pixels of row y from column x0 into dst; pixels outside the image are zero.
  void readRow(int y, int x0, int count, float* dst) const;
  // The pixels of `region` where they lie, for a premultiplied float picture that covers the region:
  // they need no conversion, so nothing is copied. None otherwise.
  std::optional<PixelRows> rowsInPlace(const PixelRect& region) const;

 private:
  // The scan line of the image that holds row y of the extent.
  int lineOf(int y) const { return m_rowsGoUp ? y : m_size.height() - 1 - y; }
  const QImage& pixels() const {
    if (m_make) std::call_once(m_making, [this] { makePixels(); });
    return m_image;
  }
  void makePixels() const;

  // Written once, by makePixels() under m_making, for a picture made when first read.
  mutable QImage m_image;
  QSize m_size;
  Depth m_depth;
  bool m_premultiplied;
  bool m_rowsGoUp;
  bool m_opaque;
  std::function<QImage()> m_make;
  mutable std::once_flag m_making;
  mutable std::atomic<bool> m_made{false};
  mutable std::atomic<bool> m_failed{false};
};

}  // namespace vorn
