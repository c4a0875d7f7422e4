#pragma once

#include "model/Clip.h"
#include "model/MediaTime.h"
#include "model/TimelineTransition.h"
#include "model/TransitionHandleSegment.h"
#include "platform/image/Image.h"

#include <cstdint>
#include <optional>

namespace vorn {

// A transition ready to be drawn: its window, the still endpoint pictures fitted to the render size,
// the clip whose layer draws it, and the composition tracks that carry its handle video.
struct TimelineTransitionRenderInterval {
  TimelineTransition transition;
  double cutTime = 0;
  MediaTimeRange range;
  Image outgoing;
  Image incoming;
  Clip renderClip;
  bool usesLiveMainFrame = false;
  std::optional<std::int32_t> incomingHandleTrackID;
  std::optional<TransitionHandleSegment> incomingHandle;
  std::optional<std::int32_t> outgoingHandleTrackID;
  std::optional<TransitionHandleSegment> outgoingHandle;
};

}  // namespace vorn
