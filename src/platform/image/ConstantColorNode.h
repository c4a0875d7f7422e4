#pragma once

#include "platform/image/ImageNode.h"

#include <array>

namespace vorn {

// An infinite plane of one premultiplied colour: backgrounds, dips to a colour.
class ConstantColorNode final : public ImageNode {
 public:
  explicit ConstantColorNode(std::array<float, 4> premultipliedRgba) : m_rgba(premultipliedRgba) {}

  Kind kind() const override { return Kind::constantColor; }
  ImageRect extent() const override { return ImageRect::infinite(); }
  void render(ImageRenderer& renderer, PixelBuffer& out) const override;

  const std::array<float, 4>& premultipliedRgba() const { return m_rgba; }

 private:
  std::array<float, 4> m_rgba;
};

}  // namespace vorn
