#pragma once

#include "platform/image/Image.h"
#include "platform/image/ImageNode.h"
#include "platform/image/PixelOperation.h"

namespace vorn {

// A per-pixel operation on its input. A run of these directly on top of each other is applied in
// one pass, row by row while the row is still in cache; over an in-memory source the pass also
// reads the source pixels.
class PixelOperationNode final : public ImageNode {
 public:
  PixelOperationNode(Image input, PixelOperation operation);

  Kind kind() const override { return Kind::pixelOperation; }
  ImageRect extent() const override { return m_input.extent(); }
  void render(ImageRenderer& renderer, PixelBuffer& out) const override;

  const Image& input() const { return m_input; }
  const PixelOperation& operation() const { return m_operation; }
  // The first input below the run of operations this node ends.
  Image runBase() const;

 private:
  Image m_input;
  PixelOperation m_operation;
};

}  // namespace vorn
