#pragma once

#include "platform/image/Image.h"
#include "platform/image/ImageNode.h"

namespace vorn {

// Its input limited to a rectangle: pixels whose centres lie outside become transparent.
class CropImageNode final : public ImageNode {
 public:
  CropImageNode(Image input, const ImageRect& rect);

  Kind kind() const override { return Kind::crop; }
  ImageRect extent() const override { return m_extent; }
  void render(ImageRenderer& renderer, PixelBuffer& out) const override;

  const Image& input() const { return m_input; }
  const ImageRect& rect() const { return m_rect; }

 private:
  Image m_input;
  ImageRect m_rect;
  ImageRect m_extent;
};

}  // namespace vorn
