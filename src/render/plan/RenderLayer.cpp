#include "render/plan/RenderLayer.h"

namespace vorn {

void RenderLayer::hash(Hasher& hasher) const {
  source.hash(hasher);
  clip.hash(hasher);
  geometry.hash(hasher);
  hasher.addBool(suppressFadeIn);
  hasher.addBool(suppressFadeOut);
}

std::size_t qHash(const RenderLayer& value, std::size_t seed) { return hashOf(value, seed); }

}  // namespace vorn
