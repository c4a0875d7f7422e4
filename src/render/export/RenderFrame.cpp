/*
 * Draws one frame through a reader built for this call and dropped after it.
 */
#include "render/export/RenderFrame.h"

#include "render/export/VideoCompositionReader.h"

namespace vorn {

std::optional<QImage> renderFrame(const CompositionResult& result, const MediaTime& time) {
  VideoCompositionReader reader(result);
  return reader.frame(time);
}

}  // namespace vorn
