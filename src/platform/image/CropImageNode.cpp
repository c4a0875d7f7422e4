/*
 * Renders the input only over the pixels whose centres the rectangle holds, leaving the rest zero.
 */
#include "platform/image/CropImageNode.h"

#include "platform/image/ImageRenderer.h"

namespace vorn {

// m_extent is computed from m_input and m_rect, so it must stay declared after both.
CropImageNode::CropImageNode(Image input, const ImageRect& rect)
    : m_input(std::move(input)), m_rect(rect.standardized()), m_extent(m_input.extent().intersected(m_rect)) {}

void CropImageNode::render(ImageRenderer& renderer, PixelBuffer& out) const {
  const PixelRect inside = PixelRect::centresInside(m_rect, out.rect());
  if (inside == out.rect()) {
    out = renderer.render(m_input, inside);
    return;
  }
  out.fillZero();
  if (!inside.isEmpty()) out.copyFrom(renderer.render(m_input, inside));
}

}  // namespace vorn
