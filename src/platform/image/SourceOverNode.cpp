#include "platform/image/SourceOverNode.h"

#include "platform/image/ImageRenderer.h"

namespace vorn {

SourceOverNode::SourceOverNode(Image foreground, Image background)
    : m_foreground(std::move(foreground)),
      m_background(std::move(background)),
      m_extent(m_foreground.extent().united(m_background.extent())) {}

void SourceOverNode::render(ImageRenderer& renderer, PixelBuffer& out) const {
  const PixelRect region = out.rect();
  out = renderer.render(m_background, region);
  PixelRect front = region;
  if (const std::optional<PixelRect> covering = PixelRect::covering(m_foreground.extent())) {
    front = region.intersected(*covering);
  } else if (!m_foreground.extent().isInfinite()) {
    return;  // no foreground pixels at all
  }
  if (front.isEmpty()) return;
  const PixelBuffer fg = renderer.render(m_foreground, front);
  renderer.parallelRows(front.height, [&](int begin, int end) {
    for (int r = begin; r < end; ++r) {
      const float* f = fg.row(r);
      float* b = out.pixelAt(front.x, front.y + r);
      for (int i = 0; i < front.width; ++i, f += 4, b += 4) {
        const float keep = 1.0f - f[3];
        b[0] = f[0] + b[0] * keep;
        b[1] = f[1] + b[1] * keep;
        b[2] = f[2] + b[2] * keep;
        b[3] = f[3] + b[3] * keep;
      }
    }
  });
}

}  // namespace vorn
