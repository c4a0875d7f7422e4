#pragma once

#include "platform/image/ImageNode.h"

#include <QImage>

namespace vorn {

// Pixels held in memory: a QImage kept in one of three RGBA layouts (8-bit, 16-bit or float per
// channel), extent (0, 0, width, height) with the QImage's top row at the top. Straight-alpha
// images stay straight and are premultiplied as they are read: Qt's own conversion between the
// 16-bit layouts premultiplies alpha with itself.
class SourceImageNode final : public ImageNode {
 public:
  enum class Depth { uint8, uint16, float32 };

  // `image` must be in formatFor(depth, premultiplied); Image::fromQImage converts it.
  SourceImageNode(QImage image, Depth depth, bool premultiplied);

  static Depth depthFor(QImage::Format format);
  static QImage::Format formatFor(Depth depth, bool premultiplied);

  Kind kind() const override { return Kind::source; }
  ImageRect extent() const override;
  void render(ImageRenderer& renderer, PixelBuffer& out) const override;

  Depth depth() const { return m_depth; }
  // In formatFor(depth(), premultiplied).
  const QImage& image() const { return m_image; }
  // Writes `count` pixels of row y from column x0 into dst; pixels outside the image are zero.
  void readRow(int y, int x0, int count, float* dst) const;

 private:
  QImage m_image;
  Depth m_depth;
  bool m_premultiplied;
};

}  // namespace vorn
