#pragma once

#include "platform/image/Image.h"
#include "render/frame/StillPictureCache.h"

#include <optional>

namespace vorn {

// A picture a composition draws for a clip that has no frames of its own: one made when the composition was built
// (a text overlay's raster), or a picture file's, which the shared still cache decodes when a frame first draws it
// and holds for every clip and composition that shows the same file at the same size. Copies are cheap.
class CompositionStill {
 public:
  CompositionStill() = default;
  // A picture made already.
  CompositionStill(Image made);  // NOLINT: implicit, so a made picture stands where a still is wanted
  // The picture of a file, as the still cache holds it for `key`.
  static CompositionStill picture(StillPictureCache::Key key);

  // The picture to draw; the empty image when the file does not decode. With `keepsHdrLight` (an HDR export), a
  // PQ or HLG picture file's keeps its light above SDR white (StillPictureCache::Key::keepsHdrLight), up to what the
  // output shows (`hdrOutputPeakNits`, 0 for no bound); with `keepsWideColour` (an export wider than sRGB), a picture
  // file's colours outside sRGB's gamut are kept (StillPictureCache::Key::keepsWideColour).
  Image image(bool keepsHdrLight = false, double hdrOutputPeakNits = 0, bool keepsWideColour = false) const;
  // The file's picture and its size, none for a picture made already.
  const std::optional<StillPictureCache::Key>& pictureKey() const { return m_key; }

 private:
  Image m_made;
  std::optional<StillPictureCache::Key> m_key;
};

}  // namespace vorn
