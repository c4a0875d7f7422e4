#pragma once

#include "platform/image/ImageNode.h"

#include <QImage>

#include <optional>

namespace vorn {

// Pixels held in memory: a QImage kept in one of three RGBA layouts (8-bit, 16-bit or float per
// channel), extent (0, 0, width, height) with the QImage's top row at the top. Straight-alpha
// images stay straight and are premultiplied as they are read: Qt's own conversion between the
// 16-bit layouts premultiplies alpha with itself. Premultiplied float pixels need no conversion at
// all; they are kept bottom row first, the renderer's own row order, so that kernels read them where
// they lie instead of copying them.
class SourceImageNode final : public ImageNode {
 public:
  enum class Depth { uint8, uint16, float32 };

  // `image` must be in formatFor(depth, premultiplied), or RGBX8888 for an opaque premultiplied 8-bit
  // picture (the same bytes, every alpha 255), top row first; Image::fromQImage converts it.
  SourceImageNode(QImage image, Depth depth, bool premultiplied);

  static Depth depthFor(QImage::Format format);
  static QImage::Format formatFor(Depth depth, bool premultiplied);

  Kind kind() const override { return Kind::source; }
  ImageRect extent() const override;
  void render(ImageRenderer& renderer, PixelBuffer& out) const override;

  Depth depth() const { return m_depth; }
  // In formatFor(depth(), premultiplied) or RGBX8888; bottom row first when rowsGoUp().
  const QImage& image() const { return m_image; }
  bool rowsGoUp() const { return m_rowsGoUp; }
  bool premultiplied() const { return m_premultiplied; }
  // The bytes of row y of the extent (0 <= y < height), in the image's own layout.
  const uchar* bytesOfRow(int y) const { return m_image.constScanLine(lineOf(y)); }
  // True when the layout has no alpha, so every pixel is opaque (an opaque decoded frame).
  bool opaque() const { return !m_image.hasAlphaChannel(); }
  // Writes `count` pixels of row y from column x0 into dst; pixels outside the image are zero.
  void readRow(int y, int x0, int count, float* dst) const;
  // The pixels of `region` where they lie, for a premultiplied float picture that covers the region:
  // they need no conversion, so nothing is copied. None otherwise.
  std::optional<PixelRows> rowsInPlace(const PixelRect& region) const;

 private:
  // The scan line of the image that holds row y of the extent.
  int lineOf(int y) const { return m_rowsGoUp ? y : m_image.height() - 1 - y; }

  QImage m_image;
  Depth m_depth;
  bool m_premultiplied;
  bool m_rowsGoUp;
};

}  // namespace vorn
