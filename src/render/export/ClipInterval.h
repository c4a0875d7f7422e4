#pragma once

#include "model/Clip.h"
#include "model/MediaTime.h"

namespace vorn {

// One clip's place on the composition timeline. The composition build collects these per timeline
// track and cuts the compositor's instructions at their edges.
struct ClipInterval {
  Clip clip;
  MediaTimeRange range;
};

}  // namespace vorn
