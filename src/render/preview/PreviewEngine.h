#pragma once

#include "model/SpatialConformMode.h"
#include "platform/image/Image.h"

#include <QSizeF>

namespace vorn {

// The preview engine: builds what the player and export play. Frame rendering, the render plan
// interpreter and the compositor share its rule for fitting a picture into the render size.
class PreviewEngine {
 public:
  // Scales `image` into (0, 0, renderSize) by `mode` (fit: whole picture visible; fill: frame covered;
  // stretch: both axes to the frame), centred on the image's own extent, and crops to the frame. An
  // image without area comes back clamped to its extent, unscaled.
  static Image conformImage(const Image& image, SpatialConformMode mode, const QSizeF& renderSize);
};

}  // namespace vorn
