#include "modifiers/visual/BlurModifier.h"
#include "render/filters/BlurFilters.h"
#include "render/kernels/TierPicture.h"
#include "render/kernels/VideoModifierKernels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorn {

Image BlurKernel::apply(const Modifier& modifier, const VideoModifierKernelContext& context) const {
  return render(context.image, modifier, context.pixelScale);
}

Image BlurKernel::render(const Image& image, const Modifier& modifier, double pixelScale) {
  // The bounded reading holds the radius to 0...50: the cost of a blur grows with it.
  const BlurModifier::Parameters p = BlurModifier::renderParameters(modifier);
  if (!(p.radius > 0)) return image;
  if (image.isEmpty()) return image;
  // A reduced tier's picture repeats and is cut back at the full frame's edges, scaled (see TierPicture).
  const ImageRect e = TierPicture::extent(image);
  const Image clamped = TierPicture::clampedToExtent(image);
  // The radius is in pixels of the project's frame (the zoom blur's amount is a share of the distance to its
  // centre, whatever the pixels): a box spans 2 × radius + 1 of them.
  const double scale = pixelScale > 0 && std::isfinite(pixelScale) ? pixelScale : 1.0;
  const float radius = float(p.radius * scale);
  Image blurred;
  switch (p.type) {
    case BlurModifier::BlurType::gaussian:
      blurred = BlurFilters::gaussian(clamped, radius);
      break;
    case BlurModifier::BlurType::box:
      blurred = BlurFilters::box(clamped, std::max(0.0, ((2 * p.radius + 1) * scale - 1) / 2));
      break;
    case BlurModifier::BlurType::motion:
      blurred = BlurFilters::motion(clamped, radius, float(p.angle * std::numbers::pi / 180), 1 / scale);
      break;
    case BlurModifier::BlurType::zoom:
      if (e.isInfinite() || !(e.width > 0) || !(e.height > 0)) return image;
      blurred =
          BlurFilters::zoom(clamped, e.x + p.centerX * e.width, e.y + p.centerY * e.height, float(p.radius), 1 / scale);
      break;
  }
  // A radius too small to blur leaves the clamped picture; cropping it gives the picture back.
  if (blurred.isSameRecipe(clamped)) return image;
  const Image result = TierPicture::cropped(blurred, e, scale);
  return result.isEmpty() ? image : result;
}

}  // namespace vorn
