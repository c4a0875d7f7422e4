#pragma once

#include "model/Clip.h"
#include "model/MediaTime.h"
#include "model/TimelineTransition.h"
#include "model/TransitionHandleSegment.h"

#include <optional>

namespace vorn {

// The media a transition needs beyond its clips' trimmed edges: source before the incoming clip's
// in-point for the part of the window before the cut, and source after the outgoing clip's out-point
// for the part after it. Dips draw through a solid colour and have no handles.
struct TransitionHandlePlan {
  MediaTimeRange window;
  std::optional<TransitionHandleSegment> incoming;
  std::optional<TransitionHandleSegment> outgoing;

  // `outgoingMediaEnd`: the length in seconds of the outgoing clip's media file.
  static TransitionHandlePlan make(const TimelineTransition& transition, const Clip& outgoingClip,
                                   const Clip& incomingClip, double outgoingMediaEnd);

  friend bool operator==(const TransitionHandlePlan&, const TransitionHandlePlan&) = default;
};

// How long, in timeline seconds, each side of a cut can be covered by its clip's own media: after the
// cut from the outgoing clip's remaining source, before it from the incoming clip's earlier source.
struct TransitionHandleAvailability {
  double outgoing = 0;
  double incoming = 0;

  friend bool operator==(const TransitionHandleAvailability&, const TransitionHandleAvailability&) = default;
};

}  // namespace vorn
