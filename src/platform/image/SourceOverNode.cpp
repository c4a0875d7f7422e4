#include "platform/image/SourceOverNode.h"

#include "platform/image/ImageRenderer.h"
#include "platform/image/PixelLoops.h"

namespace vorn {

SourceOverNode::SourceOverNode(Image foreground, Image background)
    : m_foreground(std::move(foreground)),
      m_background(std::move(background)),
      m_extent(m_foreground.extent().united(m_background.extent())) {}

PixelRect SourceOverNode::frontRegion(const PixelRect& region) const {
  if (const std::optional<PixelRect> covering = PixelRect::covering(m_foreground.extent())) {
    return region.intersected(*covering);
  }
  if (m_foreground.extent().isInfinite()) return region;
  return {region.x, region.y, 0, 0};  // no foreground pixels at all
}

void SourceOverNode::render(ImageRenderer& renderer, PixelBuffer& out) const {
  const PixelRect region = out.rect();
  const PixelRect front = frontRegion(region);
  PixelBuffer fg;
  if (renderer.optimized() && front == region) {
    // A foreground that turns out opaque over the whole region hides the background: the blend
    // would give the foreground back exactly, so the background is not drawn at all.
    fg = renderer.render(m_foreground, front);
    if (pixelloops::allOpaque(fg.row(0), front.width * front.height)) {
      out = std::move(fg);
      return;
    }
  }
  // The background comes in a buffer of its own, which takes the place of the one handed in: that one goes
  // first, so that a stack of many layers holds one buffer a layer while the layers below are drawn.
  out = PixelBuffer();
  out = renderer.render(m_background, region);
  if (front.isEmpty()) return;
  if (fg.isEmpty()) fg = renderer.render(m_foreground, front);
  renderer.parallelRows(front.height, [&](int begin, int end) {
    for (int r = begin; r < end; ++r) pixelloops::sourceOver(fg.row(r), out.pixelAt(front.x, front.y + r), front.width);
  });
}

}  // namespace vorn
