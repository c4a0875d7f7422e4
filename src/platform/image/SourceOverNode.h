#pragma once

#include "platform/image/Image.h"
#include "platform/image/ImageNode.h"

namespace vorn {

// A foreground drawn over a background with the source-over rule on premultiplied pixels.
class SourceOverNode final : public ImageNode {
 public:
  SourceOverNode(Image foreground, Image background);

  Kind kind() const override { return Kind::sourceOver; }
  ImageRect extent() const override { return m_extent; }
  void render(ImageRenderer& renderer, PixelBuffer& out) const override;

  const Image& foreground() const { return m_foreground; }
  const Image& background() const { return m_background; }
  // The part of `region` where the foreground may have pixels; empty when it has none there.
  PixelRect frontRegion(const PixelRect& region) const;

 private:
  // The optimized render where `cover`, a part of `front`, is known opaque.
  void renderAroundCover(ImageRenderer& renderer, PixelBuffer& out, const PixelRect& front,
                         const PixelRect& cover) const;

  Image m_foreground;
  Image m_background;
  ImageRect m_extent;
};

}  // namespace vorn
