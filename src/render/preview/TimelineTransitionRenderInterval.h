#pragma once

#include "model/Clip.h"
#include "model/MediaTime.h"
#include "model/TimelineTransition.h"
#include "model/TransitionHandleSegment.h"
#include "render/preview/DeferredImage.h"

#include <cstdint>
#include <optional>

namespace vorn {

// A transition ready to be drawn: its window, the still endpoint pictures fitted to the render size
// (decoded when a frame first falls back to them), the clip whose layer draws it, and the composition
// tracks that carry its handle video.
struct TimelineTransitionRenderInterval {
  TimelineTransition transition;
  double cutTime = 0;
  MediaTimeRange range;
  DeferredImage outgoing;
  DeferredImage incoming;
  Clip renderClip;
  bool usesLiveMainFrame = false;
  std::optional<std::int32_t> incomingHandleTrackID;
  std::optional<TransitionHandleSegment> incomingHandle;
  std::optional<std::int32_t> outgoingHandleTrackID;
  std::optional<TransitionHandleSegment> outgoingHandle;
};

}  // namespace vorn
