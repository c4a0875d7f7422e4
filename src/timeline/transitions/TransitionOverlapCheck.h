#pragma once

#include "model/Track.h"

#include <QUuid>

#include <functional>
#include <optional>

namespace vorn {

// Whether trimming the two clips so they share frames at their cut would give the transition between
// them its footage: the same rule the timeline state applies when it makes the overlap.
bool canMakeTransitionOverlap(const QUuid& fromClipID, const QUuid& toClipID, const Track& track,
                              const std::function<std::optional<double>(const QUuid&)>& assetDuration);

}  // namespace vorn
