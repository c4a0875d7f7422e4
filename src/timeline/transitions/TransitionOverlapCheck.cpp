#include "timeline/transitions/TransitionOverlapCheck.h"

// The editor's trim plan shares its name with the preview's handle plan, so it is read in a source of
// its own (kept out of the batched sources).
#include "editor/TransitionHandlePlan.h"

namespace vorn {

bool canMakeTransitionOverlap(const QUuid& fromClipID, const QUuid& toClipID, const Track& track,
                              const std::function<std::optional<double>(const QUuid&)>& assetDuration) {
  return TransitionHandlePlan::forTransition(fromClipID, toClipID, track, assetDuration).has_value();
}

}  // namespace vorn
