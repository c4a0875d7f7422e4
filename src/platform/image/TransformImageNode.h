#pragma once

#include "platform/image/Image.h"
#include "platform/image/ImageNode.h"

#include <cstdint>
#include <functional>

namespace vorn {

// An affine transform of its input, sampled bilinearly at pixel centres. A run of transforms
// directly on top of each other is resampled once with the combined matrix.
class TransformImageNode final : public ImageNode {
 public:
  TransformImageNode(Image input, const AffineTransform& transform);

  Kind kind() const override { return Kind::transform; }
  ImageRect extent() const override { return m_extent; }
  void render(ImageRenderer& renderer, PixelBuffer& out) const override;
  // A rotated or scaled picture seldom fills the region it is drawn in; clearing just the rest beats
  // drawing it apart and copying it into a cleared buffer.
  bool rendersPastItsExtent() const override { return true; }

  const Image& input() const { return m_input; }
  const AffineTransform& transform() const { return m_transform; }

  // The run of transforms this node ends, folded into one matrix from `base` to the output.
  struct Warp {
    AffineTransform transform;
    Image base;
    // The base pixels a resampling render reads for an output region; none when nothing (or, with
    // `tooLarge`, too much) would be read and the output is transparent.
    std::optional<PixelRect> inputRegion(const PixelRect& region, bool* tooLarge = nullptr) const;
    // The pixels of `region` that the optimized render of a warp without rotation or shear samples
    // from `baseOpaque` alone, all four neighbours inside it: where the base is opaque there, so are
    // they. Empty for any other warp.
    PixelRect opaqueOutput(const PixelRect& region, const PixelRect& baseOpaque) const;
  };
  Warp warp() const;

  // True when drawOpaqueBytes() draws `part` (and so any part of it): the warp is a scale or move without rotation
  // of a source picture, and every pixel of `part` samples four of its pixels.
  bool drawsOpaqueBytes(const PixelRect& part) const;
  // Draws `part`, which drawsOpaqueBytes() accepts, straight into 8-bit premultiplied rows (`lineAt(y)` is where
  // row y's first pixel goes; blue first with `bgra`), for a part where the caller knows this picture shows alone
  // and opaque: the bytes of the optimized render once packed, without the float rows between.
  void drawOpaqueBytes(const PixelRect& part, bool bgra, const std::function<std::uint8_t*(int y)>& lineAt) const;

 private:
  Image m_input;
  AffineTransform m_transform;
  ImageRect m_extent;
  // Never the same for two nodes of the process: what a thread keeps of one node's resampling is told apart by it.
  std::uint64_t m_serial;
};

}  // namespace vorn
