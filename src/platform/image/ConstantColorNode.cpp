/*
 * Fills the whole requested buffer with the node's one colour, whatever part of the plane it
 * covers; each parallel range writes only its own rows.
 */
#include "platform/image/ConstantColorNode.h"

#include "platform/image/ImageRenderer.h"

namespace vorn {

void ConstantColorNode::render(ImageRenderer& renderer, PixelBuffer& out) const {
  const int width = out.rect().width;
  renderer.parallelRows(out.rect().height, [&](int begin, int end) {
    for (int r = begin; r < end; ++r) {
      float* p = out.row(r);
      for (int i = 0; i < width; ++i, p += 4) {
        p[0] = m_rgba[0];
        p[1] = m_rgba[1];
        p[2] = m_rgba[2];
        p[3] = m_rgba[3];
      }
    }
  });
}

}  // namespace vorn
