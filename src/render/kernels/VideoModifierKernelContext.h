#pragma once

#include "model/MediaTime.h"
#include "platform/image/Image.h"

#include <QSizeF>

namespace vorn {

// What a kernel needs besides its modifier, filled by the caller for each application. Callers
// without a timeline clip pass the picture's own size, zero clip times and no suppressed fades,
// with time zero for a still picture or the player's time for a played source.
struct VideoModifierKernelContext {
  Image image;        // the picture to modify; a media layer's is already conformed to renderSize
  MediaTime time;     // composition time of the frame drawn (not relative to the clip)
  QSizeF renderSize;  // output frame size in pixels
  // The frame's pixels per pixel of the project's frame: 1 for the export and the full preview tier, 1/2 and 1/4
  // for the reduced tiers. A kernel whose parameter is a length in pixels (a blur's radius, the grain's size, the
  // handheld drift) measures it in the project's pixels and scales it by this, so that a reduced tier draws what
  // the export scaled down to the tier shows.
  double pixelScale = 1;
  double clipStartTime = 0;
  double clipDuration = 0;
  bool suppressFadeIn = false;   // a transition covers the clip's start
  bool suppressFadeOut = false;  // a transition covers the clip's end
  // The output holds colours outside the working space's SDR range (a wide or HDR export: parts below 0 and past 1):
  // a grading drawn over SDR's range alone (a colour cube: curves, a chroma key) carries the parts of a colour past
  // that range on, rather than cutting them.
  bool keepsBeyondSdr = false;
};

}  // namespace vorn
