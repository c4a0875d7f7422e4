#pragma once

#include "model/Clip.h"
#include "platform/image/Image.h"

namespace vorn {

// One clip to draw at a frame: made by the render plan interpreter, drawn by the compositor (which
// applies the clip's remaining modifiers to the image and lays it over what is below).
struct ActiveVideoClip {
  Clip clip;
  Image image;
  bool suppressFadeIn = false;
  bool suppressFadeOut = false;
  // Drawn for an output that holds colours beyond SDR's range (VideoModifierKernelContext::keepsBeyondSdr).
  bool keepsBeyondSdr = false;
};

}  // namespace vorn
