#include "platform/image/SourceOverNode.h"

#include "platform/image/ImageRenderer.h"
#include "platform/image/PixelLoops.h"

#include <cstring>
#include <vector>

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

namespace {

// The parts of `region` outside `cover` (which lies within it): the rows below and above it, then
// the columns left and right of it in its rows.
std::vector<PixelRect> outside(const PixelRect& region, const PixelRect& cover) {
  std::vector<PixelRect> parts;
  const auto add = [&](const PixelRect& part) {
    if (!part.isEmpty()) parts.push_back(part);
  };
  add({region.x, region.y, region.width, cover.y - region.y});
  add({region.x, cover.maxY(), region.width, region.maxY() - cover.maxY()});
  add({region.x, cover.y, cover.x - region.x, cover.height});
  add({cover.maxX(), cover.y, region.maxX() - cover.maxX(), cover.height});
  return parts;
}

bool opaqueOver(const PixelBuffer& pixels, const PixelRect& part) {
  for (int y = part.y; y < part.maxY(); ++y) {
    if (!pixelloops::allOpaque(pixels.pixelAt(part.x, y), part.width)) return false;
  }
  return true;
}

}  // namespace

void SourceOverNode::render(ImageRenderer& renderer, PixelBuffer& out) const {
  const PixelRect region = out.rect();
  const PixelRect front = frontRegion(region);
  if (renderer.optimized() && !front.isEmpty()) {
    // Where the recipe says the foreground is opaque, the background is hidden and never drawn.
    const PixelRect cover = renderer.knownOpaque(m_foreground, front);
    if (!cover.isEmpty()) {
      renderAroundCover(renderer, out, front, cover);
      return;
    }
  }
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

void SourceOverNode::renderAroundCover(ImageRenderer& renderer, PixelBuffer& out, const PixelRect& front,
                                       const PixelRect& cover) const {
  const PixelRect region = out.rect();
  if (front == region) {
    // The foreground is drawn straight into the output; the background only where it may show.
    out = PixelBuffer();
    out = renderer.render(m_foreground, region);
    for (const PixelRect& part : outside(region, cover)) {
      if (opaqueOver(out, part)) continue;
      const PixelBuffer back = renderer.render(m_background, part);
      renderer.parallelRows(part.height, [&](int begin, int end) {
        for (int r = begin; r < end; ++r)
          pixelloops::sourceOverIntoFront(out.pixelAt(part.x, part.y + r), back.row(r), part.width);
      });
    }
    return;
  }
  // A foreground smaller than the region: the background around the cover, then the foreground copied
  // where it is opaque and blended elsewhere.
  for (const PixelRect& part : outside(region, cover)) out.copyFrom(renderer.render(m_background, part));
  const PixelBuffer fg = renderer.render(m_foreground, front);
  const std::size_t pixelBytes = 4 * sizeof(float);
  renderer.parallelRows(front.height, [&](int begin, int end) {
    for (int r = begin; r < end; ++r) {
      const int y = front.y + r;
      const float* in = fg.row(r);
      float* dst = out.pixelAt(front.x, y);
      if (y < cover.y || y >= cover.maxY()) {
        pixelloops::sourceOver(in, dst, front.width);
        continue;
      }
      const int left = cover.x - front.x, right = cover.maxX() - front.x;
      pixelloops::sourceOver(in, dst, left);
      std::memcpy(dst + std::size_t(left) * 4, in + std::size_t(left) * 4, std::size_t(cover.width) * pixelBytes);
      pixelloops::sourceOver(in + std::size_t(right) * 4, dst + std::size_t(right) * 4, front.width - right);
    }
  });
}

}  // namespace vorn
