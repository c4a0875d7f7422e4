#pragma once

#include "model/Modifier.h"
#include "render/kernels/VideoModifierKernelContext.h"

namespace vorn {

// Renders one kind of visual modifier: a stateless object that turns a modifier and a frame's
// context into a new picture recipe. It never fails; whatever it cannot do leaves context.image as
// it is, and neutral parameters return that very image. Kernels are shared by every thread that
// draws (compositor, frame server, canvas previews).
class VideoModifierKernel {
 public:
  struct Capabilities {
    bool appliesToStills = false;        // applied to a canvas card's still picture (time zero, no clip)
    bool appliesToLivePlayback = false;  // applied to each frame of the floating preview's playback
  };

  virtual ~VideoModifierKernel() = default;
  virtual Capabilities capabilities() const = 0;
  virtual Image apply(const Modifier& modifier, const VideoModifierKernelContext& context) const = 0;
};

}  // namespace vorn
