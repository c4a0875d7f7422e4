#pragma once

#include "platform/image/Image.h"
#include "render/export/ExportOptions.h"

namespace vorn {

// Renders the compositor's stacked pictures in the colour space an export writes. The render context
// works in device RGB: sRGB-encoded values with BT.709 primaries, where 1.0 is SDR white. For an SDR
// export in sRGB or Rec. 709 that is already the output; Display P3 takes the colours to P3 primaries so
// they look the same once tagged as P3; the two HDR spaces take the picture to linear BT.2020 light with
// SDR white at the BT.2408 reference level and then apply the HDR transfer (encodeHDR). An HDR export's
// picture holds its HDR sources' light above SDR white, values past 1 in the sRGB curve carried on
// (VideoColorMapper::mapKeepingLight); they reach the transfer as that light, HLG's through its display's
// inverse OOTF. The picture of an export wider than sRGB (isWideGamut) holds its sources' colours outside
// BT.709's gamut as negative parts, the sRGB curve mirrored below 0 (PictureProfile::toWideWorkingSpace), which
// the change of primaries brings inside the export's own; what still lies outside that is cut there. Builds
// recipes only; every step runs on straight colour with alpha kept.
class ExportColorEncoding {
 public:
  // SDR reference white on the PQ scale (203 cd/m² of the 10,000 cd/m² peak).
  static constexpr double kPQReferenceWhite = 203.0 / 10000.0;
  // The scene light that the HLG curve encodes as 75 %, the level of SDR reference white.
  static constexpr double kHLGReferenceWhite = 0.26496256;

  // The most light an export in `colorSpace` shows, in cd/m², past which its sources' light rolls off as it does
  // for SDR (VideoColorMapper::mapKeepingLight): HLG's display peak; 0 for PQ, which holds any source's light,
  // and for SDR, which takes its sources tone-mapped.
  static double outputPeakNits(ExportColorSpace colorSpace);
  // Whether an export in `colorSpace` shows colours outside sRGB's gamut (Display P3 and the two of BT.2020), so its
  // sources keep theirs for it.
  static bool isWideGamut(ExportColorSpace colorSpace);

  // The stacked picture as the export's frames carry it.
  static Image render(const Image& stacked, ExportColorSpace colorSpace);
  // The stacked picture as a still written with `profile` carries it: in its primaries (Display P3's, BT.2020's) and
  // sRGB's curve, what lies outside them cut there; sRGB's as it is.
  static Image inStillProfile(const Image& stacked, ExportImageColorProfile profile);
  // The HDR transfer of an export's colour space: the HLG curve for Rec. 2020 HLG, the PQ curve for
  // Rec. 2020 PQ, the picture itself for the SDR spaces.
  static Image encodeHDR(const Image& image, ExportColorSpace colorSpace);

  // The sRGB curve and its inverse, on 0...1 (values outside are clamped).
  static float srgbToLinear(float value);
  static float linearToSrgb(float value);
};

}  // namespace vorn
