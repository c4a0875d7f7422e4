#pragma once

#include "platform/image/Image.h"

namespace vorn {

// The compositing filters of the film grain, our equivalents of CIAdditionCompositing,
// CIMultiplyBlendMode and CIBlendWithMask, on premultiplied pixels. The extent of each result is
// the union of its inputs' extents.
class CompositeFilters {
 public:
  enum class AdditionAlpha {
    sum,         // every channel added, alpha included, as the platform filter does
    background,  // colour added, alpha kept from the background: for adding an opaque texture
                 // (grain) without making translucent pixels more opaque
  };

  // image + background, channel by channel.
  static Image addition(const Image& image, const Image& background, AdditionAlpha alpha = AdditionAlpha::sum);
  // The multiply blend: colour f·b + f·(1 − ab) + b·(1 − af), alpha af + ab − af·ab; for two opaque
  // pictures simply the product.
  static Image multiply(const Image& image, const Image& background);
  // background + (image − background) × m on all four channels, where m is the Rec. 709 luma of
  // the mask's premultiplied colour, held to 0...1 (a transparent mask counts as black).
  static Image blendWithMask(const Image& image, const Image& background, const Image& mask);
};

}  // namespace vorn
