#pragma once

#include "platform/image/Image.h"
#include "platform/image/ImageNode.h"

namespace vorn {

// Its input with the edge pixels repeated outward without end, so that later resampling or
// blurring finds no transparent border.
class ClampToExtentNode final : public ImageNode {
 public:
  explicit ClampToExtentNode(Image input);

  Kind kind() const override { return Kind::clampToExtent; }
  ImageRect extent() const override;
  void render(ImageRenderer& renderer, PixelBuffer& out) const override;

  const Image& input() const { return m_input; }
  // The input's pixels whose centres lie inside its extent: the ones repeated outwards.
  const PixelRect& edges() const { return m_edges; }
  // The input pixels that render() reads for `region`; empty when the input has none.
  PixelRect inputRegion(const PixelRect& region) const;

 private:
  Image m_input;
  PixelRect m_edges;  // the input's pixels whose centres lie inside its extent
};

}  // namespace vorn
