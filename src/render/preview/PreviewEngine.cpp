/*
 * Scales a picture into the render frame and centres it by its own extent, which need not start at
 * the origin.
 */
#include "render/preview/PreviewEngine.h"

#include <algorithm>

namespace vorn {

Image PreviewEngine::conformImage(const Image& image, SpatialConformMode mode, const QSizeF& renderSize) {
  const ImageRect extent = image.extent();
  // Written as !(> 0) so that a NaN side is caught too, before the divisions below.
  if (extent.isEmpty() || !(extent.width > 0) || !(extent.height > 0)) return image.clampedToExtent();

  const double sx = renderSize.width() / extent.width;
  const double sy = renderSize.height() / extent.height;
  double scaleX = sx;
  double scaleY = sy;
  switch (mode) {
    case SpatialConformMode::fit:
      scaleX = scaleY = std::min(sx, sy);
      break;
    case SpatialConformMode::fill:
      scaleX = scaleY = std::max(sx, sy);
      break;
    case SpatialConformMode::stretch:
      break;
  }
  // Half the leftover space, less the scaled origin: fitting 400x300 at x 10 into 1920x1080 scales
  // by 3.6, leaves 480 across, and gives 240 - 36 = 204.
  const double tx = (renderSize.width() - scaleX * extent.width) * 0.5 - scaleX * extent.minX();
  const double ty = (renderSize.height() - scaleY * extent.height) * 0.5 - scaleY * extent.minY();
  // Translation built first, then scaled: (x, y) -> (scaleX·x + tx, scaleY·y + ty).
  const AffineTransform transform = AffineTransform::translation(tx, ty).scaledBy(scaleX, scaleY);
  return image.transformed(transform).cropped({0, 0, renderSize.width(), renderSize.height()});
}

}  // namespace vorn
