/*
 * Extends an image's border pixels over the whole plane. The constructor fixes the rectangle of
 * pixels to repeat, inputRegion() clamps a requested region into it, and render() fetches just
 * that part and spreads it over the output. An input without such pixels gives a null extent and a
 * zero-filled output.
 */
#include "platform/image/ClampToExtentNode.h"

#include "platform/image/ImageRenderer.h"

#include <algorithm>
#include <cstring>

namespace vorn {

ClampToExtentNode::ClampToExtentNode(Image input) : m_input(std::move(input)) {
  const ImageRect inputExtent = m_input.extent();
  if (const std::optional<PixelRect> covering = PixelRect::covering(inputExtent)) {
    m_edges = PixelRect::centresInside(inputExtent, *covering);
  }
}

ImageRect ClampToExtentNode::extent() const { return m_edges.isEmpty() ? ImageRect::null() : ImageRect::infinite(); }

PixelRect ClampToExtentNode::inputRegion(const PixelRect& region) const {
  if (m_edges.isEmpty() || region.isEmpty()) return {};
  auto clampX = [&](int x) { return std::clamp(x, m_edges.x, m_edges.maxX() - 1); };
  auto clampY = [&](int y) { return std::clamp(y, m_edges.y, m_edges.maxY() - 1); };
  // The first and last pixel are clamped separately, so a region wholly outside still yields one
  // edge column: with edges 0 to 9, a region from 20 to 29 gives x0 = x1 = 9, width 1.
  const int x0 = clampX(region.x), x1 = clampX(region.maxX() - 1);
  const int y0 = clampY(region.y), y1 = clampY(region.maxY() - 1);
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

void ClampToExtentNode::render(ImageRenderer& renderer, PixelBuffer& out) const {
  const PixelRect region = out.rect();
  if (m_edges.isEmpty()) {
    out.fillZero();
    return;
  }
  auto clampY = [&](int y) { return std::clamp(y, m_edges.y, m_edges.maxY() - 1); };
  const PixelBuffer in = renderer.render(m_input, inputRegion(region));
  // Columns [0, left) repeat the first edge column, [right, width) the last; those between are
  // the input's own, copied a row at a time.
  const int width = region.width;
  // With edges 0 to 9 and a region at x = -3 of width 20, left is 3 and right is 13.
  const int left = std::clamp(m_edges.x - region.x, 0, width);
  const int right = std::clamp(m_edges.maxX() - region.x, left, width);
  renderer.parallelRows(region.height, [&](int begin, int end) {
    for (int r = begin; r < end; ++r) {
      const int sy = clampY(region.y + r);
      float* dst = out.row(r);
      for (int i = 0; i < left; ++i)
        std::memcpy(dst + std::size_t(i) * 4, in.pixelAt(m_edges.x, sy), 4 * sizeof(float));
      // A region beside the edges has no middle columns, and region.x + left may then lie outside
      // the fetched input.
      if (right > left) {
        std::memcpy(dst + std::size_t(left) * 4, in.pixelAt(region.x + left, sy),
                    std::size_t(right - left) * 4 * sizeof(float));
      }
      for (int i = right; i < width; ++i) {
        std::memcpy(dst + std::size_t(i) * 4, in.pixelAt(m_edges.maxX() - 1, sy), 4 * sizeof(float));
      }
    }
  });
}

}  // namespace vorn
