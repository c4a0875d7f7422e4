/*
 * Holds either a picture already made or the key of a picture file, which is looked up in the
 * shared still cache on each request.
 */
#include "render/preview/CompositionStill.h"

namespace vorn {

CompositionStill::CompositionStill(Image made) : m_made(std::move(made)) {}

CompositionStill CompositionStill::picture(StillPictureCache::Key key) {
  CompositionStill still;
  still.m_key = std::move(key);
  return still;
}

Image CompositionStill::image(bool keepsHdrLight, double hdrOutputPeakNits, bool keepsWideColour) const {
  if (!m_key) return m_made;
  StillPictureCache::Key key = *m_key;
  key.keepsHdrLight = keepsHdrLight;
  // Zeroed when HDR light is not kept, so peaks of 600 and 1000 then ask with the same key.
  key.hdrOutputPeakNits = keepsHdrLight ? hdrOutputPeakNits : 0;
  key.keepsWideColour = keepsWideColour;
  const std::optional<StillPictureCache::Picture> picture = StillPictureCache::shared().picture(key);
  return picture ? picture->drawn : Image();
}

}  // namespace vorn
