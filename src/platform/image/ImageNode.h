#pragma once

#include "platform/image/ImageRect.h"
#include "platform/image/PixelBuffer.h"

#include <vector>

namespace vorn {

class Image;
class ImageRenderer;

// One step of an image recipe. Nodes are immutable and shared between recipes and threads; the
// render context evaluates them only over the pixels asked for. New kernels (blurs, colour cubes,
// generators) subclass this with kind `custom` and pull their inputs through the renderer.
class ImageNode {
 public:
  enum class Kind { source, constantColor, transform, crop, clampToExtent, pixelOperation, sourceOver, custom };

  virtual ~ImageNode() = default;

  virtual Kind kind() const { return Kind::custom; }
  // Where the node has pixels; outside it every pixel is transparent black.
  virtual ImageRect extent() const = 0;
  // Writes this node's pixels over out.rect(), which lies within the whole pixels of extent() (unless
  // rendersPastItsExtent() says otherwise). A
  // custom node's buffer arrives zeroed; the built-in nodes write every pixel themselves. Inputs
  // are read with renderer.render(input, region) for just the region the node needs.
  virtual void render(ImageRenderer& renderer, PixelBuffer& out) const = 0;
  // True when render() writes every pixel of `out` itself (also when it draws nothing), so that a
  // custom node's buffer need not be zeroed first.
  virtual bool writesEveryPixel() const { return false; }
  // True when render() also takes an `out` that reaches past the extent, and leaves the pixels there
  // transparent itself. The optimized evaluation then draws it over the whole region at once.
  virtual bool rendersPastItsExtent() const { return false; }
  // A custom node each of whose pixels is made from its inputs' pixels at the same place alone, every
  // input read with renderer.render(input, out.rect()), names those inputs here; any other node names
  // none. The optimized evaluation then draws it band by band with the rest of the recipe instead of
  // whole beforehand, so a blend of frame-sized pictures holds a few bands of each, not every picture.
  virtual const std::vector<Image>* inputsReadInPlace() const { return nullptr; }
  // The part of `region` where a custom node's pixels are known from its recipe alone to be opaque (alpha
  // exactly 1), as ImageRenderer::knownOpaque() tells it of the built-in nodes; render() then writes alpha 1
  // there. One rectangle, empty when nothing is known.
  virtual PixelRect knownOpaque(const PixelRect& region) const {
    (void)region;
    return {};
  }
};

}  // namespace vorn
