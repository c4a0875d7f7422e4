#pragma once

#include "model/MediaTime.h"

#include <optional>

namespace vorn {

// The handle media on one side of a transition: where on the timeline it plays, which stretch of the
// clip's source that is, and the part of the transition window on this side that the clip has no
// media for. Times are made from seconds at timescale 600.
struct TransitionHandleSegment {
  MediaTimeRange compositionRange;
  MediaTimeRange sourceRange;
  std::optional<MediaTimeRange> starvedCompositionRange;

  friend bool operator==(const TransitionHandleSegment&, const TransitionHandleSegment&) = default;
};

}  // namespace vorn
