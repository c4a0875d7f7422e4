#include "render/plan/RenderTransitionSpec.h"

namespace vorn {

void RenderTransitionSpec::hash(Hasher& hasher) const {
  hasher.addUuid(transitionID);
  transition.hash(hasher);
  hasher.addDouble(cutTime);
  hasher.addBool(usesLiveMainFrame);
  hasher.addUuid(renderClipID);
}

std::size_t qHash(const RenderTransitionSpec& value, std::size_t seed) { return hashOf(value, seed); }

}  // namespace vorn
